/*
 * Serves stream reads by copying out of a read-only mapping at a position kept in the object. Open
 * closes what was open before, then needs the descriptor for the size and the size for the
 * mapping; a step that fails throws through FailMapping. Read and Seek work on memory alone.
 */
#include "storage/files/MFileMapping.h"

#include "core/errors/MException.h"
#include "platform/MPlatformText.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The error number comes in as an argument, so errno is read before the string work below can
// change it.
[[noreturn]] void FailMapping(const char* before, const MString& path, const char* after, int error)
{
    MString message = MString::FromCString(before);
    message.Append(path);
    message.Append(MTextRef::Narrow(after, MTextLength(after)));
    message.Append(GetErrnoText(error));
    throw MException(MString(), message, MException::General);
}
} // namespace

MFileMapping::~MFileMapping()
{
    Close();
}

void MFileMapping::Open(const MString& path)
{
    Close();
    m_path = path;
    m_file = ::open(MPlatformFilePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_file < 0)
        FailMapping("Could not open file ", path, " for mapping. Error: ", errno);
    struct stat info;
    if (::fstat(m_file, &info) != 0)
        FailMapping("Could not retrieve size of file ", path, " for mapping. Error: ", errno);
    m_size = info.st_size;
    // mmap refuses a length of zero with EINVAL, so an empty file is reported with that same
    // error.
    if (m_size <= 0)
        FailMapping("Could not create file mapping for ", path, ". Error: ", EINVAL);
    void* view = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_SHARED, m_file, 0);
    if (view == MAP_FAILED)
        FailMapping("Could not map file ", path, " to memory. Error: ", errno);
    m_view = static_cast<uint8_t*>(view);
}

void MFileMapping::Close()
{
    // munmap needs the length that was mapped, so m_size must not change while m_view is set.
    if (m_view)
        ::munmap(m_view, size_t(m_size));
    m_view = nullptr;
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_path = MString();
}

int64_t MFileMapping::Read(void* buffer, int64_t count)
{
    if (count < 0)
        throw MException(MString(), "Trying to read a block of negative size.", MException::General);
    // With 100 bytes and the position at 90, a request for 20 copies 10, and the next one returns
    // 0.
    const int64_t n = m_view ? std::min(count, m_size - m_position) : 0;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_view + m_position, size_t(n));
    m_position += n;
    return n;
}

int64_t MFileMapping::Seek(int64_t offset, int32_t origin)
{
    m_position = ClampedSeekTarget(SeekBase(origin, m_position, m_size), offset, m_size);
    return m_position;
}
