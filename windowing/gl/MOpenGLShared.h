#pragma once

// The process-wide OpenGL state: one EGL display (the X11 display of the window system, or
// Mesa's surfaceless platform for windows without a desktop), one hidden global context that
// owns all textures (every window context shares its objects), the texture registry and the
// names of destroyed textures waiting for a context to delete them.
//
// Nothing exists until the first window asks for a context; ReleaseOpenGL (called by the
// window manager when it goes) deletes every texture and the global context, so a later
// window builds them anew. The registry and the pending list each have a lock: images, and
// with them their textures, may be destroyed on worker threads.

#include "core/text/MString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class MDrawerOpenGL;
class MOpenGLTexture;
class MNativeWindowSystem;
class MWindowRenderer;

struct MOpenGLShared
{
    void* nativeDisplay = nullptr; // the X Display the EGL display was made for; null: surfaceless
    void* display = nullptr;       // EGLDisplay
    void* config = nullptr;        // EGLConfig chosen once, used by every surface
    void* hiddenSurface = nullptr; // 1 x 1 pbuffer that carries the global context
    void* globalContext = nullptr; // EGLContext
    int32_t maxTextureSize = 2147483647;
    // Textures may have any size; false after a small maximum texture size or a failed upload.
    std::atomic<bool> nonPowerOfTwo{true};

    std::mutex registryLock;
    std::vector<MOpenGLTexture*> registry; // every live texture, in creation order
    std::mutex pendingLock;
    std::vector<uint32_t> pendingDeletions;

    // Set by tests: the step of context creation (1 to 8) that fails as if the system refused.
    int32_t failStep = 0;
};

MOpenGLShared& GetOpenGLShared();

// Deletes the queued texture names in the current context.
void DeletePendingTextures();
// Releases every texture and the process-wide context (the window manager's destructor).
void ReleaseOpenGL();
// Number of textures alive (the registry's count).
int32_t OpenGLTextureCount();

// Installs the OpenGL side for the windows created from now on (each window whose context
// cannot be made paints in software); also makes the window manager release GL at its end.
void MInstallOpenGLRenderer();
// The factory MInstallOpenGLRenderer installs.
MWindowRenderer* MCreateOpenGLRenderer(MNativeWindowSystem& system, uintptr_t window, MString& error);
// GL_RENDERER of the process-wide context (empty before one exists); the current context stays.
MString MOpenGLRendererName();
// Mesa's software rasterizers by their renderer names: llvmpipe, softpipe, swrast.
bool MIsSoftwareRenderer(const MString& rendererName);
// The drawer of a window's OpenGL side (null for null).
MDrawerOpenGL* GetOpenGLDrawer(MWindowRenderer* renderer);
