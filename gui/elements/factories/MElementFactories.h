#pragma once

// Installs the makers of the typed values of GUI descriptions in the element type registry.
// Whoever builds windows from descriptions calls Install once before (repeated calls do
// nothing); until then value nodes create no value.

#include "core/text/MString.h"

class MTypedValue;
class MXMLItem;

namespace MElementFactories
{
void Install();
// The value a value node's type names, read from the node; null for a type that is not a
// value type. The caller owns the value; an error of the reader leaves nothing behind.
MTypedValue* CreateValue(MTextRef typeName, MXMLItem& node);
} // namespace MElementFactories
