#pragma once

#include "core/containers/MArray.h"
#include "core/text/MString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Compares two texts of a list: positive when left must come after right.
using MStringComparator = int32_t (*)(const MString& left, const MString& right);

// Natural order of two texts (numbers inside texts compared by value).
int32_t NaturalCompareStrings(const MString& left, const MString& right);

// Lists shorter than this sort with scratch room on the stack.
constexpr int32_t kStringSortStackLimit = 1600;

// An ordered list of texts. Elements move as raw bytes; only the element that leaves or
// arrives touches a reference count.
class MStringArray : public MArray<MString>
{
public:
    // Removes the element at index; with forget the caller has taken its text over.
    void RemoveAt(int32_t index, bool forget, bool shrink);

    // Inserts into a list kept ascending by CompareNoCase, before any equal text; returns
    // the index used.
    int32_t InsertSorted(const MString& text);
    // The bisection step of InsertSorted over first .. last.
    int32_t FindInsertPosition(int32_t first, int32_t last, MTextRef text, bool after) const;
    // Bisection over first .. last of a list sorted ignoring case and accents; -1 when absent.
    int32_t FindSorted(int32_t first, int32_t last, MTextRef text) const;

    // Stable in-place sorts.
    void SortNoCase();
    void Sort(MStringComparator comparator);

    // The texts in order with separator between neighbours; Concat puts nothing between them.
    static MString Join(const MStringArray& array, MTextRef separator);
    static MString Concat(const MStringArray& array);
    // How well two word lists agree; higher is better, 2147483647 for equal lists.
    static int32_t MatchScore(const MStringArray& words, const MStringArray& otherWords);
};

// Interns texts as 8-bit copies in 8192-byte pages; the pointers stay valid as long as the
// set lives. Equal texts are not merged.
class MStringSet
{
public:
    static constexpr int32_t kPageSize = 8192;

    MStringSet() = default;
    MStringSet(const MStringSet&) = delete;
    MStringSet& operator=(const MStringSet&) = delete;
    ~MStringSet();

    // A borrowed literal comes back unchanged; other texts are copied, characters from 256
    // up folded to their base and cut to 8 bits. Texts of kPageSize characters or more throw
    // "MStringSet failure".
    const char* Add(const MString& text);
    // As Add(MString::JoinWithDash(first, second)), without the joined text in between.
    const char* AddJoinedWithDash(const MString& first, const MString& second);

    int32_t GetPageCount() const { return pages.GetCount(); }

private:
    friend class MSharedStringSet;
    // Room for length characters and the terminator, which it writes.
    char* Reserve(int32_t length);

    MArray<char*> pages;
    int32_t used = kPageSize;
};

// Texts that many objects hold alike (the row names of every instance of a plug-in), each kept
// once in the form MStringSet keeps it. A text once kept is never changed or freed while the
// set lives (the process's own set lives as long as the library), so its pointer is read from
// any thread without a lock. Adding takes the set's lock: not for the audio thread. A set
// whose texts reach its limit in bytes keeps no new one and answers null for it (callers keep
// those in a set of their own), so texts that change at run time cannot grow it without end.
class MSharedStringSet
{
public:
    static constexpr size_t kProcessLimit = size_t(1) << 20;
    // The process's own set, kProcessLimit bytes.
    static MSharedStringSet& Process();

    explicit MSharedStringSet(size_t limit);
    ~MSharedStringSet();
    MSharedStringSet(const MSharedStringSet&) = delete;
    MSharedStringSet& operator=(const MSharedStringSet&) = delete;

    // The kept text equal to MString::JoinWithDash(first, second) as MStringSet keeps it
    // (characters from 256 up folded, cut to 8 bits), kept now if new; null when new and the
    // set is full, or kPageSize characters long or more.
    const char* AddJoinedWithDash(const MString& first, const MString& second);
    // Bytes kept, terminators included.
    size_t GetBytes() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
