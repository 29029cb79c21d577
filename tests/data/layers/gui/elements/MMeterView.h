#pragma once
// The elements sit on the graphs; the editor is above them.
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/editor/MPluginEditor.h"
