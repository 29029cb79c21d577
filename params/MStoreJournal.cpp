/*
 * Records what a load is about to overwrite and plays it back when the load fails. An entry holds
 * either a bare number or a form saved into the journal's own tree.
 */
#include "params/MStoreJournal.h"

#include "params/MParameter.h"

#include <algorithm>

void MStoreJournal::NoteNumber(MParameter& parameter, double number)
{
    m_entries.push_back(Entry{&parameter, &typeid(parameter), number, nullptr, false});
}

void MStoreJournal::NoteStoredForm(MParameter& parameter, bool always)
{
    // One item per entry: a parameter loaded twice keeps both forms apart.
    MXMLItem* form = m_forms.AddSubItem(MString());
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = form;
    parameter.StoreLoad(context, always);
    m_entries.push_back(Entry{&parameter, &typeid(parameter), 0, form, always});
}

void MStoreJournal::Undo(const MPointerArray<MParameter>& list)
{
    if (m_entries.empty())
        return;
    // A noted parameter may have been deleted meanwhile, so its address is looked up here before
    // typeid reads the object.
    std::vector<const MParameter*> present(list.begin(), list.end());
    std::sort(present.begin(), present.end());
    // With a parameter noted at 1 and then at 2, the older entry is applied last and leaves 1.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
    {
        MParameter* p = entry->parameter;
        if (!std::binary_search(present.begin(), present.end(), p) || typeid(*p) != *entry->type)
            continue;
        if (!entry->form)
        {
            p->RestoreNumber(entry->number);
            continue;
        }
        // The form was written with the "#" names.
        MStoreContext context;
        context.Flags = MStoreContext::ShortNames;
        context.Item = entry->form;
        p->StoreLoad(context, entry->always);
    }
    // Entries point into the forms, so both are emptied together.
    m_entries.clear();
    m_forms.ClearSubItems();
}
