#pragma once
#include "gui/framework/MControl.h"
