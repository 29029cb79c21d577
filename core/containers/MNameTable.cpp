/*
 * Builds and searches a hash index over a fixed list of names, with exactly one slot per name.
 * BuildOnce guards BuildIndex, which tries prefix lengths until the names spread well, gives the
 * first name of each bucket that bucket's own slot and chains the others through free slots. Find
 * hashes the same prefix of the wanted text and walks the chain. HashPrefix serves both sides, so
 * names and lookups always agree on the bucket.
 */
#include "core/containers/MNameTable.h"

#include <mutex>

namespace MNameTableDetail
{
uint32_t HashPrefix(MTextRef text, int32_t count)
{
    uint32_t h = 1;
    for (int32_t i = 0; i < count; ++i)
    {
        // A byte of an 8-bit text enters as a signed byte, a 16-bit character unsigned; only
        // A-Z are folded, then the low byte counts as a signed number.
        uint32_t c = text[i];
        if (c >= 65 && c <= 90)
            c += 32;
        const int32_t v = static_cast<int8_t>(static_cast<uint8_t>(c));
        // The weight grows with the position, so the order of the letters counts. "On" with count
        // 2: 1 ^ 111 * 5 = 554, then 554 ^ 110 * 6 = 190.
        h ^= static_cast<uint32_t>(v) * static_cast<uint32_t>(i + 5);
    }
    return h;
}

namespace
{
MTextRef NameRef(const char* name)
{
    return MTextRef::Narrow(name, MTextLength(name));
}

int32_t BucketOf(const char* name, int32_t length, int32_t prefix, int32_t n)
{
    // A name shorter than the prefix is hashed whole. Find clamps the same way; otherwise short
    // names would be looked up in the wrong bucket.
    return int32_t(HashPrefix(MTextRef::Narrow(name, length), prefix < length ? prefix : length) %
                   uint32_t(n));
}

std::mutex g_buildLock;
} // namespace

void BuildIndex(const char* const* names, int32_t n, int32_t* slotName, int32_t* slotNext,
                int32_t& prefixLength)
{
    // Scratch on the stack: the longest list of the system has 241 names.
    int32_t lengths[256];
    int32_t bucket[256];
    int32_t counts[256];
    bool used[256];
    int32_t maxLength = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        lengths[i] = MTextLength(names[i]);
        if (lengths[i] > maxLength)
            maxLength = lengths[i];
    }

    int32_t prefix = 1;
    if (maxLength > 0)
    {
        int32_t best = 2147483647;
        int32_t chosen = 1;
        bool stopped = false;
        for (int32_t length = 1; length <= maxLength && !stopped; ++length)
        {
            for (int32_t b = 0; b < n; ++b)
                counts[b] = 0;
            for (int32_t i = 0; i < n; ++i)
            {
                bucket[i] = BucketOf(names[i], lengths[i], length, n);
                ++counts[bucket[i]];
            }
            int32_t largest = 0;
            int32_t sum = 0;
            for (int32_t b = 0; b < n; ++b)
            {
                if (counts[b] > largest)
                    largest = counts[b];
                sum += counts[b] > 1 ? counts[b] : 1;
            }
            // sum - n counts the names that miss their own slot. Four names spread 3, 0, 0, 1 give
            // sum 6, largest 3 and score (6 - 4) * 3 = 6.
            const int64_t score = int64_t(sum - n) * largest;
            if (score + length < best)
            {
                // Chains of at most two names are good enough to end the search.
                if (largest < 3)
                {
                    prefix = length;
                    stopped = true;
                }
                else
                {
                    chosen = length;
                    best = int32_t(score + length / 4);
                }
            }
        }
        if (!stopped)
        {
            // bucket still holds the last length tried, so it is filled again for the chosen one.
            prefix = chosen;
            for (int32_t i = 0; i < n; ++i)
                bucket[i] = BucketOf(names[i], lengths[i], prefix, n);
        }
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
            bucket[i] = BucketOf(names[i], lengths[i], prefix, n);
    }

    prefixLength = prefix;
    for (int32_t s = 0; s < n; ++s)
    {
        slotNext[s] = n;
        used[s] = false;
    }
    bool placed[256];
    for (int32_t i = 0; i < n; ++i)
    {
        // First names are placed before any overflow, so each chain starts in its own slot and
        // chains never merge.
        placed[i] = !used[bucket[i]];
        if (placed[i])
        {
            slotName[bucket[i]] = i;
            used[bucket[i]] = true;
        }
    }
    int32_t scan = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        if (placed[i])
            continue;
        // This ends because there are as many free slots as names left to place.
        while (used[scan])
            scan = (scan + 1) % n;
        const int32_t home = bucket[i];
        slotName[scan] = i;
        used[scan] = true;
        slotNext[scan] = slotNext[home];
        slotNext[home] = scan;
        scan = (scan + 1) % n;
    }
}

void BuildOnce(const char* const* names, int32_t n, int32_t* slotName, int32_t* slotNext,
               int32_t& prefixLength, std::atomic<uint8_t>& built)
{
    std::lock_guard<std::mutex> guard(g_buildLock);
    if (built.load(std::memory_order_relaxed))
        return;
    BuildIndex(names, n, slotName, slotNext, prefixLength);
    // Release order publishes the arrays to readers that load the flag with acquire and take no
    // lock.
    built.store(1, std::memory_order_release);
}

int32_t Find(const char* const* names, int32_t n, const int32_t* slotName, const int32_t* slotNext,
             int32_t prefixLength, MTextRef text)
{
    const int32_t m = prefixLength < text.Length() ? prefixLength : text.Length();
    int32_t slot = int32_t(HashPrefix(text, m) % uint32_t(n));
    for (;;)
    {
        const int32_t k = slotName[slot];
        // The start slot of an empty bucket may hold a name of another chain, so the full text
        // decides.
        if (CompareNoCase(text, NameRef(names[k])) == 0)
            return k;
        slot = slotNext[slot];
        if (slot == n)
            return -1;
    }
}
} // namespace MNameTableDetail
