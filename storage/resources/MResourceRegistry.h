#pragma once

// The one process-wide object holding what every part of the framework shares: embedded
// images, the resource library with the default style, named texts, the locks of the module
// registry, the events, the window manager and the GUI module, font faces, the OpenGL texture
// lists and the GUI type registry. Built when the library loads, filled with the embedded
// content by the first module, emptied when the last module goes, destroyed at process exit.

#include "core/containers/MArray.h"
#include "core/containers/MHashMap.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "core/threads/MWorkerPool.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MBuffer;
class MResourceLibrary;
class MXMLItem;

// Objects of other subsystems that the registry owns (embedded images, font faces, the GUI
// type registry) derive from this, so that the registry can delete them.
class MRegistryObject
{
public:
    virtual ~MRegistryObject() = default;
};

// Registration slots for the program's embedded content, filled by static initialisers before
// any code runs (constant-initialised, so the order of initialisers does not matter).
struct MEmbeddedBlock
{
    const void* data;
    int32_t size;
};
// Name and text pairs, ended by an entry whose name is null.
struct MEmbeddedText
{
    const char* name;
    const char* text;
};
extern MEmbeddedBlock EmbeddedResourceLibrary;
extern MEmbeddedBlock EmbeddedRawData;
extern const MEmbeddedText* EmbeddedTexts;

// 1 from the end of MResourceRegistry::LoadEmbedded until the start of its unload.
extern std::atomic<uint8_t> ResourcesLoaded;

// Name to settings tree. The trees are pooled roots (MXMLItem::NewItem) that the table owns.
class MNamedTreeMap : public MStringKeyedMap<MXMLItem*>
{
public:
    MNamedTreeMap() = default;
    ~MNamedTreeMap();
    void Insert(const MString& key, MXMLItem* tree) { InsertValue(key, tree); }
    MXMLItem* Find(MTextRef key)
    {
        MXMLItem** slot = FindSlot(key);
        return slot ? *slot : nullptr;
    }
    // Unless keep, each tree is torn down and its root returned to the item pool.
    void Clear(bool keep, bool releaseStorage);
};

class MResourceRegistry
{
public:
    MResourceRegistry();
    ~MResourceRegistry();
    MResourceRegistry(const MResourceRegistry&) = delete;
    MResourceRegistry& operator=(const MResourceRegistry&) = delete;

    // The process-wide registry.
    static MResourceRegistry& Get();

    // Turns the registered embedded content into registry content once.
    void LoadEmbedded();
    // Releases everything the modules and their plug-ins left, except the image table.
    void Unload();
    // Stops the workers of both pools (queued tasks stay queued); they run again only when
    // given workers again.
    void StopWorkers();

    // Deletes every object of a name-to-object table and frees its buckets.
    static void ClearImageTable(MStringHashMap<MRegistryObject>& table);
    // Empties a name-to-image table: unless keep, each image is deleted (with keep the
    // caller owns them); with releaseStorage the buckets are freed as well.
    static void ClearImages(MStringHashMap<MRegistryObject>& table, bool keep, bool releaseStorage);
    // Empties a table of named settings trees: unless keep, each tree is torn down and its
    // root returned to the item pool.
    static void ClearEntries(MNamedTreeMap& table, bool keep, bool releaseStorage);

    // The named text with its "{{{Name}}}" references expanded (MTextMacros) from the
    // registry's named texts; empty when the name is absent or nothing is loaded.
    MString ExpandText(MTextRef name);

    // The library the registry holds: the embedded one, or the file beside the module.
    MResourceLibrary& GetLibrary();
    const MBuffer& GetRawData() const;

    // Members, in the order of their construction.
    MStringHashMap<MRegistryObject> images;
    MCriticalSection moduleRegistryLock;
    // Given workers by its first user (worker count -1) and stopped when the registry unloads.
    MWorkerPool generalPool;
    // Never given workers here; its priority level is set to 5 when content loads.
    MWorkerPool secondPool;
    MPointerArray<MRegistryObject> fontFaces;
    MCriticalSection fontFaceLock;
    MCriticalSection windowManagerLock;
    MCriticalSection guiModuleLock;
    MRegistryObject* guiTypeRegistry = nullptr;
    MArray<uint32_t> textureDeletions;
    MCriticalSection textureDeletionLock;
    MArray<void*> textures;
    // Nothing in the framework adds to it yet; emptied (trees back to the pool) on unload.
    MNamedTreeMap namedTrees;
    MStringMap namedTexts;

private:
    std::unique_ptr<MResourceLibrary> m_library;
    std::unique_ptr<MBuffer> m_rawData;
};
