#include "core/threads/MSpinWait.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

void MProcessorPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

void MYieldProcessor()
{
    sched_yield();
}

uint64_t MGetCurrentThreadId()
{
    // Initial-exec, like every thread-local of the plug-in libraries: the default model of a
    // dlopened library goes through __tls_get_addr, which allocates the library's block on a
    // thread's first access (a new audio thread's first block).
    [[gnu::tls_model("initial-exec")]] static thread_local uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
    return id;
}

namespace
{

bool Stage(int32_t count, int32_t pauses, bool (*check)(void*), void* context, int32_t& checks)
{
    for (int32_t i = 0; i < count; ++i)
    {
        for (int32_t p = 0; p < pauses; ++p)
            MProcessorPause();
        ++checks;
        if (check(context))
            return true;
    }
    return false;
}

} // namespace

bool MSpinSchedule(bool patient, bool (*check)(void*), void* context, int32_t* checksDone)
{
    int32_t checks = 0;
    bool found = Stage(64, 0, check, context, checks) || Stage(256, 1, check, context, checks) ||
                 Stage(256, 4, check, context, checks);
    if (!found)
    {
        if (patient)
            found = Stage(256, 16, check, context, checks);
        else
            MYieldProcessor();
    }
    if (checksDone)
        *checksDone = checks;
    return found;
}

int32_t MSpinWait::Wait(bool patient)
{
    int32_t checks = 0;
    MSpinSchedule(
        patient,
        [](void* context) {
            auto* self = static_cast<MSpinWait*>(context);
            return self->m_watched->load(std::memory_order_acquire) !=
                   self->m_expected->load(std::memory_order_acquire);
        },
        this, &checks);
    return checks;
}
