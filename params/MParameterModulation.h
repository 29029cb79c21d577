#pragma once

// The per-parameter modulation object as far as the parameter kinds use it: a real parameter
// owns one (created when modulation is enabled), deletes it with itself and lets it store and
// load its settings after the parameter's own number. The curves it evaluates and its
// settings are added by the modulation code.

#include "core/text/MString.h"

struct MStoreContext;

class MParameterModulation
{
public:
    virtual ~MParameterModulation() = default;
    // Stores or loads the modulation settings under a "MOD" sub-item named after the
    // parameter's reference name.
    virtual void StoreLoad(const MStoreContext& context, const MString& referenceName)
    {
        (void)context;
        (void)referenceName;
    }
};
