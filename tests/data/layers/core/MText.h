#pragma once
// An upward include.
#include "core/MString.h"
#include "storage/MStream.h"
