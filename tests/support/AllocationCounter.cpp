#include "support/AllocationCounter.h"
#include "support/SanitizerBuild.h"

#include <errno.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>

namespace
{
thread_local bool t_active = false;
thread_local int64_t t_allocations = 0;
thread_local int64_t t_frees = 0;
thread_local uint64_t t_largest = 0;
thread_local int64_t t_waits = 0;
thread_local int64_t t_syncs = 0;

[[maybe_unused]] void Count(size_t size)
{
    if (!t_active)
        return;
    ++t_allocations;
    if (size > t_largest)
        t_largest = size;
}
} // namespace

#ifndef THRUMWELL_SANITIZER_BUILD
// glibc's own entry points; the definitions below take the place of malloc and friends for the
// whole test executable (the libraries under test are linked statically into it).
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void __libc_free(void* p);
extern "C" void* __libc_memalign(size_t alignment, size_t size);

// Aligned blocks (the 32-byte float buffers) do not go through malloc.
extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    Count(size);
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    Count(size);
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return 12;
    *out = p;
    return 0;
}

extern "C" void* malloc(size_t size)
{
    Count(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    Count(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    Count(size);
    return __libc_realloc(p, size);
}

extern "C" void free(void* p)
{
    if (t_active && p)
        ++t_frees;
    __libc_free(p);
}

// Pages mapped straight from the system (page rooms) are allocations too; glibc's own maps for
// large blocks do not come here and are counted above.
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    Count(length);
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

extern "C" void* mremap(void* old, size_t oldLength, size_t newLength, int flags, ...) noexcept
{
    Count(newLength);
    void* fixed = nullptr;
    if (flags & MREMAP_FIXED)
    {
        va_list rest;
        va_start(rest, flags);
        fixed = va_arg(rest, void*);
        va_end(rest);
    }
    return reinterpret_cast<void*>(syscall(SYS_mremap, old, oldLength, newLength, flags, fixed));
}

extern "C" int munmap(void* address, size_t length) noexcept
{
    if (t_active && address)
        ++t_frees;
    return int(syscall(SYS_munmap, address, length));
}

// Lock waits: a lock found taken by another thread while a counter is alive. std::mutex, the
// project's critical sections and reader-writer locks all come here; a lock found free is no
// wait and is not counted.
// glibc's own lock entries under their old names (kept for compatibility, so bound by version).
extern "C" int RealMutexLock(pthread_mutex_t* m);
extern "C" int RealReadLock(pthread_rwlock_t* l);
extern "C" int RealWriteLock(pthread_rwlock_t* l);
__asm__(".symver RealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver RealReadLock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver RealWriteLock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace
{
template <class L> int CountedLock(L* lock, int (*tryLock)(L*), int (*wait)(L*))
{
    if (t_active)
    {
        const int r = tryLock(lock);
        if (r != EBUSY)
            return r;
        ++t_waits;
    }
    return wait(lock);
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    return CountedLock(m, &pthread_mutex_trylock, &RealMutexLock);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    return CountedLock(l, &pthread_rwlock_tryrdlock, &RealReadLock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    return CountedLock(l, &pthread_rwlock_trywrlock, &RealWriteLock);
}

// Waits for the disk, which a busy disk makes as long as it likes. The test executables export
// these (CMakeLists.txt), so that a library they load calls them too.
namespace
{
int CountedSync(long call, int fd)
{
    if (t_active)
        ++t_syncs;
    return int(syscall(call, fd));
}
} // namespace

extern "C" int fsync(int fd)
{
    return CountedSync(SYS_fsync, fd);
}

extern "C" int fdatasync(int fd)
{
    return CountedSync(SYS_fdatasync, fd);
}

extern "C" int syncfs(int fd)
{
    return CountedSync(SYS_syncfs, fd);
}
#endif

namespace thrumwell::test
{
bool AllocationCountingAvailable()
{
#ifdef THRUMWELL_SANITIZER_BUILD
    return false;
#else
    return true;
#endif
}

AllocationCounter::AllocationCounter()
    : m_allocationsAtStart(t_allocations), m_freesAtStart(t_frees), m_waitsAtStart(t_waits),
      m_syncsAtStart(t_syncs), m_largestBefore(t_largest), m_wasActive(t_active)
{
    t_largest = 0;
    t_active = true;
}

AllocationCounter::~AllocationCounter()
{
    t_active = m_wasActive;
    if (m_largestBefore > t_largest)
        t_largest = m_largestBefore;
}

uint64_t AllocationCounter::LargestBlock() const
{
    return t_largest;
}

int64_t AllocationCounter::Allocations() const
{
    return t_allocations - m_allocationsAtStart;
}

int64_t AllocationCounter::Frees() const
{
    return t_frees - m_freesAtStart;
}

int64_t AllocationCounter::Waits() const
{
    return t_waits - m_waitsAtStart;
}

int64_t AllocationCounter::Syncs() const
{
    return t_syncs - m_syncsAtStart;
}
} // namespace thrumwell::test
