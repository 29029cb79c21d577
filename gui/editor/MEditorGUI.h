#pragma once

// The GUI for plug-in editors inside a host: one GUI module per process, started by the first
// editor and closed with the last. The window system is X11 when the process has a display
// (the host's editor windows are X11 windows) and headless otherwise (tools, tests); OpenGL
// drawing is installed when the GPU options ("GPU.xml", "Enable") ask for it, every window
// whose context cannot be made painting in software. A software rasterizer (Mesa's llvmpipe,
// softpipe, swrast) leaves every window to the software drawer unless "SoftwareOpenGL" asks
// for OpenGL there too; so does a machine without a graphics device, found before any OpenGL
// library is loaded.

#include "core/text/MString.h"

#include <cstdint>

class MControl;
class MWindowSystem;
class MWindowsModule;
class MXMLItem;

class MEditorGUI
{
public:
    // Starts the module on the first call (throws MException when no window system can be
    // made) and counts a reference; returns the GUI root, the parent of editor windows. The
    // style settings (a product's main colours) count only for the call that starts the GUI.
    static MControl* Acquire(MXMLItem* styleSettings = nullptr);
    // The last release deletes the root and the module.
    static void Release();
    static MWindowsModule* GetModule();
    static MWindowSystem* GetSystem();
    // Whether the next start uses the headless window system whatever DISPLAY says.
    static void ForceHeadless(bool on);
    static int32_t GetReferenceCount();
    // Why the editor paints in software where OpenGL was asked for (empty: it did not).
    static const MString& GetDrawerNote();
    // Whether the device folder ("/dev") holds a graphics device this process may open: a
    // render node ("dri/renderD*") or NVIDIA's control device ("nvidiactl"). Without one,
    // OpenGL can only rasterize on the processor.
    static bool HasGraphicsDevice(const char* deviceFolder);
};
