#include "core/text/MStringArray.h"

#include "core/containers/MSort.h"
#include "core/errors/MException.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>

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
    for (int32_t i = 0; i < length; ++i)
    {
        char16_t c = chars[i];
        if (c >= 256)
            c = MString::FoldAccentChar(c);
        out[i] = char(uint8_t(c));
    }
    return out + length;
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
    const int32_t n = first.Length();
    const bool dashed = n >= 2 && first[n - 2] == '-' && first[n - 1] == ' ';
    char* const text = Reserve(n + (dashed ? 0 : 3) + second.Length());
    char* out = CopyFolded(text, first);
    if (!dashed)
    {
        std::memcpy(out, " - ", 3);
        out += 3;
    }
    CopyFolded(out, second);
    return text;
}

struct MSharedStringSet::State
{
    std::mutex lock;
    std::unordered_set<std::string_view> texts;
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
}

MSharedStringSet::~MSharedStringSet() = default;

const char* MSharedStringSet::AddJoinedWithDash(const MString& first, const MString& second)
{
    const int32_t n = first.Length();
    const int32_t m = second.Length();
    const bool dash = n > 0 && m > 0 && !(n >= 2 && first[n - 2] == '-' && first[n - 1] == ' ');
    const int32_t length = n + (dash ? 3 : 0) + m;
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
    char* out = CopyFolded(text, first);
    if (dash)
    {
        std::memcpy(out, " - ", 3);
        out += 3;
    }
    CopyFolded(out, second);
    const std::string_view key(text, size_t(length));
    std::lock_guard<std::mutex> guard(state->lock);
    if (auto found = state->texts.find(key); found != state->texts.end())
        return found->data();
    if (state->bytes + size_t(length) + 1 > state->limit)
        return nullptr;
    char* kept = state->pages.Reserve(length);
    std::memcpy(kept, text, size_t(length));
    state->texts.insert(std::string_view(kept, size_t(length)));
    state->bytes += size_t(length) + 1;
    return kept;
}

size_t MSharedStringSet::GetBytes() const
{
    std::lock_guard<std::mutex> guard(state->lock);
    return state->bytes;
}
