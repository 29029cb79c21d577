#pragma once

// Help and description texts may include other named texts by reference: "{{{Name}}}".
// Expand returns a named text with every reference replaced by the referenced text, itself
// expanded. The table is the resource registry's named-text table.

#include "core/text/MString.h"

class MStringMap;

class MTextMacros
{
public:
    // References nested deeper than this expand to nothing, which bounds the recursion for
    // long chains of distinct names.
    static constexpr int32_t MaxDepth = 16;

    // The expanded text of name; an absent name (at the top or in a reference) gives the
    // empty text; an unclosed "{{{" and everything after it stay as they are. A reference to
    // a text that is being expanded already (a cycle, direct or through other texts) expands
    // to nothing.
    static MString Expand(MStringMap& texts, MTextRef name);

private:
    struct Expanding;
    static MString Expand(MStringMap& texts, MTextRef name, const Expanding* outer, int32_t depth);
};
