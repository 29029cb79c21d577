#pragma once

// Real value kinds shown with a unit or a curve, by family: percentages and pan positions,
// times, frequencies, gains and ratios, and ends of a range shown as a word. Each sets its
// curve and replaces the text hooks of MRealValue.

#include "params/values/MFrequencyValues.h"
#include "params/values/MGainValues.h"
#include "params/values/MPercentValues.h"
#include "params/values/MTimeValues.h"

class MXMLItem;

// Creates the value of a GUI definition's type name ("int", "double", "percents",
// "frequency", ...) and reads the definition into it; null for names of other kinds.
MTypedValue* MCreateValueByTypeName(MTextRef typeName, const MXMLItem& definition);
