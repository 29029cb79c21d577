/*
 * Tells the trees of one load transaction apart by their root, notes parameter state as entries,
 * and looks up stored values in walk order. Notes come from Capture or from a load walk that took
 * over a deferred capture; Undo replays them backwards and empties the journal. A number sits in
 * its entry, while a stored form hangs under m_forms and is tied to its entry by index.
 */
#include "params/store/MStoreJournal.h"

#include <algorithm>

namespace
{
const MXMLItem* RootOf(const MXMLItem* item)
{
    while (item && item->GetParent())
        item = item->GetParent();
    return item;
}
} // namespace

MStoreJournal::Walk MStoreJournal::WalkFor(const MStoreContext& context) const
{
    // An item at any depth counts as its whole tree; a null item has a null root and ends as
    // Plain.
    const MXMLItem* root = RootOf(context.Item);
    if (root && root == m_rollback)
        return context.IsSaving() ? Walk::Capture : Walk::Skip;
    if (root && root == m_loaded && !context.IsSaving())
        return Walk::Load;
    return Walk::Plain;
}

bool MStoreJournal::Restores(const MStoreContext& context) const
{
    return !context.IsSaving() && context.Item && RootOf(context.Item) == m_rollback;
}

void MStoreJournal::Capture(const MPointerArray<MParameter>& list, int32_t from)
{
    m_entries.reserve(m_entries.size() + size_t(list.GetCount() - from));
    for (int32_t i = from; i < list.GetCount(); ++i)
    {
        MParameter* p = list[i];
        if (p->IsStored())
            p->NoteState(*this);
    }
}

bool MStoreJournal::TakeDeferredCapture(int32_t count)
{
    // The exchange clears the flag as it reads it, so a second walk cannot note values that are
    // already loaded.
    if (!std::exchange(m_captureDeferred, false))
        return false;
    m_entries.reserve(m_entries.size() + size_t(count));
    return true;
}

void MStoreJournal::NoteStoredForm(MParameter& parameter, bool always)
{
    // One item per entry: a parameter noted twice keeps both forms apart.
    MXMLItem* form = m_forms.AddSubItem(MString());
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = form;
    parameter.StoreLoad(context, always);
    // Taken before the push below, the size is the index the new entry will get.
    m_formNotes.push_back(FormNote{m_entries.size(), form, always});
    m_entries.push_back(Entry{&parameter, &typeid(parameter), 0});
}

void MStoreJournal::BeginWalk(const MXMLItem& item)
{
    m_walked = &item;
    m_cursor = nullptr;
    m_flatCursor = -1;
    m_inOrder = !item.MayRepeatKeys();
}

const MVariant* MStoreJournal::FindOther(const MStoreContext& context,
                                         const MParameter::ReferenceKeyForms& key)
{
    const MXMLItem* item = context.Item;
    // Another loaded root kept flat answers from its entries, repeated keys included (the
    // walked one was asked in Find).
    if (const MXMLFlatAttributes* flat = item->GetFlatAttributes())
    {
        int32_t cursor = -1;
        return flat->FindAfter(key.key, key.node, cursor);
    }
    if (item == m_walked && m_inOrder)
    {
        // With attributes A, B, C and the cursor on A, asking for B hits here; asking for C takes
        // the full search, which moves the cursor to C.
        const MXMLAttribute* next = m_cursor ? m_cursor->next : item->GetFirstAttribute();
        if (next && (next->key.SameBytes(key.node) ||
                     (next->key.GetHash() == key.key.GetHash() && next->key.Compare(key.key) == 0)))
        {
            m_cursor = next;
            return &next->value;
        }
    }
    const MXMLAttribute* found = item->FindAttribute(key.key);
    // A missing key leaves the cursor in place, so the key after it can still hit directly.
    if (!found)
        return nullptr;
    if (item == m_walked)
        m_cursor = found;
    return &found->value;
}

void MStoreJournal::Undo(const MPointerArray<MParameter>& list)
{
    if (m_entries.empty())
        return;
    std::vector<const MParameter*> present(list.begin(), list.end());
    std::sort(present.begin(), present.end());
    auto formNote = m_formNotes.rbegin();
    for (size_t i = m_entries.size(); i-- > 0;)
    {
        const Entry& entry = m_entries[i];
        const FormNote* note = nullptr;
        // Advances before the checks below, so a skipped parameter still uses up its note and
        // earlier entries stay paired.
        if (formNote != m_formNotes.rend() && formNote->entry == i)
            note = &*formNote++;
        MParameter* p = entry.parameter;
        // The pointer is looked up before typeid reads through it, since the load may have deleted
        // the parameter.
        if (!std::binary_search(present.begin(), present.end(), p) || typeid(*p) != *entry.type)
            continue;
        if (!note)
        {
            p->RestoreNumber(entry.number);
            continue;
        }
        // The form was written with the "#" names.
        MStoreContext context;
        context.Flags = MStoreContext::ShortNames;
        context.Item = note->form;
        p->StoreLoad(context, note->always);
    }
    m_entries.clear();
    m_formNotes.clear();
    m_forms.ClearSubItems();
}
