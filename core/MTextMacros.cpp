#include "core/MTextMacros.h"

#include "core/MHashMap.h"

MString MTextMacros::Expand(MStringMap& texts, MTextRef name)
{
    return Expand(texts, name, 0);
}

MString MTextMacros::Expand(MStringMap& texts, MTextRef name, int32_t depth)
{
    const MString* found = depth <= MaxDepth ? texts.Find(name) : nullptr;
    if (!found)
        return MString();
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
        result.Replace(b, 0, Expand(texts, reference, depth + 1));
        // Go on at the start of the inserted text: it was expanded already and holds no
        // complete reference, but its end may close a "{{{" with what follows.
        p = b;
    }
    return result;
}
