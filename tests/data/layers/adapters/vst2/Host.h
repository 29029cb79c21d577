#pragma once
// Adapters and modular share a rank: neither includes the other.
#include "modular/MMidi.h"
#include "plugin/MPlugin.h"
