#include "windowing/gl/MOpenGLShared.h"

#include "core/errors/MException.h"
#include "core/text/MString.h"
#include "graphics/images/MImage.h"
#include "windowing/gl/MDrawerOpenGL.h"
#include "windowing/gl/MOpenGLCalls.h"
#include "windowing/gl/MOpenGLTexture.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MNativeWindowSystem.h"
#include "windowing/system/MWindowRecord.h"

#include <algorithm>
#include <cstdio>
#include <thread>

MOpenGLShared& GetOpenGLShared()
{
    static MOpenGLShared shared;
    return shared;
}

void SetOpenGLBlendMode(int32_t mode)
{
    switch (MBlendMode(mode))
    {
    case MBlendMode::Modulate:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    case MBlendMode::Copy:
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
    case MBlendMode::Invert:
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        break;
    case MBlendMode::Add:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case MBlendMode::Subtract:
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        break;
    default:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

void DrainGLErrors()
{
    // Bounded: a lost context may report an error on every call.
    for (int32_t i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

MString GLErrorText(GLenum error)
{
    const char* text = "unknown error";
    switch (error)
    {
    case GL_INVALID_ENUM:
        text = "invalid enumerant";
        break;
    case GL_INVALID_VALUE:
        text = "invalid value";
        break;
    case GL_INVALID_OPERATION:
        text = "invalid operation";
        break;
    case GL_STACK_OVERFLOW:
        text = "stack overflow";
        break;
    case GL_STACK_UNDERFLOW:
        text = "stack underflow";
        break;
    case GL_OUT_OF_MEMORY:
        text = "out of memory";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        text = "invalid framebuffer operation";
        break;
    default:
        break;
    }
    return MString::FromCString(text);
}

void DeletePendingTextures()
{
    MOpenGLShared& shared = GetOpenGLShared();
    std::lock_guard<std::mutex> lock(shared.pendingLock);
    if (!shared.pendingDeletions.empty())
    {
        glDeleteTextures(GLsizei(shared.pendingDeletions.size()), shared.pendingDeletions.data());
        shared.pendingDeletions.clear();
    }
}

int32_t OpenGLTextureCount()
{
    MOpenGLShared& shared = GetOpenGLShared();
    std::lock_guard<std::mutex> lock(shared.registryLock);
    return int32_t(shared.registry.size());
}

void ReleaseOpenGL()
{
    MOpenGLShared& shared = GetOpenGLShared();
    const EGLDisplay display = shared.display;
    if (shared.globalContext)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Every texture, newest first. A texture whose image is being destroyed on another thread
    // is left to that thread (its image already took it out of the slot); we wait for it to
    // leave the registry.
    for (;;)
    {
        MImageAttachment* victim = nullptr;
        {
            std::lock_guard<std::mutex> lock(shared.registryLock);
            // The newest texture that is not cut out of another one (those go with their parent).
            auto it = std::find_if(shared.registry.rbegin(), shared.registry.rend(),
                                   [](MOpenGLTexture* t) { return !t->subTexture; });
            if (it == shared.registry.rend())
            {
                shared.registry.clear();
                break;
            }
            MImage* owner = (*it)->GetOwner();
            victim = owner ? owner->TakeTexture() : *it;
        }
        if (victim)
            delete victim;
        else
            std::this_thread::yield();
    }
    if (shared.globalContext)
    {
        eglMakeCurrent(display, shared.hiddenSurface, shared.hiddenSurface, shared.globalContext);
        DeletePendingTextures();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, shared.globalContext);
        shared.globalContext = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(shared.pendingLock);
        shared.pendingDeletions.clear();
    }
    if (shared.hiddenSurface)
    {
        eglDestroySurface(display, shared.hiddenSurface);
        shared.hiddenSurface = nullptr;
    }
    if (display)
    {
        eglTerminate(display);
        shared.display = nullptr;
        shared.nativeDisplay = nullptr;
        shared.config = nullptr;
    }
    shared.maxTextureSize = 2147483647;
    shared.nonPowerOfTwo = true;
}

// ---- the window renderer over the drawer ----

namespace
{
class MOpenGLWindowRenderer : public MWindowRenderer
{
public:
    MOpenGLWindowRenderer(MNativeWindowSystem& system, uintptr_t window) : m_system(system), m_window(window) {}
    void BeginFrame(int32_t width, int32_t height, double scaleX, double scaleY) override
    {
        drawer.BeginFrame(width, height, scaleX, scaleY);
    }
    void EndFrame() override
    {
        drawer.EndFrame();
        // A window without a surface of its own (headless) shows the frame as a bitmap.
        if (drawer.m_pbufferSurface)
        {
            if (drawer.GetScreenShot(m_shown))
                m_system.PresentBitmap(m_window, m_shown);
            return;
        }
        // The first swap at a new window size may still show the old size (the surface takes
        // the new size at that swap): one more frame shows all of it. A popup made small and
        // sized before it is shown stayed unpainted until something repainted it.
        const MSize frame{drawer.GetWidth(), drawer.GetHeight()};
        if (frame.width != m_presented.width || frame.height != m_presented.height)
        {
            m_presented = frame;
            if (MControlBase* win = m_system.FindControl(m_window))
                m_system.InvalidateWindowRect(win, nullptr);
        }
    }
    MDrawer* GetDrawer() override { return &drawer; }
    bool GetScreenShot(MBitmap& out) override { return drawer.GetScreenShot(out); }

    MDrawerOpenGL drawer;

private:
    MNativeWindowSystem& m_system;
    uintptr_t m_window;
    MBitmap m_shown;
    MSize m_presented;
};
} // namespace

MWindowRenderer* MCreateOpenGLRenderer(MNativeWindowSystem& system, uintptr_t window, MString& error)
{
    auto renderer = std::make_unique<MOpenGLWindowRenderer>(system, window);
    MDrawerOpenGL& drawer = renderer->drawer;
    // A window whose set-up fails half-way gives its partial context back and paints in
    // software.
    if (!drawer.CreateContext(system.GetNativeDisplay(), window) || !drawer.InitWindow(system.FindControl(window)))
    {
        error = drawer.m_lastError;
        drawer.ReleaseContext();
        return nullptr;
    }
    return renderer.release();
}

MString MOpenGLRendererName()
{
    MOpenGLShared& shared = GetOpenGLShared();
    if (!shared.display || !shared.globalContext)
        return MString();
    const EGLContext context = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    MString name;
    if (eglMakeCurrent(shared.display, shared.hiddenSurface, shared.hiddenSurface, shared.globalContext))
        if (const GLubyte* text = glGetString(GL_RENDERER))
            name = MString::FromCString(reinterpret_cast<const char*>(text));
    if (context != EGL_NO_CONTEXT)
        eglMakeCurrent(shared.display, draw, read, context);
    else
        eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return name;
}

bool MIsSoftwareRenderer(const MString& rendererName)
{
    for (const char* software : {"llvmpipe", "softpipe", "swrast"})
        if (rendererName.FindNoCase(MString::FromCString(software), 0) >= 0)
            return true;
    return false;
}

MDrawerOpenGL* GetOpenGLDrawer(MWindowRenderer* renderer)
{
    return renderer ? &static_cast<MOpenGLWindowRenderer*>(renderer)->drawer : nullptr;
}

void MInstallOpenGLRenderer()
{
    MSetWindowRendererFactory(&MCreateOpenGLRenderer);
    MWindows::releaseOpenGL = &ReleaseOpenGL;
}
