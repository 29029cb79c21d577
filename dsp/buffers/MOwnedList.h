#pragma once
// MOwnedList: the list of owned objects that the crossovers keep (filters, band buffers, band
// split states, per-channel lists). It grows with default-made objects and shrinks by deleting
// the tail, or only forgetting it when the objects have moved to another owner. The pointer
// storage follows the framework rule (the count itself up to 2, else a power of two).

#include "core/containers/MArray.h"

#include <cstdint>

template <typename T> class MOwnedList : public MPointerArray<T>
{
public:
    MOwnedList() = default;
    MOwnedList(const MOwnedList&) = delete;
    MOwnedList& operator=(const MOwnedList&) = delete;
    ~MOwnedList() { this->DeleteAll(false, true); }

    // Grows to n new objects; a smaller n shrinks the list only when shrink is set.
    void SetCount(int32_t n, bool shrink)
    {
        while (this->count < n)
            this->Add(new T);
        if (n < this->count && shrink)
            Shrink(n, false);
    }
    // Nothing when n exceeds the count; otherwise the objects beyond n are deleted, or only
    // forgotten when keep is set.
    void Shrink(int32_t n, bool keep) { this->TruncateOwned(n, keep); }
    // Every object deleted (forgotten when keep); the pointer storage freed when asked.
    void Clear(bool keep, bool freeStorage) { this->DeleteAll(keep, freeStorage); }
};
