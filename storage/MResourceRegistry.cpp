#include "storage/MResourceRegistry.h"

#include "core/MBuffer.h"
#include "core/MEvent.h"
#include "core/MException.h"
#include "core/MThread.h"

constinit MEmbeddedBlock EmbeddedResourceLibrary = {nullptr, 0};
constinit MEmbeddedBlock EmbeddedRawData = {nullptr, 0};
constinit const MEmbeddedText* EmbeddedTexts = nullptr;
constinit std::atomic<uint8_t> ResourcesLoaded{0};

namespace
{
std::atomic<MResourceLibraryFactory> g_libraryFactory{nullptr};
}

MResourceLibraryFactory MSetResourceLibraryFactory(MResourceLibraryFactory factory)
{
    return g_libraryFactory.exchange(factory);
}

MResourceRegistry::MResourceRegistry() : m_rawData(std::make_unique<MBuffer>()) {}

MResourceRegistry::~MResourceRegistry()
{
    Unload();
    ClearImageTable(images);
}

MResourceRegistry& MResourceRegistry::Get()
{
    static MResourceRegistry registry;
    return registry;
}

MRegistryResourceLibrary* MResourceRegistry::GetLibrary()
{
    if (!m_library)
        if (MResourceLibraryFactory factory = g_libraryFactory.load())
            m_library.reset(factory());
    return m_library.get();
}

const MBuffer& MResourceRegistry::GetRawData() const
{
    return *m_rawData;
}

void MResourceRegistry::LoadEmbedded()
{
    if (ResourcesLoaded.load() == 1)
        return;
    if (EmbeddedResourceLibrary.data && EmbeddedResourceLibrary.size > 0)
        if (MRegistryResourceLibrary* library = GetLibrary())
            library->LoadFromMemory(static_cast<const uint8_t*>(EmbeddedResourceLibrary.data),
                                    EmbeddedResourceLibrary.size);
    if (EmbeddedRawData.data && EmbeddedRawData.size > 0)
        *m_rawData = MBuffer::Borrow(EmbeddedRawData.data, EmbeddedRawData.size);
    if (EmbeddedTexts)
        for (int32_t i = 0; i < 2147483647 && EmbeddedTexts[i].name; ++i)
            namedTexts.Add(MString::FromCString(EmbeddedTexts[i].name),
                           MString::FromCString(EmbeddedTexts[i].text ? EmbeddedTexts[i].text : ""));
    secondPool.SetWorkerPriority(MThread::PriorityHighest);
    ResourcesLoaded.store(1);
    MEventLock::SetMultiThreaded(true);
}

void MResourceRegistry::Unload()
{
    // The workers go first: while they run, events may still be raised from their threads and
    // must keep their lock.
    generalPool.Stop();
    secondPool.Stop();
    MEventLock::SetMultiThreaded(false);
    ResourcesLoaded.store(0);
    delete guiTypeRegistry;
    guiTypeRegistry = nullptr;
    {
        MLockGuard guard(fontFaceLock);
        fontFaces.DeleteAll(false, true);
    }
    {
        MLockGuard guard(textureDeletionLock);
        textureDeletions.DeleteAll(false, true);
    }
    textures.DeleteAll(false, true);
    if (m_library)
        m_library->Clear();
    m_rawData->Clear();
    namedTexts.Clear(true);
}

void MResourceRegistry::ClearImageTable(MStringHashMap<MRegistryObject>& table)
{
    table.Clear(false, true);
}
