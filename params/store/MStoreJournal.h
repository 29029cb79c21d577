#pragma once

// The own parameter list of a plug-in as it was before a load, for putting it back when the
// load fails: the numbers of the real kinds (no settings tree, no keys) and the stored forms of
// the others, taken in one walk over the list in place of saving the list into a rollback tree.
//
// The owner of the list points its store walk at the journal for one load transaction; the
// walk asks WalkFor what to do with a context (see MAudioPluginCore::Store). Only the trees of
// this transaction are recognised, so a save another thread runs meanwhile is a plain save.

#include "core/containers/MArray.h"
#include "params/MParameter.h"
#include "storage/settings/MXMLFlatAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

class MStoreJournal
{
public:
    // What a walk over the list does in a context.
    enum class Walk : uint8_t
    {
        Plain,   // a store of another tree: as without the journal
        Capture, // the save of the rollback tree: the list goes into the journal instead
        Skip,    // the restore from the rollback tree: Undo has put the list back already
        Load,    // the load: the lookups go through Find
    };

    // loaded: the tree the transaction loads; rollback: the tree it saves the rest of the state
    // into and restores from when the load fails.
    MStoreJournal(const MXMLItem& loaded, const MXMLItem& rollback) : m_loaded(&loaded), m_rollback(&rollback)
    {}
    MStoreJournal(const MStoreJournal&) = delete;
    MStoreJournal& operator=(const MStoreJournal&) = delete;

    Walk WalkFor(const MStoreContext& context) const;
    // True for a restore from the rollback tree: the moment for Undo.
    bool Restores(const MStoreContext& context) const;

    // The list's state before the load (MParameter::NoteState of every stored parameter from
    // index from on).
    void Capture(const MPointerArray<MParameter>& list, int32_t from = 0);
    // The capture waits for the load walk, which notes each parameter just before loading it
    // (MParameter::NoteAndLoadInWalk): one walk over the list where there were two. Only for an
    // owner where nothing can change a parameter between the rollback save and the load walk.
    void DeferCapture() { m_captureDeferred = true; }
    bool CaptureDeferred() const { return m_captureDeferred; }
    // For the load walk over a list of count parameters: true once, when the capture waits for
    // it (room for the notes is made then).
    bool TakeDeferredCapture(int32_t count);
    // For the kinds: the parameter's number. Inline: the capture notes every parameter of a
    // large list this way.
    [[gnu::always_inline]] void NoteNumber(MParameter& parameter, double number)
    {
        m_entries.push_back(Entry{&parameter, &typeid(parameter), number});
    }
    // The parameter's stored form, as its own save writes it.
    void NoteStoredForm(MParameter& parameter, bool always);
    // The walk over one item's parameters: Find serves its lookups until the walk ends. The
    // walk must not change the item's attributes.
    void BeginWalk(const MXMLItem& item);
    void EndWalk() { m_walked = nullptr; }
    // The stored value under the key in the context's item, or null. A tree a save wrote holds
    // the keys in walk order, so the attribute after the last one found is tried first, which
    // is exact while no key repeats in the item (asked at the start of the walk).
    // The node form of the key makes the usual hit a compare of a few bytes. The value may be
    // valid only until the next lookup (a loaded root kept flat decodes a number for it).
    [[gnu::always_inline]] const MVariant* Find(const MStoreContext& context,
                                                const MParameter::ReferenceKeyForms& key)
    {
        // The usual lookup of a large load: the walked root, kept flat (asked each time: a
        // lookup of another kind may turn its entries into nodes).
        if (context.Item == m_walked) [[likely]]
            if (const MXMLFlatAttributes* flat = m_walked->GetFlatAttributes()) [[likely]]
                return flat->FindAfter(key.key, key.node, m_flatCursor);
        return FindOther(context, key);
    }
    // Puts the noted state back, the last noted first (so the first note of a parameter counts),
    // then forgets it. Only parameters still in the list and of the class they were noted with
    // are touched (a load may rebuild a list).
    void Undo(const MPointerArray<MParameter>& list);

private:
    // Find past the walked flat root.
    const MVariant* FindOther(const MStoreContext& context, const MParameter::ReferenceKeyForms& key);
    // One entry per note, kept small: the capture writes one for each parameter of the list.
    struct Entry
    {
        MParameter* parameter;
        const std::type_info* type;
        double number; // unused for a stored form
    };
    // A note of a stored form: entry is its place among the entries.
    struct FormNote
    {
        size_t entry;
        MXMLItem* form;
        bool always;
    };
    const MXMLItem* m_loaded;
    const MXMLItem* m_rollback;
    std::vector<Entry> m_entries;
    std::vector<FormNote> m_formNotes; // in the order of their entries
    MXMLItem m_forms;
    const MXMLItem* m_walked = nullptr;
    const MXMLAttribute* m_cursor = nullptr;
    int32_t m_flatCursor = -1;
    bool m_inOrder = false;
    bool m_captureDeferred = false;
};
