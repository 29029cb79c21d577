#include "storage/module/MModule.h"

#include "core/containers/MHashMap.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MSmallBlockAllocator.h"
#include "core/system/ProcessorLevel.h"
#include "core/threads/MLock.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/resources/MResourceRegistry.h"
#include "storage/streams/MFileStream.h"

#include <cstdio>
#include <string>

std::atomic<uint8_t> WarningBoxOpen{0};

namespace
{
std::atomic<MModuleFactory> g_factory{nullptr};
std::atomic<void (*)()> g_startServices{nullptr};
std::atomic<void (*)()> g_stopServices{nullptr};

void WriteWarningToStandardError(const MString& text)
{
    const std::string bytes = MPlatformNativePath(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}
std::atomic<MWarningSink> g_warningSink{WriteWarningToStandardError};

// Product name to module; the registry owns its modules. Made after the resource registry,
// so that at process exit the remaining modules are deleted before the registry goes.
struct ModuleTable
{
    MStringHashMap<MModule> modules;
    // The modules' destructors release process-wide tables that worker tasks may be using:
    // the workers stop before the remaining modules go.
    ~ModuleTable() { MResourceRegistry::Get().StopWorkers(); }
};

MStringHashMap<MModule>& ModuleRegistry()
{
    static MResourceRegistry& resources = MResourceRegistry::Get();
    static ModuleTable table;
    (void)resources;
    return table.modules;
}

MCriticalSection& RegistryLock()
{
    return MResourceRegistry::Get().moduleRegistryLock;
}

// The vector library's processor dispatch: the kernels bind their builds from the level.
void InitVectorLibrary()
{
    GetProcessorLevel();
}
} // namespace

MModuleFactory MSetModuleFactory(MModuleFactory factory)
{
    return g_factory.exchange(factory);
}

void MSetModuleServiceHooks(const MModuleServiceHooks& hooks)
{
    g_startServices.store(hooks.start);
    g_stopServices.store(hooks.stop);
}

MWarningSink MSetWarningSink(MWarningSink sink)
{
    return g_warningSink.exchange(sink ? sink : WriteWarningToStandardError);
}

MModule::MModule(const MString& name) : m_name(name), m_console(std::make_unique<MConsoleStream>())
{
    InitVectorLibrary();
    // Sockets need no start-up on Linux.
    m_documentationName = "Doc";
    MResourceRegistry::Get().LoadEmbedded();
    m_creatingThread = MPlatformThreadId();
    MPlatformSetDenormalsZero();
    try
    {
        if (void (*start)() = g_startServices.load())
            start();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("InitVorlibSubSystems");
    }
}

MModule::~MModule()
{
    try
    {
        if (void (*stop)() = g_stopServices.load())
            stop();
        MSmallBlockAllocator::Global().ReleaseFreeLists();
        MTextCodec::ReleaseTables();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MModule::MModule");
    }
}

void MModule::SetName(const MString& name)
{
    m_name = name;
}

void MModule::Initialize()
{
    try
    {
        m_modulePath = MFile::GetAbsolutePath(MPlatformLibraryPath());
        if (m_dataFolderName.IsEmpty())
            m_dataFolderName = MFile::GetFileNameWithoutExtension(m_modulePath);
        MResourceLibrary& library = MResourceRegistry::Get().GetLibrary();
        if (library.IsEmpty())
        {
            const MString file = MFile::ChangeExtension(m_modulePath, "mrf");
            if (MFile::Exists(file))
                library.LoadFile(file);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MModule::Initialize");
    }
}

MModule* MModule::AcquireLocked(const MString& name)
{
    MLockGuard guard(RegistryLock());
    MStringHashMap<MModule>& modules = ModuleRegistry();
    if (MModule* found = modules.Find(name))
        return found;
    if (modules.GetCount() == 0)
        InitVectorLibrary();
    MModuleFactory factory = g_factory.load();
    MModule* module = factory ? factory(MString(name)) : new MModule(name);
    module->m_registryKey = name;
    modules.Insert(name, module);
    module->Initialize();
    return module;
}

void MModule::Acquire(MString name)
{
    AcquireLocked(name);
}

MModule* MModule::AcquireReference(const MString& name)
{
    MLockGuard guard(RegistryLock());
    MModule* module = AcquireLocked(name);
    AddRef(module);
    return module;
}

MModule* MModule::Find(MString name)
{
    MLockGuard guard(RegistryLock());
    return ModuleRegistry().Find(name);
}

int32_t MModule::GetModuleCount()
{
    MLockGuard guard(RegistryLock());
    return ModuleRegistry().GetCount();
}

void MModule::AddRef(MModule* module)
{
    module->m_refCount.fetch_add(1);
}

void MModuleDecRef(MModule* module)
{
    try
    {
        // Deciding and removing under one lock: an acquisition on another thread either finds
        // the module before the count drops (and holds a reference) or after it is gone.
        MLockGuard guard(RegistryLock());
        if (module->m_refCount.fetch_sub(1) - 1 > 0)
            return;
        const MString name = module->m_registryKey;
        MStringHashMap<MModule>& modules = ModuleRegistry();
        const bool registered = modules.Find(name) == module;
        // The last module's destructor releases process-wide tables that worker tasks may be
        // using: the workers stop first.
        if (modules.GetCount() - (registered ? 1 : 0) <= 0)
            MResourceRegistry::Get().StopWorkers();
        if (registered)
            modules.Remove(name, false);
        else
            delete module;
        if (modules.GetCount() <= 0)
            MResourceRegistry::Get().Unload();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MModuleDecRef");
    }
}

void MModule::ShowWarning(const MString& text)
{
    WarningBoxOpen.store(1);
    try
    {
        g_warningSink.load()(text);
    }
    catch (...)
    {
        WarningBoxOpen.store(0);
        throw;
    }
    WarningBoxOpen.store(0);
}

void ShowWarningMessage(const MString& text)
{
    MModule::ShowWarning(text);
}
