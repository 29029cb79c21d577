#include "platform/MPlatformLibrary.h"

#include "core/errors/MException.h"
#include "core/text/MString.h"

#include <dlfcn.h>

#include <string>

namespace
{
[[noreturn]] void Raise(std::string text)
{
    if (const char* reason = dlerror())
        text += std::string(" (") + reason + ")";
    throw MException(MString::FromCString("MPlatformLibrary"), MString::FromCString(text.c_str()));
}
} // namespace

MPlatformLibrary::MPlatformLibrary(const char* fileName) : m_fileName(fileName)
{
    // Never closed: the library may have registered handlers (at exit, in other libraries)
    // that outlive the plug-in's use of it.
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle)
        Raise(std::string("Cannot load the system library ") + fileName);
}

void* MPlatformLibrary::Find(const char* name) const
{
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address)
        Raise(std::string("Cannot find ") + name + " in the system library " + m_fileName);
    return address;
}
