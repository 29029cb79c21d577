#pragma once

// GL and EGL through libepoxy, which is opened at the first OpenGL context rather than when the
// plug-in loads (its thousands of relocations were the largest part of the library's load
// time). Include this in place of the epoxy headers: each call below goes through a pointer to
// epoxy's own entry, so epoxy still picks the implementation. A GL function used in our code
// must be listed here; the plug-in's link (no libepoxy, undefined symbols refused) says which.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

// epoxy's entries, each a function pointer epoxy sets at its first call.
#define M_OPENGL_ENTRIES(X)                                                                                  \
    X(eglBindAPI)                                                                                            \
    X(eglChooseConfig)                                                                                       \
    X(eglCreateContext)                                                                                      \
    X(eglCreatePbufferSurface)                                                                               \
    X(eglCreatePlatformWindowSurfaceEXT)                                                                     \
    X(eglDestroyContext)                                                                                     \
    X(eglDestroySurface)                                                                                     \
    X(eglGetCurrentContext)                                                                                  \
    X(eglGetCurrentSurface)                                                                                  \
    X(eglGetError)                                                                                           \
    X(eglGetPlatformDisplayEXT)                                                                              \
    X(eglInitialize)                                                                                         \
    X(eglMakeCurrent)                                                                                        \
    X(eglSwapBuffers)                                                                                        \
    X(eglTerminate)                                                                                          \
    X(glBegin)                                                                                               \
    X(glBindFramebuffer)                                                                                     \
    X(glBindTexture)                                                                                         \
    X(glBlendFunc)                                                                                           \
    X(glCheckFramebufferStatus)                                                                              \
    X(glClear)                                                                                               \
    X(glClearColor)                                                                                          \
    X(glColor4ub)                                                                                            \
    X(glColorPointer)                                                                                        \
    X(glDeleteFramebuffers)                                                                                  \
    X(glDeleteTextures)                                                                                      \
    X(glDisable)                                                                                             \
    X(glDisableClientState)                                                                                  \
    X(glDrawArrays)                                                                                          \
    X(glDrawBuffers)                                                                                         \
    X(glEnable)                                                                                              \
    X(glEnableClientState)                                                                                   \
    X(glEnd)                                                                                                 \
    X(glFlush)                                                                                               \
    X(glFramebufferTexture2D)                                                                                \
    X(glGenFramebuffers)                                                                                     \
    X(glGenTextures)                                                                                         \
    X(glGetError)                                                                                            \
    X(glGetIntegerv)                                                                                         \
    X(glGetString)                                                                                           \
    X(glHint)                                                                                                \
    X(glLineWidth)                                                                                           \
    X(glLoadIdentity)                                                                                        \
    X(glMatrixMode)                                                                                          \
    X(glOrtho)                                                                                               \
    X(glPixelStorei)                                                                                         \
    X(glReadPixels)                                                                                          \
    X(glScissor)                                                                                             \
    X(glTexCoord2d)                                                                                          \
    X(glTexCoord2f)                                                                                          \
    X(glTexEnvi)                                                                                             \
    X(glTexImage2D)                                                                                          \
    X(glTexParameteri)                                                                                       \
    X(glTranslatef)                                                                                          \
    X(glVertex2d)                                                                                            \
    X(glVertex2f)                                                                                            \
    X(glVertex2i)                                                                                            \
    X(glVertexPointer)                                                                                       \
    X(glViewport)

struct MOpenGLEntries
{
#define M_OPENGL_SLOT(name) decltype(epoxy_##name)* at_##name;
    M_OPENGL_ENTRIES(M_OPENGL_SLOT)
#undef M_OPENGL_SLOT
    decltype(&epoxy_gl_version) at_gl_version;
    decltype(&epoxy_has_gl_extension) at_has_gl_extension;
};

// Filled by MOpenOpenGL; null until then.
extern MOpenGLEntries gOpenGLEntries;
// Opens libepoxy and fills the entries (once per process); throws MException when the library
// or one of its functions is missing. Every path to a GL call starts here (the process-wide
// display is made first).
void MOpenOpenGL();

#define M_OPENGL_CALL(name) (*gOpenGLEntries.at_##name)
#define epoxy_eglBindAPI M_OPENGL_CALL(eglBindAPI)
#define epoxy_eglChooseConfig M_OPENGL_CALL(eglChooseConfig)
#define epoxy_eglCreateContext M_OPENGL_CALL(eglCreateContext)
#define epoxy_eglCreatePbufferSurface M_OPENGL_CALL(eglCreatePbufferSurface)
#define epoxy_eglCreatePlatformWindowSurfaceEXT M_OPENGL_CALL(eglCreatePlatformWindowSurfaceEXT)
#define epoxy_eglDestroyContext M_OPENGL_CALL(eglDestroyContext)
#define epoxy_eglDestroySurface M_OPENGL_CALL(eglDestroySurface)
#define epoxy_eglGetCurrentContext M_OPENGL_CALL(eglGetCurrentContext)
#define epoxy_eglGetCurrentSurface M_OPENGL_CALL(eglGetCurrentSurface)
#define epoxy_eglGetError M_OPENGL_CALL(eglGetError)
#define epoxy_eglGetPlatformDisplayEXT M_OPENGL_CALL(eglGetPlatformDisplayEXT)
#define epoxy_eglInitialize M_OPENGL_CALL(eglInitialize)
#define epoxy_eglMakeCurrent M_OPENGL_CALL(eglMakeCurrent)
#define epoxy_eglSwapBuffers M_OPENGL_CALL(eglSwapBuffers)
#define epoxy_eglTerminate M_OPENGL_CALL(eglTerminate)
#define epoxy_glBegin M_OPENGL_CALL(glBegin)
#define epoxy_glBindFramebuffer M_OPENGL_CALL(glBindFramebuffer)
#define epoxy_glBindTexture M_OPENGL_CALL(glBindTexture)
#define epoxy_glBlendFunc M_OPENGL_CALL(glBlendFunc)
#define epoxy_glCheckFramebufferStatus M_OPENGL_CALL(glCheckFramebufferStatus)
#define epoxy_glClear M_OPENGL_CALL(glClear)
#define epoxy_glClearColor M_OPENGL_CALL(glClearColor)
#define epoxy_glColor4ub M_OPENGL_CALL(glColor4ub)
#define epoxy_glColorPointer M_OPENGL_CALL(glColorPointer)
#define epoxy_glDeleteFramebuffers M_OPENGL_CALL(glDeleteFramebuffers)
#define epoxy_glDeleteTextures M_OPENGL_CALL(glDeleteTextures)
#define epoxy_glDisable M_OPENGL_CALL(glDisable)
#define epoxy_glDisableClientState M_OPENGL_CALL(glDisableClientState)
#define epoxy_glDrawArrays M_OPENGL_CALL(glDrawArrays)
#define epoxy_glDrawBuffers M_OPENGL_CALL(glDrawBuffers)
#define epoxy_glEnable M_OPENGL_CALL(glEnable)
#define epoxy_glEnableClientState M_OPENGL_CALL(glEnableClientState)
#define epoxy_glEnd M_OPENGL_CALL(glEnd)
#define epoxy_glFlush M_OPENGL_CALL(glFlush)
#define epoxy_glFramebufferTexture2D M_OPENGL_CALL(glFramebufferTexture2D)
#define epoxy_glGenFramebuffers M_OPENGL_CALL(glGenFramebuffers)
#define epoxy_glGenTextures M_OPENGL_CALL(glGenTextures)
#define epoxy_glGetError M_OPENGL_CALL(glGetError)
#define epoxy_glGetIntegerv M_OPENGL_CALL(glGetIntegerv)
#define epoxy_glGetString M_OPENGL_CALL(glGetString)
#define epoxy_glHint M_OPENGL_CALL(glHint)
#define epoxy_glLineWidth M_OPENGL_CALL(glLineWidth)
#define epoxy_glLoadIdentity M_OPENGL_CALL(glLoadIdentity)
#define epoxy_glMatrixMode M_OPENGL_CALL(glMatrixMode)
#define epoxy_glOrtho M_OPENGL_CALL(glOrtho)
#define epoxy_glPixelStorei M_OPENGL_CALL(glPixelStorei)
#define epoxy_glReadPixels M_OPENGL_CALL(glReadPixels)
#define epoxy_glScissor M_OPENGL_CALL(glScissor)
#define epoxy_glTexCoord2d M_OPENGL_CALL(glTexCoord2d)
#define epoxy_glTexCoord2f M_OPENGL_CALL(glTexCoord2f)
#define epoxy_glTexEnvi M_OPENGL_CALL(glTexEnvi)
#define epoxy_glTexImage2D M_OPENGL_CALL(glTexImage2D)
#define epoxy_glTexParameteri M_OPENGL_CALL(glTexParameteri)
#define epoxy_glTranslatef M_OPENGL_CALL(glTranslatef)
#define epoxy_glVertex2d M_OPENGL_CALL(glVertex2d)
#define epoxy_glVertex2f M_OPENGL_CALL(glVertex2f)
#define epoxy_glVertex2i M_OPENGL_CALL(glVertex2i)
#define epoxy_glVertexPointer M_OPENGL_CALL(glVertexPointer)
#define epoxy_glViewport M_OPENGL_CALL(glViewport)
#define epoxy_gl_version (*gOpenGLEntries.at_gl_version)
#define epoxy_has_gl_extension (*gOpenGLEntries.at_has_gl_extension)
