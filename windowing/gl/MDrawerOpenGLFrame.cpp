// Contexts, surfaces, framebuffers and frames of the OpenGL drawer.

#include "windowing/gl/MDrawerOpenGL.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MBitmap.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/gl/MOpenGLCalls.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/styles/MStyleBase.h"

#include <cmath>
#include <cstdlib>
#include <new>

// ---- scratch arrays ----

template <typename T> T* MGLScratch<T>::Grow(int32_t n)
{
    // n is a count, not an index. When n fits the capacity nothing moves; otherwise the array is
    // reallocated, and pointers taken earlier from Data or Grow become invalid. With n = 0 on a
    // fresh array nothing is allocated and the result is null.
    if (n > m_capacity)
    {
        // Doubling from 1 gives the smallest power of two that holds n: n = 100 gives 128, n = 128
        // stays 128.
        int32_t capacity = 1;
        while (capacity < n)
            capacity *= 2;
        // aligned_alloc wants a size that is a multiple of the alignment, so small arrays are
        // padded: 3 uint32_t give capacity 4, 16 bytes, rounded up to 32.
        const size_t bytes = (size_t(capacity) * sizeof(T) + 31) / 32 * 32;
        T* data = static_cast<T*>(std::aligned_alloc(32, bytes));
        if (!data)
            throw std::bad_alloc();
        // Only the first m_count entries are copied; the rest of the new block is uninitialised.
        // Elements are assigned into raw memory without constructors, so T must be a plain value
        // type. The old block is freed only after the copy, and a failed allocation leaves the
        // array as it was.
        for (int32_t i = 0; i < m_count; ++i)
            data[i] = m_data[i];
        std::free(m_data);
        m_data = data;
        m_capacity = capacity;
    }
    // The count never shrinks here, so a later, smaller request does not cut off entries that a
    // future growth has to copy. New entries hold no defined value until the caller writes them.
    if (m_count < n)
        m_count = n;
    return m_data;
}

// Leaves the array in its freshly constructed state, so it can be called repeatedly and Grow may
// follow.
template <typename T> void MGLScratch<T>::Free()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_count = 0;
}

// The member bodies live in this source file, so other sources link only against the element types
// instantiated here. A scratch array of a new type needs its own line.
template class MGLScratch<double>;
template class MGLScratch<MPointF>;
template class MGLScratch<MGLVertex>;
template class MGLScratch<uint32_t>;

// ---- object ----

MDrawerOpenGL::MDrawerOpenGL() = default;

// An exception leaving a destructor would end the process, so whatever ReleaseContext throws is
// swallowed.
MDrawerOpenGL::~MDrawerOpenGL()
{
    try
    {
        ReleaseContext();
    }
    catch (...)
    {}
}

namespace
{
// The texts of the steps of context creation; the EGL error follows each.
const char* const kStepTexts[] = {
    "",
    "Error opening OpenGL library. ",
    "Error creating global device context. ",
    "Error retrieving OpenGL pixel format. ",
    "Error initializing global device context. ",
    "Error creating global OpenGL context. ",
    "Error initializing OpenGL pixel format. ",
    "Error creating OpenGL context. ",
    "Error joining OpenGL context to global. ",
};

// step indexes kStepTexts, and the numbers do not follow the order of execution: CreateGlobal runs
// step 3 before step 2. eglGetError returns and resets the calling thread's last EGL error, so no
// other EGL call may come between the failure and this function.
[[noreturn]] void Raise(int32_t step)
{
    char code[32];
    std::snprintf(code, sizeof code, "EGL error 0x%04X", unsigned(eglGetError()));
    MString text = MString::FromCString(kStepTexts[step]);
    text.Append(MString::FromCString(code));
    throw MException(MString(), text);
}

// Fails a step as the system would when a test asks for it.
bool Refused(int32_t step)
{
    return GetOpenGLShared().failStep == step;
}

// Makes the process-wide display, config, hidden surface and global context.
void CreateGlobal(void* nativeDisplay)
{
    // Each object is stored in the shared state as soon as it exists. After a failure, the next
    // call skips what was already made and resumes at the failed step.
    MOpenGLShared& shared = GetOpenGLShared();
    if (shared.display && shared.nativeDisplay != nativeDisplay)
        Raise(1); // one desktop per process: a second window system needs the first released
    if (!shared.display)
    {
        // With a native display this is an X11 connection; without one, Mesa's surfaceless
        // platform allows drawing off screen with no desktop at all.
        EGLDisplay display =
            Refused(1) ? EGL_NO_DISPLAY
            : nativeDisplay
                ? eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, nativeDisplay, nullptr)
                : eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
            Raise(1);
        shared.display = display;
        shared.nativeDisplay = nativeDisplay;
    }
    // The global context is made last, so its presence means display, config and hidden surface
    // exist too.
    if (shared.globalContext)
        return;
    if (!shared.config)
    {
        // 24 colour bits, 16 depth bits, no alpha: the pixel format every window shares.
        const EGLint attributes[] = {
            EGL_SURFACE_TYPE,
            EGLint(nativeDisplay ? EGL_WINDOW_BIT | EGL_PBUFFER_BIT : EGL_PBUFFER_BIT),
            EGL_RENDERABLE_TYPE,
            EGL_OPENGL_BIT,
            EGL_RED_SIZE,
            8,
            EGL_GREEN_SIZE,
            8,
            EGL_BLUE_SIZE,
            8,
            EGL_DEPTH_SIZE,
            16,
            EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig also succeeds when no config matches, so the count has to be checked as
        // well.
        if (Refused(3) || !eglChooseConfig(shared.display, attributes, &config, 1, &count) || count < 1)
            Raise(3);
        shared.config = config;
    }
    if (!shared.hiddenSurface)
    {
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface =
            Refused(2) ? EGL_NO_SURFACE : eglCreatePbufferSurface(shared.display, shared.config, size);
        if (surface == EGL_NO_SURFACE)
            Raise(2);
        shared.hiddenSurface = surface;
    }
    // eglCreateContext makes a context for the API bound to the calling thread, which is OpenGL ES
    // until this call changes it.
    if (Refused(4) || !eglBindAPI(EGL_OPENGL_API))
        Raise(4);
    EGLContext context = Refused(5)
                             ? EGL_NO_CONTEXT
                             : eglCreateContext(shared.display, shared.config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        Raise(5);
    shared.globalContext = context;
}
} // namespace

bool MDrawerOpenGL::CreateContext(void* nativeDisplay, uintptr_t nativeWindow)
{
    m_lastError = MString();
    try
    {
        CreateGlobal(nativeDisplay);
        MOpenGLShared& shared = GetOpenGLShared();
        m_display = shared.display;
        m_nativeWindow = nativeWindow;
        // The window's surface: its own on a desktop, else a pbuffer of the frame's size.
        m_pbufferSurface = nativeDisplay == nullptr;
        // The size is a placeholder; BeginFrame replaces the pbuffer once the frame's pixel size
        // is known.
        if (m_pbufferSurface)
            EnsureSurfaceSize(16, 16);
        else
        {
            // For X11 the platform call takes a pointer to the window id, which Xlib defines as
            // unsigned long, hence the local copy whose address is passed.
            unsigned long xid = nativeWindow;
            m_surface = Refused(6)
                            ? EGL_NO_SURFACE
                            : eglCreatePlatformWindowSurfaceEXT(shared.display, shared.config, &xid, nullptr);
        }
        // The second test lets a requested failure reach the pbuffer case too, as that branch does
        // not ask Refused itself. A surface already made stays in m_surface for ReleaseContext.
        if (m_surface == EGL_NO_SURFACE || Refused(6))
            Raise(6);
        // Bound again because CreateGlobal returns early, before its own eglBindAPI, once the
        // global context exists, and the binding is per thread.
        eglBindAPI(EGL_OPENGL_API);
        // Sharing with the global context puts textures in one name space for all windows.
        // Framebuffer objects are not shared and belong to this context alone.
        m_context = Refused(7)
                        ? EGL_NO_CONTEXT
                        : eglCreateContext(shared.display, shared.config, shared.globalContext, nullptr);
        if (m_context == EGL_NO_CONTEXT)
            Raise(7);
        // A trial run: it shows that surface and context work together before success is reported,
        // and the next call drops the context again.
        if (Refused(8) || !eglMakeCurrent(shared.display, m_surface, m_surface, m_context))
            Raise(8);
        eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return true;
    }
    catch (const MException& e)
    {
        m_lastError = e.GetMessage();
    }
    catch (...)
    {
        m_lastError = MString("Out of memory.");
    }
    return false;
}

void MDrawerOpenGL::EnsureSurfaceSize(int32_t width, int32_t height)
{
    // Only pbuffers are resized here; a window surface takes its size from the native window. An
    // unchanged size costs nothing.
    if (!m_pbufferSurface || (m_surface && width == m_surfaceWidth && height == m_surfaceHeight))
        return;
    MOpenGLShared& shared = GetOpenGLShared();
    if (m_surface)
    {
        // EGL puts off destroying a surface that is still current, so it is unbound first.
        if (eglGetCurrentSurface(EGL_DRAW) == m_surface)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(m_display, m_surface);
        m_surface = nullptr;
    }
    // The pbuffer is at least 1 by 1, but the requested size is what gets remembered. A frame of
    // width 0 therefore matches itself next time and does not recreate the surface.
    const EGLint size[] = {EGL_WIDTH, std::max(width, 1), EGL_HEIGHT, std::max(height, 1), EGL_NONE};
    m_surface = eglCreatePbufferSurface(shared.display, shared.config, size);
    m_surfaceWidth = width;
    m_surfaceHeight = height;
}

void MDrawerOpenGL::MakeCurrent()
{
    eglMakeCurrent(m_display, m_surface, m_surface, m_context);
}

bool MDrawerOpenGL::InitWindow(MControlBase* window)
{
    MOpenGLShared& shared = GetOpenGLShared();
    m_window = window;
    if (!m_context)
        return false;
    MakeCurrent();
    DeletePendingTextures();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    shared.maxTextureSize = maxSize;
    if (maxSize <= 2048)
        shared.nonPowerOfTwo = false;
    // Assumes a full repaint until a framebuffer that keeps the content between frames is in
    // place.
    if (window)
        window->Set(MControlBase::WholeRepaint, true);
    if (epoxy_gl_version() < 11)
        shared.nonPowerOfTwo = true;
    else if (maxSize > 4096 && epoxy_has_gl_extension("GL_ARB_framebuffer_object") &&
             MGUIOptions::enable.load() != 2)
    {
        // Reached only when textures may exceed 4096, the extension is present and the option is
        // not 2; otherwise the window draws straight into its surface. Old errors are drained so
        // that the glGetError below speaks for glGenFramebuffers alone.
        DrainGLErrors();
        glGenFramebuffers(1, &m_framebuffer);
        if (glGetError() != GL_NO_ERROR)
            m_framebuffer = 0;
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            glGenTextures(1, &m_framebufferTexture);
            if (glGetError() != GL_NO_ERROR)
            {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &m_framebuffer);
                m_framebuffer = m_framebufferTexture = 0;
            }
            else
            {
                // On failure this call deletes both objects and zeroes m_framebuffer, which is why
                // the handle is tested again below.
                const int32_t result = PrepareFramebuffer();
                if (window)
                    window->Set(MControlBase::WholeRepaint, result == 0);
            }
        }
    }
    if (m_framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool current = eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return current;
}

int32_t MDrawerOpenGL::PrepareFramebuffer()
{
    // On results 1 and 2 the framebuffer stays bound for the drawing that follows; on 0 the
    // surface is the target.
    if (!m_framebuffer)
        return 0;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    int32_t width = m_logicalWidth, height = m_logicalHeight;
    if (!GetOpenGLShared().nonPowerOfTwo)
    {
        // Rounds up to a power of two, at least 64: 800 becomes 1024, 40 becomes 64. The frame
        // then fills only part of the texture, and EndFrame scales its texture coordinates to
        // match.
        const auto up = [](int32_t v) {
            int32_t p = 1;
            while (p < v)
                p *= 2;
            return std::max(p, 64);
        };
        width = up(width);
        height = up(height);
    }
    if (width == m_framebufferWidth && height == m_framebufferHeight)
        return 1;
    m_framebufferWidth = width;
    m_framebufferHeight = height;
    glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
    // Allocates storage without data. The content is undefined, so result 2 makes BeginFrame ask
    // for a whole repaint.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, std::max(width, 1), std::max(height, 1), 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_framebufferTexture, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return 2;
    // Given up for good: the window draws straight into its surface from now on.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_framebufferTexture);
    m_framebuffer = m_framebufferTexture = 0;
    m_framebufferWidth = m_framebufferHeight = 0;
    return 0;
}

void MDrawerOpenGL::BeginFrame(int32_t width, int32_t height, double scaleX, double scaleY)
{
    m_logicalWidth = width;
    m_logicalHeight = height;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    // The tolerance keeps rounding noise in a factor of 1 from counting as scaling, which would
    // switch EndFrame to linear filtering.
    m_scaled = std::fabs(scaleX - 1.0) >= 1e-10 || std::fabs(scaleY - 1.0) >= 1e-10;
    // rint takes halves to the even neighbour in the default rounding mode: 10 logical pixels at
    // 1.25 are 12.5 and become 12.
    m_pixelWidth = int32_t(std::rint(width * scaleX));
    m_pixelHeight = int32_t(std::rint(height * scaleY));
    // Must come before MakeCurrent, since it may replace the pbuffer that is then made current.
    EnsureSurfaceSize(m_pixelWidth, m_pixelHeight);
    MakeCurrent();
    DeletePendingTextures();
    const int32_t result = PrepareFramebuffer();
    // Only result 1 means that the last frame's pixels are still there to be painted over in part.
    if (m_window)
        m_window->Set(MControlBase::WholeRepaint, result != 1);
    // The clip is inclusive and in logical pixels: 800 by 600 gives 0, 0, 799, 599. The scissor
    // below is set to the same area directly, so it is not marked dirty.
    m_clip = MRect{0, 0, width - 1, height - 1};
    m_scissorDirty = false;
    // The framebuffer is drawn at logical size and scaled by the copy in EndFrame. Without it, the
    // viewport itself stretches logical coordinates to the pixel size.
    const int32_t targetWidth = m_framebuffer ? width : m_pixelWidth;
    const int32_t targetHeight = m_framebuffer ? height : m_pixelHeight;
    glViewport(0, 0, targetWidth, targetHeight);
    glScissor(0, 0, std::max(targetWidth, 0), std::max(targetHeight, 0));
    // A kept framebuffer must not be cleared, as a partial repaint relies on its old content. The
    // surface has undefined content after a swap.
    if (!m_framebuffer)
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards. The half-pixel shift below then moves
    // integer coordinates from pixel edges to pixel centres.
    glOrtho(0.0, width, height, 0.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    m_scissorDirty = false;
}

void MDrawerOpenGL::EndFrame()
{
    if (!m_context)
        return;
    if (m_pathCount)
        LineToF(); // a path left open by its caller would swallow the copy below
    if (m_framebuffer)
    {
        // The framebuffer's texture is about to be sampled, so it must no longer be the drawing
        // target.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, m_pixelWidth, m_pixelHeight);
        m_clip = MRect{0, 0, m_pixelWidth - 1, m_pixelHeight - 1};
        m_scissorDirty = false;
        glScissor(0, 0, std::max(m_pixelWidth, 0), std::max(m_pixelHeight, 0));
        glMatrixMode(GL_MODELVIEW);
        // Drops the half-pixel shift: the quad's corners lie on pixel edges, and 0 to the logical
        // width covers the whole viewport under the projection left from BeginFrame.
        glLoadIdentity();
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        // The texture environment multiplies by the current colour, so white copies the pixels
        // unchanged.
        glColor4ub(255, 255, 255, 255);
        glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
        // Nearest copies one to one when unscaled. A filter must be set in any case, because GL's
        // default minifying filter wants mipmaps and this texture has only level 0.
        const GLint filter = m_scaled ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // The used share of the texture: 800 of 1024 gives u = 0.78125. GL stores rows bottom up,
        // so v belongs to the top edge of the window and 0 to the bottom.
        const double u = double(m_logicalWidth) / m_framebufferWidth;
        const double v = double(m_logicalHeight) / m_framebufferHeight;
        glBegin(GL_QUADS);
        glTexCoord2d(0.0, v);
        glVertex2i(0, 0);
        glTexCoord2d(u, v);
        glVertex2i(m_logicalWidth, 0);
        glTexCoord2d(u, 0.0);
        glVertex2i(m_logicalWidth, m_logicalHeight);
        glTexCoord2d(0.0, 0.0);
        glVertex2i(0, m_logicalHeight);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The veil over an inactive window that takes keys, and over a window that waits for a
    // dialog it owns.
    if (m_window &&
        ((!m_window->Has(MControlBase::Activated) &&
          (!m_window->Has(MControlBase::Embedded) || MGUIOptions::enablePluginKeyboardInput.load())) ||
         m_window->HasShownOwnedDialog()))
    {
        // The copy above turned both off, and the shade needs blending. With a framebuffer the
        // veil goes onto the surface only, so the kept frame is not darkened again at each
        // repaint.
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        if (MStyleBase* style = m_window->GetStyle())
        {
            const MColor shade = style->GetScaledInstance(m_window)->GetShadeColor();
            if (shade.a != 0)
                FillRectangle(MRect{0, 0, m_pixelWidth - 1, m_pixelHeight - 1}, shade,
                              int32_t(MBlendMode::AlphaBlend));
        }
    }
    glFlush();
    eglSwapBuffers(m_display, m_surface);
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool MDrawerOpenGL::GetScreenShot(MBitmap& target, bool shown)
{
    try
    {
        if (!m_context)
            return false;
        // Sized before the empty check, so an empty window yields an empty bitmap and counts as
        // success.
        target.SetSize(MSize{m_pixelWidth, m_pixelHeight});
        if (m_pixelWidth <= 0 || m_pixelHeight <= 0)
            return true;
        MakeCurrent();
        DeletePendingTextures();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The framebuffer image is the frame whatever the surface kept after its swap; the
        // surface (single-buffered off screen) holds what was shown, veil included.
        if (m_framebuffer && !m_scaled && !shown)
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        // With scaling the surface is read even if a framebuffer exists, since the framebuffer has
        // the logical size and the bitmap the pixel size.
        glReadPixels(0, 0, m_pixelWidth, m_pixelHeight, GL_BGRA, GL_UNSIGNED_BYTE, target.GetPixels());
        if (m_framebuffer)
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        target.SetAlpha(255);
        // glReadPixels delivers the bottom row first.
        target.FlipVertical();
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MDrawerOpenGL::GetScreenShot");
    }
    return false;
}

void MDrawerOpenGL::ReleaseContext()
{
    // GetWidth and GetHeight report 0 from here on. Every handle is cleared once released, so a
    // second call, such as the destructor's, finds nothing left to destroy.
    m_pixelWidth = m_pixelHeight = 0;
    m_pathCount = 0;
    if (m_context && (m_framebuffer || m_framebufferTexture))
    {
        // The framebuffer goes with this context; its texture lives in the shared space.
        MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer)
            glDeleteFramebuffers(1, &m_framebuffer);
        if (m_framebufferTexture)
            glDeleteTextures(1, &m_framebufferTexture);
    }
    m_framebuffer = m_framebufferTexture = 0;
    m_framebufferWidth = m_framebufferHeight = 0;
    // Contexts and surfaces that are current would only be marked for destruction, so they are
    // unbound first. The display itself is shared with other windows and stays open.
    if (m_display)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context)
    {
        eglDestroyContext(m_display, m_context);
        m_context = nullptr;
    }
    // Tested apart from the context, because a CreateContext that failed after making the surface
    // leaves a surface without a context.
    if (m_surface)
    {
        eglDestroySurface(m_display, m_surface);
        m_surface = nullptr;
    }
    m_surfaceWidth = m_surfaceHeight = 0;
    m_nativeWindow = 0;
}
