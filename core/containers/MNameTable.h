#pragma once

// Keyword lists of settings and GUI descriptions: a fixed array of names whose positions are
// the stored values. MNameTable<N> answers text -> index (ignoring case and accents, -1 when
// absent) through a small hash index built on the first lookup; writers take the text of a
// value straight from the array. A table is constant-initialised, so it may be a global used
// from any thread at any time; the first lookups may race, the index is built exactly once.

#include "core/text/MString.h"

#include <atomic>
#include <cstdint>

namespace MNameTableDetail
{
// The prefix hash of the first count characters of text: A-Z lowered, each character's low
// byte as a signed number times (position + 5), combined by XOR, starting from 1.
uint32_t HashPrefix(MTextRef text, int32_t count);
// Chooses the prefix length and places the names in the n slots.
void BuildIndex(const char* const* names, int32_t n, int32_t* slotName, int32_t* slotNext,
                int32_t& prefixLength);
// Builds the index once: the first caller builds under a process-wide lock, the others wait
// for it; built marks completion.
void BuildOnce(const char* const* names, int32_t n, int32_t* slotName, int32_t* slotNext,
               int32_t& prefixLength, std::atomic<uint8_t>& built);
int32_t Find(const char* const* names, int32_t n, const int32_t* slotName, const int32_t* slotNext,
             int32_t prefixLength, MTextRef text);
} // namespace MNameTableDetail

template <int N> class MNameTable
{
    static_assert(N >= 1 && N <= 241);

public:
    constexpr explicit MNameTable(const char* const (&list)[N]) : names(list) {}
    // The first N names of a longer list (the rest are reached by index only).
    template <int M> constexpr explicit MNameTable(const char* const (&list)[M], int) : names(list)
    {
        static_assert(M >= N);
    }
    MNameTable(const MNameTable&) = delete;
    MNameTable& operator=(const MNameTable&) = delete;

    static constexpr int32_t Count = N;
    constexpr int32_t GetCount() const { return N; }

    // The index of the name equal to text ignoring case and accents, else -1. Never throws
    // and never allocates.
    int32_t Find(MTextRef text) const
    {
        if (!indexBuilt.load(std::memory_order_acquire))
            Build();
        return MNameTableDetail::Find(names, N, slotName, slotNext, prefixLength, text);
    }
    // The text of value i (0 <= i < N).
    const char* GetName(int32_t i) const { return names[i]; }
    const char* const* GetNames() const { return names; }

    // The index, for tests and diagnostics; valid after the first Find.
    const int32_t* GetSlotNames() const { return slotName; }
    const int32_t* GetSlotNext() const { return slotNext; }
    // How many leading characters the hash reads (builds the index when not built yet).
    int32_t GetPrefixLength() const
    {
        if (!indexBuilt.load(std::memory_order_acquire))
            Build();
        return prefixLength;
    }

private:
    void Build() const
    {
        MNameTableDetail::BuildOnce(names, N, slotName, slotNext, prefixLength, indexBuilt);
    }

    const char* const* names;
    mutable int32_t slotName[N] = {};
    mutable int32_t slotNext[N] = {};
    mutable int32_t prefixLength = 0;
    mutable std::atomic<uint8_t> indexBuilt{0};
};
