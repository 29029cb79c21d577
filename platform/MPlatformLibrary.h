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
