#pragma once

#include "FileTestUtil.h"
#include "platform/MPlatformText.h"
#include "tests/core/CoreTestUtil.h"

#include <string>
#include <vector>
