#pragma once
#include "core/MString.h"
#include "kernels/KernelSlot.h"
#include <string>
