#pragma once

// Attribute readers of layout items: absent keys give the fallback.

#include "core/text/MString.h"

#include <cstdint>

class MXMLItem;

namespace MEditorKeys
{
MString Text(const MXMLItem& item, const char* key, const MString& fallback = MString());
int32_t Int(const MXMLItem& item, const char* key, int32_t fallback);
bool Has(const MXMLItem& item, const char* key);
// Equal ignoring ASCII case and accents.
bool Same(const MString& a, const char* b);
// A colour text: eight hex digits (red, green, blue, alpha) or six (opaque); others: fallback.
uint32_t Colour(const MString& text, uint32_t fallbackRGBA);
} // namespace MEditorKeys
