#include "core/text/MStringArray.h"

#include "core/containers/MSort.h"
#include "core/errors/MException.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

int32_t NaturalCompareStrings(const MString& left, const MString& right)
{
    return NaturalCompare(left, right, 2147483647);
}

void MStringArray::RemoveAt(int32_t index, bool forget, bool shrink)
{
    RemoveElement(index, !forget, shrink);
}

int32_t MStringArray::InsertSorted(const MString& text)
{
    if (count <= 7)
    {
        int32_t i = 0;
        while (i < count && CompareNoCase(data[i], text) < 0)
            ++i;
        return InsertAt(i, text);
    }
    if (CompareNoCase(data[count - 1], text) <= 0)
        return InsertAt(count, text);
    return InsertAt(FindInsertPosition(0, count - 1, text, true), text);
}

int32_t MStringArray::FindInsertPosition(int32_t first, int32_t last, MTextRef text, bool after) const
{
    if (last < first)
        return -1;
    if (first == last)
        return first;
    if (CompareNoCase(data[first], text) >= 0)
        return first;
    if (CompareNoCase(data[last], text) <= 0)
        return last;
    for (;;)
    {
        if (last == first + 1)
            return after ? last : first;
        int32_t probe = first + (last - first) / 2;
        int32_t c = CompareNoCase(data[probe], text);
        if (c == 0)
            return probe;
        if (c < 0)
            first = probe;
        else
            last = probe;
    }
}

int32_t MStringArray::FindSorted(int32_t first, int32_t last, MTextRef text) const
{
    if (first > last)
        return -1;
    const int32_t i =
        MBisect(data + first, last - first + 1, [&](const MString& s) { return CompareNoCase(s, text); });
    return i < 0 ? -1 : first + i;
}

void MStringArray::SortNoCase()
{
    MMergeSortWithScratch(data, count, kStringSortStackLimit,
                          [](const MString& l, const MString& r) { return CompareNoCase(l, r) > 0; });
}

void MStringArray::Sort(MStringComparator comparator)
{
    MMergeSortWithScratch(data, count, kStringSortStackLimit,
                          [comparator](const MString& l, const MString& r) { return comparator(l, r) > 0; });
}

MStringSet::~MStringSet()
{
    for (char* page : pages)
        std::free(page);
}

namespace
{
// Appends a text's characters as 8 bits, folding those from 256 up.
char* CopyFolded(char* out, const MString& text)
{
    const int32_t length = text.Length();
    if (const char* literal = text.GetLiteral())
    {
        std::memcpy(out, literal, size_t(length));
        return out + length;
    }
    // The characters once: each store through out may alias the string, which would make
    // every text[i] read its form again.
    const char16_t* chars = text.GetBuffer();
    int32_t i = 0;
    // Four characters a step while none is from 256 up (names nearly always): their low bytes.
    for (; i + 4 <= length; i += 4)
    {
        uint64_t four;
        std::memcpy(&four, chars + i, 8);
        if (four & 0xFF00FF00FF00FF00u)
            break;
        const uint32_t packed = uint32_t((four & 0xFF) | ((four >> 8) & 0xFF00) | ((four >> 16) & 0xFF0000) |
                                         ((four >> 24) & 0xFF000000));
        std::memcpy(out + i, &packed, 4);
    }
    for (; i < length; ++i)
    {
        char16_t c = chars[i];
        if (c >= 256)
            c = MString::FoldAccentChar(c);
        out[i] = char(uint8_t(c));
    }
    return out + length;
}

// Whether first and second join with " - " between them: not when either is empty, nor when
// first ends in "- " already.
bool JoinsWithDash(const MString& first, const MString& second)
{
    const int32_t n = first.Length();
    return n > 0 && second.Length() > 0 && !(n >= 2 && first[n - 2] == '-' && first[n - 1] == ' ');
}

int32_t JoinedLength(const MString& first, const MString& second, bool dash)
{
    return first.Length() + (dash ? 3 : 0) + second.Length();
}

// Writes the joined text, each character folded to its 8-bit form.
void WriteJoined(char* out, const MString& first, const MString& second, bool dash)
{
    out = CopyFolded(out, first);
    if (dash)
    {
        std::memcpy(out, " - ", 3);
        out += 3;
    }
    CopyFolded(out, second);
}
} // namespace

char* MStringSet::Reserve(int32_t length)
{
    if (length >= kPageSize)
        throw MException("", "MStringSet failure", 0);
    if (used + length + 1 > kPageSize)
    {
        char* page = static_cast<char*>(MArrayAllocate(kPageSize, false));
        try
        {
            pages.Add(page);
        }
        catch (...)
        {
            std::free(page);
            throw;
        }
        used = 0;
    }
    char* out = pages[pages.GetCount() - 1] + used;
    out[length] = 0;
    used += length + 1;
    return out;
}

const char* MStringSet::Add(const MString& text)
{
    if (const char* literal = text.GetLiteral())
        return literal;
    char* out = Reserve(text.Length());
    CopyFolded(out, text);
    return out;
}

const char* MStringSet::AddJoinedWithDash(const MString& first, const MString& second)
{
    if (first.IsEmpty())
        return Add(second);
    if (second.IsEmpty())
        return Add(first);
    const bool dash = JoinsWithDash(first, second);
    char* const text = Reserve(JoinedLength(first, second, dash));
    WriteJoined(text, first, second, dash);
    return text;
}

namespace
{
// A kept text's slot: its address above, its length in the low 16 bits (texts are shorter
// than a page). Zero: empty.
constexpr int kLengthBits = 16;

uint64_t SlotOf(const char* text, int32_t length)
{
    return (uint64_t(reinterpret_cast<uintptr_t>(text)) << kLengthBits) | uint64_t(length);
}

const char* TextOfSlot(uint64_t slot)
{
    return reinterpret_cast<const char*>(uintptr_t(slot >> kLengthBits));
}

uint64_t HashOf(const char* text, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15u ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text + i, length - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 29);
}
} // namespace

// The texts are found through an open-addressed table of slots that readers probe without the
// lock: a slot is written once (release) and never changed, and a grown table replaces the old
// one whole while the old one stays readable until the set goes. Only adding takes the lock.
struct MSharedStringSet::State
{
    struct Table
    {
        explicit Table(size_t size) : mask(size - 1), slots(new std::atomic<uint64_t>[size]) {}
        size_t mask;
        std::unique_ptr<std::atomic<uint64_t>[]> slots;
        size_t used = 0;
    };

    // The kept text equal to text[0, length) in table, or null.
    static const char* Find(const Table& table, uint64_t hash, const char* text, int32_t length)
    {
        for (size_t i = hash & table.mask;; i = (i + 1) & table.mask)
        {
            const uint64_t slot = table.slots[i].load(std::memory_order_acquire);
            if (!slot)
                return nullptr;
            const char* kept = TextOfSlot(slot);
            if (int32_t(slot & 0xFFFF) == length && std::memcmp(kept, text, size_t(length)) == 0)
                return kept;
        }
    }
    static void Insert(Table& table, uint64_t hash, uint64_t slot)
    {
        size_t i = hash & table.mask;
        while (table.slots[i].load(std::memory_order_relaxed))
            i = (i + 1) & table.mask;
        table.slots[i].store(slot, std::memory_order_release);
        ++table.used;
    }

    std::mutex lock;
    std::atomic<Table*> table{nullptr};
    std::vector<std::unique_ptr<Table>> tables; // every table made, the newest last
    MStringSet pages;
    size_t bytes = 0;
    size_t limit = 0;
};

MSharedStringSet& MSharedStringSet::Process()
{
    static MSharedStringSet set(kProcessLimit);
    return set;
}

MSharedStringSet::MSharedStringSet(size_t limit) : state(std::make_unique<State>())
{
    state->limit = limit;
    state->tables.push_back(std::make_unique<State::Table>(256));
    for (size_t i = 0; i < 256; ++i)
        state->tables.back()->slots[i].store(0, std::memory_order_relaxed);
    state->table.store(state->tables.back().get(), std::memory_order_release);
}

MSharedStringSet::~MSharedStringSet() = default;

const char* MSharedStringSet::AddJoinedWithDash(const MString& first, const MString& second)
{
    const bool dash = JoinsWithDash(first, second);
    const int32_t length = JoinedLength(first, second, dash);
    if (length >= MStringSet::kPageSize)
        return nullptr;
    // The joined text is made outside the lock; most names fit the stack.
    char small[256];
    std::unique_ptr<char[]> large;
    char* text = small;
    if (length >= int32_t(sizeof small))
    {
        large.reset(new char[size_t(length)]);
        text = large.get();
    }
    WriteJoined(text, first, second, dash);
    const uint64_t hash = HashOf(text, size_t(length));
    // Every instance after the first finds its names here, without the lock.
    if (const char* found = State::Find(*state->table.load(std::memory_order_acquire), hash, text, length))
        return found;
    std::lock_guard<std::mutex> guard(state->lock);
    State::Table* table = state->table.load(std::memory_order_relaxed);
    if (const char* found = State::Find(*table, hash, text, length))
        return found;
    if (state->bytes + size_t(length) + 1 > state->limit)
        return nullptr;
    char* kept = state->pages.Reserve(length);
    std::memcpy(kept, text, size_t(length));
    if ((table->used + 1) * 2 > table->mask + 1)
    {
        // Half full: a table twice the size takes every slot, then replaces the old one.
        auto grown = std::make_unique<State::Table>((table->mask + 1) * 2);
        for (size_t i = 0; i <= grown->mask; ++i)
            grown->slots[i].store(0, std::memory_order_relaxed);
        for (size_t i = 0; i <= table->mask; ++i)
            if (const uint64_t slot = table->slots[i].load(std::memory_order_relaxed))
                State::Insert(*grown, HashOf(TextOfSlot(slot), size_t(slot & 0xFFFF)), slot);
        table = grown.get();
        state->tables.push_back(std::move(grown));
        state->table.store(table, std::memory_order_release);
    }
    State::Insert(*table, hash, SlotOf(kept, length));
    state->bytes += size_t(length) + 1;
    return kept;
}

size_t MSharedStringSet::GetBytes() const
{
    std::lock_guard<std::mutex> guard(state->lock);
    return state->bytes;
}
