#include "core/text/MTextMacros.h"

#include "core/containers/MHashMap.h"

// The chain of texts being expanded, innermost first; each link lives on the stack of the
// call expanding it. Texts are told apart by their table entry, so names that differ only in
// case or accents count as the same text.
struct MTextMacros::Expanding
{
    const MString* text;
    const Expanding* outer;
};

MString MTextMacros::Expand(MStringMap& texts, MTextRef name)
{
    return Expand(texts, name, nullptr, 0);
}

MString MTextMacros::Expand(MStringMap& texts, MTextRef name, const Expanding* outer, int32_t depth)
{
    const MString* found = depth <= MaxDepth ? texts.Find(name) : nullptr;
    if (!found)
        return MString();
    for (const Expanding* link = outer; link; link = link->outer)
    {
        if (link->text == found)
            return MString();
    }
    const Expanding self{found, outer};
    MString result = *found;
    int32_t p = 0;
    for (;;)
    {
        const int32_t b = result.FindNoCase("{{{", p);
        if (b < 0)
            break;
        const int32_t e = result.FindNoCase("}}}", b + 3);
        if (e < 0)
            break;
        const MString reference = result.Mid(b + 3, e - b - 3);
        result.Remove(b, e + 3 - b);
        result.Replace(b, 0, Expand(texts, reference, &self, depth + 1));
        // Go on at the start of the inserted text: it was expanded already and holds no
        // complete reference, but its end may close a "{{{" with what follows.
        p = b;
    }
    return result;
}
