#pragma once

// Turns a keyword into its index in a fixed array of names, ignoring ASCII case, through a
// small hash index built once on first use (safe when the first lookups race).

#include "core/text/MString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class MNameTable
{
public:
    MNameTable(const char* const* names, int32_t count);

    // The index of the name, or -1.
    int32_t Find(MTextRef text) const;
    int32_t GetCount() const { return m_count; }
    int32_t GetPrefixLength() const;
    const char* GetName(int32_t index) const { return m_names[index]; }

    static uint32_t Hash(MTextRef text, int32_t prefix);

private:
    void Build() const;

    const char* const* m_names;
    int32_t m_count;
    mutable std::once_flag m_once;
    mutable std::vector<int32_t> m_slot;
    mutable std::vector<int32_t> m_next;
    mutable int32_t m_prefix = 1;
};

// The keyword tables of the control framework.
namespace MKeywords
{
const MNameTable& ControlTypes();     // 25 names, "empty" to "menubar"
const MNameTable& Fonts();            // 8 names, "normal" to "large4"
const MNameTable& LayoutPlacements(); // 11 names, "center,center" to "right,bottom"
const MNameTable& CaptionTypes();     // "none", "small", "normal", "large"
const MNameTable& Icons();            // 138 icon names
} // namespace MKeywords
