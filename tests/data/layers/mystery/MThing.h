#pragma once
#include "core/MString.h"
