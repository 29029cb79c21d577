#pragma once

// A system library opened at its first use instead of with the plug-in: a host that only runs
// the effect never pays for the editor's or the file readers' libraries at load time. The
// library is named by its run-time file name ("libepoxy.so.0"), opened once per process and
// kept open (its code may still run in callbacks and at exit of libraries it set up). A
// missing library or function is an MException naming it, so the feature that needs it fails
// clearly and everything else goes on.

#include <cstdint>

class MPlatformLibrary
{
public:
    // Opens (or finds already open) the library; throws MException when it cannot be loaded.
    explicit MPlatformLibrary(const char* fileName);
    MPlatformLibrary(const MPlatformLibrary&) = delete;
    MPlatformLibrary& operator=(const MPlatformLibrary&) = delete;

    // The address of a function or variable of the library; throws MException when missing.
    void* Find(const char* name) const;
    // Sets slot (a function pointer, or a pointer to a variable of the library) to name.
    template <class T> void Bind(T& slot, const char* name) const { slot = reinterpret_cast<T>(Find(name)); }

private:
    const char* m_fileName;
    void* m_handle;
};

// A table of the functions (or variables) a feature uses from system libraries, filled at its
// first use. LIBRARIES lists L(tag, "file name"); ENTRIES lists X(tag, name) for each function
// with the library it comes from. In a header, after the libraries' own headers:
//     M_LIBRARY_ENTRIES(MX11Entries, MX11, M_X11_ENTRIES)
//     #define XOpenDisplay (*MX11().at_XOpenDisplay)   // one per function, after the table
// and in one source file M_LIBRARY_ENTRIES_OPEN(MX11Entries, MX11, M_X11_LIBRARIES, M_X11_ENTRIES).
#define M_LIBRARY_ENTRY_SLOT(library, name) decltype(&::name) at_##name;
// The table type, and its accessor: the entries, the libraries opened at the first call in the
// process. The accessor throws MException when a library or one of its functions is missing;
// the feature then fails as any failure of its set-up would.
#define M_LIBRARY_ENTRIES(Type, accessor, ENTRIES)                                                           \
    struct Type                                                                                              \
    {                                                                                                        \
        ENTRIES(M_LIBRARY_ENTRY_SLOT)                                                                        \
    };                                                                                                       \
    const Type& accessor();

#define M_LIBRARY_OPEN(tag, file) static const MPlatformLibrary tag(file);
// The names as written in the table: # keeps them from the redirecting macros.
#define M_LIBRARY_ENTRY_BIND(library, name) library.Bind(entries.at_##name, #name);
// A failed open throws out of the initialiser, so the next call tries again.
#define M_LIBRARY_ENTRIES_OPEN(Type, accessor, LIBRARIES, ENTRIES)                                           \
    const Type& accessor()                                                                                   \
    {                                                                                                        \
        static const Type table = [] {                                                                       \
            LIBRARIES(M_LIBRARY_OPEN)                                                                        \
            Type entries{};                                                                                  \
            ENTRIES(M_LIBRARY_ENTRY_BIND)                                                                    \
            return entries;                                                                                  \
        }();                                                                                                 \
        return table;                                                                                        \
    }
