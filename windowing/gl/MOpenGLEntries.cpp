#include "windowing/gl/MOpenGLEntries.h"

#include "platform/MPlatformLibrary.h"

MOpenGLEntries gOpenGLEntries{};

void MOpenOpenGL()
{
    // A failed open throws out of the initialiser, so the next context tries again.
    static const bool opened = [] {
        static const MPlatformLibrary library("libepoxy.so.0");
        MOpenGLEntries entries{};
#define M_OPENGL_BIND(name) library.Bind(entries.at_##name, "epoxy_" #name);
        M_OPENGL_ENTRIES(M_OPENGL_BIND)
#undef M_OPENGL_BIND
        library.Bind(entries.at_gl_version, "epoxy_gl_version");
        library.Bind(entries.at_has_gl_extension, "epoxy_has_gl_extension");
        gOpenGLEntries = entries;
        return true;
    }();
    (void)opened;
}
