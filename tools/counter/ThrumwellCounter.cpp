// A counter that a host preloads into its own process (LD_PRELOAD) to see what a plug-in does
// inside its process calls. A thread switches counting on and off around each call
// (ThrumwellCounterBegin/End, and Pause/Resume around the host's own callbacks); while it is on, every heap call of that thread (malloc, calloc,
// realloc, the aligned allocations, free) and every wait (a mutex, reader-writer lock or
// semaphore found taken, a condition wait, a sleep or a yield) is counted. Calls that find a
// lock free are no wait and are not counted. Static linking hides nothing from it: the
// plug-in's calls go through the process's symbol lookup like anyone's.
//
// THRUMWELL_COUNTER_TRACE=1 prints a backtrace of the first counted calls to standard error.

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

extern "C" {
struct ThrumwellCounts
{
    int64_t allocations;
    int64_t frees;
    int64_t waits;
};

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace
{
// Initial-exec: the counter is loaded with the process, and its flag is read inside malloc.
__thread __attribute__((tls_model("initial-exec"))) bool tCounting = false;
__thread __attribute__((tls_model("initial-exec"))) bool tTracing = false;
__thread __attribute__((tls_model("initial-exec"))) ThrumwellCounts tCounts = {};

std::atomic<int> g_traceLeft{0};

template <class F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int (*g_mutexLock)(pthread_mutex_t*);
int (*g_readLock)(pthread_rwlock_t*);
int (*g_writeLock)(pthread_rwlock_t*);
int (*g_condWait)(pthread_cond_t*, pthread_mutex_t*);
int (*g_condTimedWait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int (*g_semWait)(sem_t*);
int (*g_semTimedWait)(sem_t*, const struct timespec*);
int (*g_yield)();
int (*g_nanosleep)(const struct timespec*, struct timespec*);
int (*g_clockNanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
int (*g_usleep)(useconds_t);

__attribute__((constructor)) void Resolve()
{
    g_mutexLock = Next<decltype(g_mutexLock)>("pthread_mutex_lock");
    g_readLock = Next<decltype(g_readLock)>("pthread_rwlock_rdlock");
    g_writeLock = Next<decltype(g_writeLock)>("pthread_rwlock_wrlock");
    g_condWait = Next<decltype(g_condWait)>("pthread_cond_wait");
    g_condTimedWait = Next<decltype(g_condTimedWait)>("pthread_cond_timedwait");
    g_semWait = Next<decltype(g_semWait)>("sem_wait");
    g_semTimedWait = Next<decltype(g_semTimedWait)>("sem_timedwait");
    g_yield = Next<decltype(g_yield)>("sched_yield");
    g_nanosleep = Next<decltype(g_nanosleep)>("nanosleep");
    g_clockNanosleep = Next<decltype(g_clockNanosleep)>("clock_nanosleep");
    g_usleep = Next<decltype(g_usleep)>("usleep");
    const char* trace = getenv("THRUMWELL_COUNTER_TRACE");
    if (trace && *trace && *trace != '0')
    {
        // The first backtrace loads the unwinder (which allocates): do it here, not in a count.
        void* frames[4];
        backtrace(frames, 4);
        g_traceLeft.store(8);
    }
}

void Trace(const char* what)
{
    if (tTracing || g_traceLeft.fetch_sub(1) <= 0)
        return;
    tTracing = true;
    void* frames[32];
    const int n = backtrace(frames, 32);
    const char line[] = "thrumwell-counter: counted ";
    (void)!write(2, line, sizeof(line) - 1);
    size_t length = 0;
    while (what[length])
        ++length;
    (void)!write(2, what, length);
    (void)!write(2, "\n", 1);
    backtrace_symbols_fd(frames, n, 2);
    tTracing = false;
}

inline void CountAllocation(const char* what)
{
    if (tCounting && !tTracing)
    {
        ++tCounts.allocations;
        Trace(what);
    }
}

inline void CountWait(const char* what)
{
    if (tCounting && !tTracing)
    {
        ++tCounts.waits;
        Trace(what);
    }
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) void ThrumwellCounterBegin()
{
    tCounts = {};
    tCounting = true;
}

__attribute__((visibility("default"))) void ThrumwellCounterEnd(ThrumwellCounts* counts)
{
    tCounting = false;
    if (counts)
        *counts = tCounts;
}

// Around the host's own code inside a counted call (a callback the plug-in makes): returns
// whether counting was on, which Resume restores.
__attribute__((visibility("default"))) int ThrumwellCounterPause()
{
    const bool was = tCounting;
    tCounting = false;
    return was;
}

__attribute__((visibility("default"))) void ThrumwellCounterResume(int was)
{
    tCounting = was != 0;
}

void* malloc(size_t size)
{
    CountAllocation("malloc");
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    CountAllocation("calloc");
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    CountAllocation("realloc");
    return __libc_realloc(p, size);
}

void free(void* p)
{
    if (p && tCounting && !tTracing)
    {
        ++tCounts.frees;
        Trace("free");
    }
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size)
{
    CountAllocation("memalign");
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    CountAllocation("aligned_alloc");
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    CountAllocation("posix_memalign");
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size)
{
    CountAllocation("valloc");
    return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (tCounting && pthread_mutex_trylock(mutex) == 0)
        return 0;
    CountWait("pthread_mutex_lock");
    return g_mutexLock(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    if (tCounting && pthread_rwlock_tryrdlock(lock) == 0)
        return 0;
    CountWait("pthread_rwlock_rdlock");
    return g_readLock(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    if (tCounting && pthread_rwlock_trywrlock(lock) == 0)
        return 0;
    CountWait("pthread_rwlock_wrlock");
    return g_writeLock(lock);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    CountWait("pthread_cond_wait");
    return g_condWait(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    CountWait("pthread_cond_timedwait");
    return g_condTimedWait(condition, mutex, until);
}

int sem_wait(sem_t* semaphore)
{
    if (tCounting && sem_trywait(semaphore) == 0)
        return 0;
    CountWait("sem_wait");
    return g_semWait(semaphore);
}

int sem_timedwait(sem_t* semaphore, const struct timespec* until)
{
    if (tCounting && sem_trywait(semaphore) == 0)
        return 0;
    CountWait("sem_timedwait");
    return g_semTimedWait(semaphore, until);
}

int sched_yield()
{
    CountWait("sched_yield");
    return g_yield();
}

int nanosleep(const struct timespec* duration, struct timespec* left)
{
    CountWait("nanosleep");
    return g_nanosleep(duration, left);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
{
    CountWait("clock_nanosleep");
    return g_clockNanosleep(clock, flags, until, left);
}

int usleep(useconds_t microseconds)
{
    CountWait("usleep");
    return g_usleep(microseconds);
}
}
