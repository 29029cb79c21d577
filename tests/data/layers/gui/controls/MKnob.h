#pragma once
#include "gui/framework/MControl.h"
#include "windowing/MWindow.h"
