#include "windowing/x11/MX11Entries.h"

#include "platform/MPlatformLibrary.h"

namespace
{
MX11Entries Open()
{
#define M_X11_OPEN(tag, file) static const MPlatformLibrary tag(file);
    M_X11_LIBRARIES(M_X11_OPEN)
#undef M_X11_OPEN
    MX11Entries entries{};
// The names as written, not as the macros below the table turn them.
#define M_X11_BIND(library, name) library.Bind(entries.at_##name, #name);
    M_X11_ENTRIES(M_X11_BIND)
#undef M_X11_BIND
    return entries;
}
} // namespace

const MX11Entries& MX11()
{
    // A failed open throws out of the initialiser, so the next call tries again.
    static const MX11Entries entries = Open();
    return entries;
}
