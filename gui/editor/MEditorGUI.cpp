#include "gui/editor/MEditorGUI.h"

#include "gui/editor/MEditorServices.h"
#include "gui/editor/MGUIInstall.h"
#include "gui/editor/dialogs/MHelpWindow.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MWindowRecord.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr const char* kProductName = "Thrumwell";

struct EditorGUIState
{
    std::unique_ptr<MWindowsModule> module;
    std::unique_ptr<MControl> root;
    // The root services before the GUI started (a test's), back when it stops.
    MGUIServices* previousServices = nullptr;
    int32_t references = 0;
    bool forceHeadless = false;
};

EditorGUIState& State()
{
    static EditorGUIState state;
    return state;
}

// Set once a window found a software rasterizer: every later window paints in software too.
std::atomic<bool> g_softwareRasterizer{false};
MString& DrawerNote()
{
    static MString note;
    return note;
}

// Mesa's software rasterizers draw the editor on the processor anyway, with a thread per core
// and their own copies of every texture: the software drawer does the same work cheaper. A
// window declined here gets no error, so nothing warns and the option stays as it is.
MWindowRenderer* CreateEditorRenderer(MNativeWindowSystem& system, MNativeHandle window, MString& error)
{
    if (MGUIOptions::softwareOpenGL.load())
        return MCreateOpenGLRenderer(system, window, error);
    if (g_softwareRasterizer.load())
        return nullptr;
    // Without a graphics device the driver would only find its software rasterizer, after
    // loading itself and its shader compiler: most of an editor's opening time and memory.
    if (!MEditorGUI::HasGraphicsDevice("/dev"))
    {
        g_softwareRasterizer = true;
        DrawerNote() = MString("Software drawer: no graphics device for OpenGL");
        return nullptr;
    }
    std::unique_ptr<MWindowRenderer> renderer(MCreateOpenGLRenderer(system, window, error));
    if (!renderer)
        return nullptr;
    const MString name = MOpenGLRendererName();
    if (!MIsSoftwareRenderer(name))
        return renderer.release();
    renderer.reset();
    // Nothing else holds a context yet (this is the first window that asked): the process-wide
    // context and its rasterizer threads go too.
    ReleaseOpenGL();
    g_softwareRasterizer = true;
    MString note("Software drawer: the OpenGL renderer is a software rasterizer (");
    note.Append(name);
    note.Append(")");
    DrawerNote() = note;
    return nullptr;
}

MWindowSystem* MakeSystem(bool headless)
{
    const char* display = std::getenv("DISPLAY");
    if (headless || !display || !*display)
        return new MWindowSystemHeadless();
    return new MWindowSystemX11();
}
} // namespace

MControl* MEditorGUI::Acquire(MXMLItem* styleSettings)
{
    EditorGUIState& s = State();
    if (s.references == 0)
    {
        MInstallGUI();
        auto module = std::make_unique<MHelpModule>(MString::FromCString(kProductName));
        // The product's folder below the data roots: its settings, screenshots and manual.
        module->SetDataFolderName(MString::FromCString(kProductName));
        // A window manager made before us (a test's) keeps its window system.
        MWindows* manager = MWindows::Instance.load();
        MWindowSystem* system = manager && manager->windowSystem ? nullptr : MakeSystem(s.forceHeadless);
        if (MGUIOptions::enable.load() != 0 && !s.forceHeadless)
        {
            MInstallOpenGLRenderer();
            MSetWindowRendererFactory(&CreateEditorRenderer);
        }
        module->InitGUISubsystem(styleSettings, nullptr, system);
        s.root = MControl::CreateRoot(module.get());
        s.module = std::move(module);
        s.previousServices = MControl::GetRootServices();
        MControl::SetRootServices(&MEditorServices::Get());
    }
    ++s.references;
    return s.root.get();
}

void MEditorGUI::Release()
{
    EditorGUIState& s = State();
    if (s.references == 0 || --s.references > 0)
        return;
    s.root.reset();
    MEventQueue::Global().ExecutePendingEvents();
    s.module.reset();
    MControl::SetRootServices(s.previousServices);
}

MWindowsModule* MEditorGUI::GetModule()
{
    return State().module.get();
}

MWindowSystem* MEditorGUI::GetSystem()
{
    MWindows* manager = MWindows::Instance.load();
    return manager ? manager->windowSystem : nullptr;
}

void MEditorGUI::ForceHeadless(bool on)
{
    State().forceHeadless = on;
}

bool MEditorGUI::HasGraphicsDevice(const char* deviceFolder)
{
    const std::string folder(deviceFolder);
    const auto usable = [](const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; };
    if (usable(folder + "/nvidiactl"))
        return true;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/dri", failed))
        if (entry.path().filename().string().rfind("renderD", 0) == 0 && usable(entry.path().string()))
            return true;
    return false;
}

const MString& MEditorGUI::GetDrawerNote()
{
    return DrawerNote();
}

int32_t MEditorGUI::GetReferenceCount()
{
    return State().references;
}
