#pragma once

// A search query as users type it: alternatives separated by "|", each a set of words joined
// by "&" that must all occur. Words are taken exactly as they stand, spaces included, and
// found ignoring case and accents.

#include "core/containers/MArray.h"
#include "core/text/MString.h"
#include "core/text/MStringSearcher.h"

class MTextQuery
{
public:
    using Group = MPointerArray<MStringSearcher>;

    MTextQuery() = default;
    MTextQuery(const MTextQuery&) = delete;
    MTextQuery& operator=(const MTextQuery&) = delete;
    ~MTextQuery();

    // Replaces the groups with those of the query text.
    void Parse(const MString& query);
    // With forget only drops the group pointers; otherwise deletes searchers and groups. With
    // free storage also releases the group array.
    void Clear(bool forget, bool freeStorage);
    // True without groups, or when every searcher of some group finds its word.
    bool Matches(MTextRef text) const;
    // The same for a text folded by MStringSearcher::Fold(text, false): the words ignore case.
    bool MatchesFolded(MTextRef folded) const;

    int32_t GetGroupCount() const { return m_groups.GetCount(); }
    const Group& GetGroup(int32_t index) const { return *m_groups.At(index); }

private:
    template <class Find> bool MatchesWith(Find find) const;

    MPointerArray<Group> m_groups;
};
