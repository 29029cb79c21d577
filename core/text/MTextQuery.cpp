#include "core/text/MTextQuery.h"

#include "core/text/MStringArray.h"

MTextQuery::~MTextQuery()
{
    Clear(false, true);
}

void MTextQuery::Clear(bool forget, bool freeStorage)
{
    if (!forget)
        for (Group* group : m_groups)
            group->DeleteAll(false, true);
    m_groups.DeleteAll(forget, freeStorage);
}

void MTextQuery::Parse(const MString& query)
{
    Clear(false, true);
    MStringArray alternatives;
    query.Split('|', alternatives, MString());
    for (const MString& alternative : alternatives)
    {
        MStringArray words;
        alternative.Split('&', words, MString());
        if (words.IsEmpty())
            continue;
        Group* group = m_groups.Add(new Group);
        for (const MString& word : words)
            group->Add(new MStringSearcher(word, false));
    }
}

template <class Find> bool MTextQuery::MatchesWith(Find find) const
{
    if (m_groups.IsEmpty())
        return true;
    for (const Group* group : m_groups)
    {
        bool all = true;
        for (const MStringSearcher* searcher : *group)
        {
            if (!find(*searcher))
            {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

bool MTextQuery::Matches(MTextRef text) const
{
    return MatchesWith([&](const MStringSearcher& searcher) { return searcher.Find(text, 0) >= 0; });
}

bool MTextQuery::MatchesFolded(MTextRef folded) const
{
    return MatchesWith([&](const MStringSearcher& searcher) { return searcher.FindFolded(folded, 0) >= 0; });
}
