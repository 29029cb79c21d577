/*
 * Fills and empties the shared state of the process. LoadEmbedded turns the registration slots
 * into the library, the raw data and the named texts, then raises ResourcesLoaded; Unload stops
 * the workers, lowers the flag and releases the content, after which LoadEmbedded can fill it
 * again. The image table is left out of Unload and goes with the registry itself.
 */
#include "storage/resources/MResourceRegistry.h"

#include "core/errors/MException.h"
#include "core/events/MEvent.h"
#include "core/memory/MBuffer.h"
#include "core/text/MTextMacros.h"
#include "core/threads/MThread.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/settings/MXMLItem.h"

constinit MEmbeddedBlock EmbeddedResourceLibrary = {nullptr, 0};
constinit MEmbeddedBlock EmbeddedRawData = {nullptr, 0};
constinit const MEmbeddedText* EmbeddedTexts = nullptr;
constinit std::atomic<uint8_t> ResourcesLoaded{0};

MNamedTreeMap::~MNamedTreeMap()
{
    Clear(false, true);
}

void MNamedTreeMap::Clear(bool keep, bool releaseStorage)
{
    // Every tree is the table's own, a pooled root: torn down and its item given back.
    ClearEntries(releaseStorage, [keep](MXMLItem*& tree) {
        if (!keep && tree)
            MXMLItem::FreeItem(tree);
        tree = nullptr;
    });
}

MResourceRegistry::MResourceRegistry()
    : m_library(std::make_unique<MResourceLibrary>()), m_rawData(std::make_unique<MBuffer>())
{}

MResourceRegistry::~MResourceRegistry()
{
    Unload();
    ClearImageTable(images);
}

MResourceRegistry& MResourceRegistry::Get()
{
    // Built by the first call, which C++ guards against concurrent callers, and destroyed at
    // process exit.
    static MResourceRegistry registry;
    return registry;
}

MResourceLibrary& MResourceRegistry::GetLibrary()
{
    return *m_library;
}

MString MResourceRegistry::ExpandText(MTextRef name)
{
    return MTextMacros::Expand(namedTexts, name);
}

const MBuffer& MResourceRegistry::GetRawData() const
{
    return *m_rawData;
}

void MResourceRegistry::LoadEmbedded()
{
    if (ResourcesLoaded.load() == 1)
        return;
    // A slot nobody registered is skipped, leaving that part of the registry empty.
    if (EmbeddedResourceLibrary.data && EmbeddedResourceLibrary.size > 0)
        m_library->LoadFromMemory(static_cast<const uint8_t*>(EmbeddedResourceLibrary.data),
                                  EmbeddedResourceLibrary.size);
    if (EmbeddedRawData.data && EmbeddedRawData.size > 0)
        *m_rawData = MBuffer::Borrow(EmbeddedRawData.data, EmbeddedRawData.size);
    // The walk ends at the entry with a null name; a null text is stored as an empty one, so its
    // name is still found.
    if (EmbeddedTexts)
        for (int32_t i = 0; i < 2147483647 && EmbeddedTexts[i].name; ++i)
            namedTexts.Add(MString::FromCString(EmbeddedTexts[i].name),
                           MString::FromCString(EmbeddedTexts[i].text ? EmbeddedTexts[i].text : ""));
    secondPool.SetWorkerPriority(MThread::PriorityHighest);
    // Raised only after the content is in place: a thread that reads 1 finds it complete, and a
    // load that threw leaves 0, so a later call tries again.
    ResourcesLoaded.store(1);
    MEventLock::SetMultiThreaded(true);
}

void MResourceRegistry::Unload()
{
    // The workers go first: while they run, events may still be raised from their threads and
    // must keep their lock.
    StopWorkers();
    MEventLock::SetMultiThreaded(false);
    ResourcesLoaded.store(0);
    delete guiTypeRegistry;
    // The destructor runs Unload once more, so the pointer must not keep its old value; deleting
    // null does nothing.
    guiTypeRegistry = nullptr;
    {
        // Each of the two locks is held for its own list only, so this function never holds both
        // at once.
        MLockGuard guard(fontFaceLock);
        fontFaces.DeleteAll(false, true);
    }
    {
        MLockGuard guard(textureDeletionLock);
        textureDeletions.DeleteAll(false, true);
    }
    textures.DeleteAll(false, true);
    ClearEntries(namedTrees, false, true);
    m_library->Clear();
    m_rawData->Clear();
    namedTexts.Clear(true);
}

void MResourceRegistry::StopWorkers()
{
    generalPool.Stop();
    secondPool.Stop();
}

void MResourceRegistry::ClearImageTable(MStringHashMap<MRegistryObject>& table)
{
    ClearImages(table, false, true);
}

void MResourceRegistry::ClearImages(MStringHashMap<MRegistryObject>& table, bool keep, bool releaseStorage)
{
    table.Clear(keep, releaseStorage);
}

void MResourceRegistry::ClearEntries(MNamedTreeMap& table, bool keep, bool releaseStorage)
{
    table.Clear(keep, releaseStorage);
}
