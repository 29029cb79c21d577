#pragma once

// What a load overwrites in one parameter list, noted while the load runs, so that a load that
// fails later puts every parameter back exactly as it was without a settings tree of the whole
// list taken beforehand. A parameter the load leaves as it was costs a comparison and no entry
// (the real kinds); the other kinds note their whole stored form before they load.
//
// The owner of the list points its store walk at the journal for one load transaction; the
// walk asks WalkFor what to do with a context (see MAudioPluginCore::Store). Only the trees of
// this transaction are recognised, so a save another thread runs meanwhile is a plain save.

#include "core/containers/MArray.h"
#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <typeinfo>
#include <vector>

class MParameter;

class MStoreJournal
{
public:
    // What a walk over the list does in a context.
    enum class Walk : uint8_t
    {
        Plain, // a store of another tree: as without the journal
        Skip,  // the rollback tree: its save leaves the list to the journal, and a restore
               // from it finds the list put back already (Undo)
        Note,  // the load: each parameter is noted before it changes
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

    // For the kinds: the number the parameter held before the load changed it.
    void NoteNumber(MParameter& parameter, double number);
    // The parameter's stored form (as its own save writes it) before it loads.
    void NoteStoredForm(MParameter& parameter, bool always);
    // The walk over one item's parameters: Find serves its lookups until the walk ends. The
    // walk must not change the item's attributes.
    void BeginWalk(const MXMLItem& item);
    void EndWalk() { m_walked = nullptr; }
    // The stored value under the key in the context's item, or null. A tree a save wrote holds
    // the keys in walk order, so the attribute after the last one found is tried first, which
    // is exact while no key repeats in the item (checked at the start of the walk).
    const MVariant* Find(const MStoreContext& context, const MXMLKey& key);
    // Puts the noted state back, the last noted first, then forgets it. Only parameters still in
    // the list and of the class they were noted with are touched (a load may rebuild a list).
    void Undo(const MPointerArray<MParameter>& list);

private:
    struct Entry
    {
        MParameter* parameter;
        const std::type_info* type;
        double number;
        MXMLItem* form; // null: the number is the state
        bool always;
    };
    const MXMLItem* m_loaded;
    const MXMLItem* m_rollback;
    std::vector<Entry> m_entries;
    MXMLItem m_forms;
    const MXMLItem* m_walked = nullptr;
    const MXMLAttribute* m_cursor = nullptr;
    bool m_inOrder = false;
    std::vector<uint32_t> m_hashes; // BeginWalk's set of key hashes, open addressing, 0 free
};
