#pragma once

// The one process-wide object holding what every part of the framework shares: embedded
// images, the resource library with the default style, named texts, the locks of the module
// registry, the events, the window manager and the GUI module, font faces, the OpenGL texture
// lists and the GUI type registry. Built when the library loads, filled with the embedded
// content by the first module, emptied when the last module goes, destroyed at process exit.

#include "core/MArray.h"
#include "core/MHashMap.h"
#include "core/MLock.h"
#include "core/MString.h"
#include "core/MWorkerPool.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MBuffer;

// Objects of other subsystems that the registry owns (embedded images, font faces, the GUI
// type registry) derive from this, so that the registry can delete them.
class MRegistryObject
{
public:
    virtual ~MRegistryObject() = default;
};

// What the registry needs of its resource library. The resource-library class implements it
// and installs its factory with MSetResourceLibraryFactory.
class MRegistryResourceLibrary
{
public:
    virtual ~MRegistryResourceLibrary() = default;
    // Loads a library lying in memory that outlives it (borrowed, not copied).
    virtual void LoadFromMemory(const uint8_t* data, int32_t size) = 0;
    virtual void LoadFile(const MString& path) = 0;
    // True when the definition tree has neither attributes nor sub-items.
    virtual bool IsEmpty() const = 0;
    // Frees the resources, empties the definition and releases the data; loadable again.
    virtual void Clear() = 0;
};
using MResourceLibraryFactory = MRegistryResourceLibrary* (*)();
MResourceLibraryFactory MSetResourceLibraryFactory(MResourceLibraryFactory factory);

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

    // Deletes every object of a name-to-object table and frees its buckets.
    static void ClearImageTable(MStringHashMap<MRegistryObject>& table);

    // The library the registry holds (the embedded one, or the file beside the module); null
    // when no resource-library class is installed.
    MRegistryResourceLibrary* GetLibrary();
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
    MStringMap namedTexts;

private:
    std::unique_ptr<MRegistryResourceLibrary> m_library;
    std::unique_ptr<MBuffer> m_rawData;
};
