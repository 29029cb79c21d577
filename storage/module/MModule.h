#pragma once

// The per-product module object that every plug-in instance of one product shares: the
// product's name, the library's path and the product's data folder. Its construction and
// destruction start and stop the process-wide services; a process-wide registry maps product
// names to modules. The first instance creates the module, the last reference destroys it, and
// when no module is left the resource registry is unloaded.

#include "core/events/MEvent.h"
#include "core/text/MString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MConsoleStream;

// An event target, so that its member functions can handle events and it is disconnected
// from every event when destroyed.
class MModule : public MEventTarget
{
public:
    explicit MModule(const MString& name);
    virtual ~MModule();
    MModule(const MModule&) = delete;
    MModule& operator=(const MModule&) = delete;

    virtual void SetName(const MString& name);
    // Start-up after registration; an override calls MModule::Initialize at its end. Never throws.
    virtual void Initialize();
    // Kind of module; 0 for every module class of this system.
    virtual int32_t GetModuleKind() const { return 0; }

    // Makes sure the module of the name exists (creating it on first use); takes no reference.
    static void Acquire(MString name);
    static MModule* AcquireLocked(const MString& name);
    // Finds or creates the module and takes a reference, both under the registry lock, so that
    // no release on another thread can remove it in between. Give it back with MModuleDecRef.
    static MModule* AcquireReference(const MString& name);
    // The registered module of the name, or null.
    static MModule* Find(MString name);
    static void AddRef(MModule* module);
    // Shows a failure to the user (see MSetWarningSink).
    static void ShowWarning(const MString& text);

    // Entries 0 to 21 of the system folder table (MSystemFolders.h); entry 21 is created on
    // every request. Other entries throw "Index out of range.".
    static MString GetSystemPath(int32_t entry);

    // Data folders below the global and the user data root (see MModuleDataPaths.cpp).
    static MString GetDataPath_Global(const MString& subPath);
    static MString GetDataPath_User(const MString& subPath, bool fallBackToGlobal);
    static MString GetDataPath_File_User(const MModule* module, const MString& fileName, bool copyDefault);
    static MString GetDataPath_File_User(const MString& fileName, bool copyDefault);
    static MString GetDataPath_File_Global(const MModule* module, const MString& fileName);
    static MString GetDataPath_File_Global(const MString& fileName);

    int32_t GetRefCount() const { return m_refCount.load(); }
    const MString& GetName() const { return m_name; }
    const MString& GetModulePath() const { return m_modulePath; }
    const MString& GetDataFolderName() const { return m_dataFolderName; }
    void SetDataFolderName(const MString& name) { m_dataFolderName = name; }
    uint64_t GetCreatingThread() const { return m_creatingThread; }
    // Standard input and output as a stream; the module never opens or closes them.
    MConsoleStream& GetConsole() { return *m_console; }
    const MString& GetDocumentationName() const { return m_documentationName; }
    void SetDocumentationName(const MString& name) { m_documentationName = name; }

    // The number of registered modules.
    static int32_t GetModuleCount();

private:
    friend void MModuleDecRef(MModule* module);

    std::atomic<int32_t> m_refCount{0};
    MString m_name;
    // The name it is registered under (SetName may change m_name later).
    MString m_registryKey;
    MString m_modulePath;
    MString m_dataFolderName;
    uint64_t m_creatingThread = 0;
    std::unique_ptr<MConsoleStream> m_console;
    MString m_documentationName;
};

// Gives a reference back; the last one removes and deletes the module, and the resource
// registry is unloaded when no module is left. Never throws.
void MModuleDecRef(MModule* module);
void ShowWarningMessage(const MString& text);

// The product's module factory (CreateCustomPluginModule): returns a new module with
// reference count 0. Without one installed, plain MModule objects are made.
using MModuleFactory = MModule* (*)(const MString& name);
MModuleFactory MSetModuleFactory(MModuleFactory factory);

// Process-wide services that other subsystems start with the first module and stop with the
// last (the font library); either function may be null.
struct MModuleServiceHooks
{
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
};
void MSetModuleServiceHooks(const MModuleServiceHooks& hooks);

// Where warnings go until the window system can show a message box. The default writes the
// text to standard error and returns at once (a host scanning plug-ins has no display).
using MWarningSink = void (*)(const MString& text);
MWarningSink MSetWarningSink(MWarningSink sink);
// 1 while a warning is being shown; the GUI timer step does nothing meanwhile.
extern std::atomic<uint8_t> WarningBoxOpen;
