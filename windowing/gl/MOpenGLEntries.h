/*
 * Lets code write ordinary GL and EGL calls while each is routed through a table of pointers. The
 * epoxy headers turn glVertex2i into epoxy_glVertex2i, and the defines at the end turn that into
 * (*MOpenGL().at_epoxy_glVertex2i). M_OPENGL_ENTRIES lists the names for the table, and each needs
 * a define of the same name below; one without the other leaves a call that bypasses the table or
 * a define with no entry behind it. The epoxy headers must come before the defines, which would
 * otherwise rewrite epoxy's own declarations.
 */
#pragma once

// GL and EGL through libepoxy, which is opened at the first GL call rather than when the
// plug-in loads (its thousands of relocations were the largest part of the library's load
// time). Include this in place of the epoxy headers: each call below goes through a pointer to
// epoxy's own entry, so epoxy still picks the implementation. A GL function used in our code
// must be listed here; the plug-in's link (no libepoxy, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

// Both lists take a macro as their parameter and apply it to each item, so one list can serve
// several expansions. The tag Epoxy is the link between them: each entry below names it as its
// first argument to say which library it belongs to. The file name carries the ABI number, the
// name present at run time even where the development files aren't installed.
#define M_OPENGL_LIBRARIES(L) L(Epoxy, "libepoxy.so.0")

// epoxy's entries: its functions, and the function pointers it sets at their first call.
#define M_OPENGL_ENTRIES(X)                                                                                  \
    X(Epoxy, epoxy_gl_version)                                                                               \
    X(Epoxy, epoxy_has_gl_extension)                                                                         \
    X(Epoxy, epoxy_eglBindAPI)                                                                               \
    X(Epoxy, epoxy_eglChooseConfig)                                                                          \
    X(Epoxy, epoxy_eglCreateContext)                                                                         \
    X(Epoxy, epoxy_eglCreatePbufferSurface)                                                                  \
    X(Epoxy, epoxy_eglCreatePlatformWindowSurfaceEXT)                                                        \
    X(Epoxy, epoxy_eglDestroyContext)                                                                        \
    X(Epoxy, epoxy_eglDestroySurface)                                                                        \
    X(Epoxy, epoxy_eglGetCurrentContext)                                                                     \
    X(Epoxy, epoxy_eglGetCurrentSurface)                                                                     \
    X(Epoxy, epoxy_eglGetError)                                                                              \
    X(Epoxy, epoxy_eglGetPlatformDisplayEXT)                                                                 \
    X(Epoxy, epoxy_eglInitialize)                                                                            \
    X(Epoxy, epoxy_eglMakeCurrent)                                                                           \
    X(Epoxy, epoxy_eglSwapBuffers)                                                                           \
    X(Epoxy, epoxy_eglTerminate)                                                                             \
    X(Epoxy, epoxy_glBegin)                                                                                  \
    X(Epoxy, epoxy_glBindFramebuffer)                                                                        \
    X(Epoxy, epoxy_glBindTexture)                                                                            \
    X(Epoxy, epoxy_glBlendFunc)                                                                              \
    X(Epoxy, epoxy_glCheckFramebufferStatus)                                                                 \
    X(Epoxy, epoxy_glClear)                                                                                  \
    X(Epoxy, epoxy_glClearColor)                                                                             \
    X(Epoxy, epoxy_glColor4ub)                                                                               \
    X(Epoxy, epoxy_glColorPointer)                                                                           \
    X(Epoxy, epoxy_glDeleteFramebuffers)                                                                     \
    X(Epoxy, epoxy_glDeleteTextures)                                                                         \
    X(Epoxy, epoxy_glDisable)                                                                                \
    X(Epoxy, epoxy_glDisableClientState)                                                                     \
    X(Epoxy, epoxy_glDrawArrays)                                                                             \
    X(Epoxy, epoxy_glDrawBuffers)                                                                            \
    X(Epoxy, epoxy_glEnable)                                                                                 \
    X(Epoxy, epoxy_glEnableClientState)                                                                      \
    X(Epoxy, epoxy_glEnd)                                                                                    \
    X(Epoxy, epoxy_glFlush)                                                                                  \
    X(Epoxy, epoxy_glFramebufferTexture2D)                                                                   \
    X(Epoxy, epoxy_glGenFramebuffers)                                                                        \
    X(Epoxy, epoxy_glGenTextures)                                                                            \
    X(Epoxy, epoxy_glGetError)                                                                               \
    X(Epoxy, epoxy_glGetIntegerv)                                                                            \
    X(Epoxy, epoxy_glGetString)                                                                              \
    X(Epoxy, epoxy_glHint)                                                                                   \
    X(Epoxy, epoxy_glLineWidth)                                                                              \
    X(Epoxy, epoxy_glLoadIdentity)                                                                           \
    X(Epoxy, epoxy_glMatrixMode)                                                                             \
    X(Epoxy, epoxy_glOrtho)                                                                                  \
    X(Epoxy, epoxy_glPixelStorei)                                                                            \
    X(Epoxy, epoxy_glReadPixels)                                                                             \
    X(Epoxy, epoxy_glScissor)                                                                                \
    X(Epoxy, epoxy_glTexCoord2d)                                                                             \
    X(Epoxy, epoxy_glTexCoord2f)                                                                             \
    X(Epoxy, epoxy_glTexEnvi)                                                                                \
    X(Epoxy, epoxy_glTexImage2D)                                                                             \
    X(Epoxy, epoxy_glTexParameteri)                                                                          \
    X(Epoxy, epoxy_glTranslatef)                                                                             \
    X(Epoxy, epoxy_glVertex2d)                                                                               \
    X(Epoxy, epoxy_glVertex2f)                                                                               \
    X(Epoxy, epoxy_glVertex2i)                                                                               \
    X(Epoxy, epoxy_glVertexPointer)                                                                          \
    X(Epoxy, epoxy_glViewport)

// Stands after the epoxy headers and ahead of the defines, so that here the epoxy names still mean
// epoxy's own declarations. Each at_ member is used as a pointer to the entry, and the star in the
// defines follows it. For a GL call this reaches epoxy's function pointer variable itself, read
// anew at every call: epoxy replaces its value at the first call, and a copy taken earlier would
// miss that. For a real function such as epoxy_gl_version, the star simply gives the function.
M_LIBRARY_ENTRIES(MOpenGLEntries, MOpenGL, M_OPENGL_ENTRIES)

#define epoxy_gl_version (*MOpenGL().at_epoxy_gl_version)
#define epoxy_has_gl_extension (*MOpenGL().at_epoxy_has_gl_extension)
#define epoxy_eglBindAPI (*MOpenGL().at_epoxy_eglBindAPI)
#define epoxy_eglChooseConfig (*MOpenGL().at_epoxy_eglChooseConfig)
#define epoxy_eglCreateContext (*MOpenGL().at_epoxy_eglCreateContext)
#define epoxy_eglCreatePbufferSurface (*MOpenGL().at_epoxy_eglCreatePbufferSurface)
#define epoxy_eglCreatePlatformWindowSurfaceEXT (*MOpenGL().at_epoxy_eglCreatePlatformWindowSurfaceEXT)
#define epoxy_eglDestroyContext (*MOpenGL().at_epoxy_eglDestroyContext)
#define epoxy_eglDestroySurface (*MOpenGL().at_epoxy_eglDestroySurface)
#define epoxy_eglGetCurrentContext (*MOpenGL().at_epoxy_eglGetCurrentContext)
#define epoxy_eglGetCurrentSurface (*MOpenGL().at_epoxy_eglGetCurrentSurface)
#define epoxy_eglGetError (*MOpenGL().at_epoxy_eglGetError)
#define epoxy_eglGetPlatformDisplayEXT (*MOpenGL().at_epoxy_eglGetPlatformDisplayEXT)
#define epoxy_eglInitialize (*MOpenGL().at_epoxy_eglInitialize)
#define epoxy_eglMakeCurrent (*MOpenGL().at_epoxy_eglMakeCurrent)
#define epoxy_eglSwapBuffers (*MOpenGL().at_epoxy_eglSwapBuffers)
#define epoxy_eglTerminate (*MOpenGL().at_epoxy_eglTerminate)
#define epoxy_glBegin (*MOpenGL().at_epoxy_glBegin)
#define epoxy_glBindFramebuffer (*MOpenGL().at_epoxy_glBindFramebuffer)
#define epoxy_glBindTexture (*MOpenGL().at_epoxy_glBindTexture)
#define epoxy_glBlendFunc (*MOpenGL().at_epoxy_glBlendFunc)
#define epoxy_glCheckFramebufferStatus (*MOpenGL().at_epoxy_glCheckFramebufferStatus)
#define epoxy_glClear (*MOpenGL().at_epoxy_glClear)
#define epoxy_glClearColor (*MOpenGL().at_epoxy_glClearColor)
#define epoxy_glColor4ub (*MOpenGL().at_epoxy_glColor4ub)
#define epoxy_glColorPointer (*MOpenGL().at_epoxy_glColorPointer)
#define epoxy_glDeleteFramebuffers (*MOpenGL().at_epoxy_glDeleteFramebuffers)
#define epoxy_glDeleteTextures (*MOpenGL().at_epoxy_glDeleteTextures)
#define epoxy_glDisable (*MOpenGL().at_epoxy_glDisable)
#define epoxy_glDisableClientState (*MOpenGL().at_epoxy_glDisableClientState)
#define epoxy_glDrawArrays (*MOpenGL().at_epoxy_glDrawArrays)
#define epoxy_glDrawBuffers (*MOpenGL().at_epoxy_glDrawBuffers)
#define epoxy_glEnable (*MOpenGL().at_epoxy_glEnable)
#define epoxy_glEnableClientState (*MOpenGL().at_epoxy_glEnableClientState)
#define epoxy_glEnd (*MOpenGL().at_epoxy_glEnd)
#define epoxy_glFlush (*MOpenGL().at_epoxy_glFlush)
#define epoxy_glFramebufferTexture2D (*MOpenGL().at_epoxy_glFramebufferTexture2D)
#define epoxy_glGenFramebuffers (*MOpenGL().at_epoxy_glGenFramebuffers)
#define epoxy_glGenTextures (*MOpenGL().at_epoxy_glGenTextures)
#define epoxy_glGetError (*MOpenGL().at_epoxy_glGetError)
#define epoxy_glGetIntegerv (*MOpenGL().at_epoxy_glGetIntegerv)
#define epoxy_glGetString (*MOpenGL().at_epoxy_glGetString)
#define epoxy_glHint (*MOpenGL().at_epoxy_glHint)
#define epoxy_glLineWidth (*MOpenGL().at_epoxy_glLineWidth)
#define epoxy_glLoadIdentity (*MOpenGL().at_epoxy_glLoadIdentity)
#define epoxy_glMatrixMode (*MOpenGL().at_epoxy_glMatrixMode)
#define epoxy_glOrtho (*MOpenGL().at_epoxy_glOrtho)
#define epoxy_glPixelStorei (*MOpenGL().at_epoxy_glPixelStorei)
#define epoxy_glReadPixels (*MOpenGL().at_epoxy_glReadPixels)
#define epoxy_glScissor (*MOpenGL().at_epoxy_glScissor)
#define epoxy_glTexCoord2d (*MOpenGL().at_epoxy_glTexCoord2d)
#define epoxy_glTexCoord2f (*MOpenGL().at_epoxy_glTexCoord2f)
#define epoxy_glTexEnvi (*MOpenGL().at_epoxy_glTexEnvi)
#define epoxy_glTexImage2D (*MOpenGL().at_epoxy_glTexImage2D)
#define epoxy_glTexParameteri (*MOpenGL().at_epoxy_glTexParameteri)
#define epoxy_glTranslatef (*MOpenGL().at_epoxy_glTranslatef)
#define epoxy_glVertex2d (*MOpenGL().at_epoxy_glVertex2d)
#define epoxy_glVertex2f (*MOpenGL().at_epoxy_glVertex2f)
#define epoxy_glVertex2i (*MOpenGL().at_epoxy_glVertex2i)
#define epoxy_glVertexPointer (*MOpenGL().at_epoxy_glVertexPointer)
#define epoxy_glViewport (*MOpenGL().at_epoxy_glViewport)
