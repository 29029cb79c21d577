/*
 * Implements a non-blocking lock on one atomic word, where 0 is free and 1 is held.
 */
#include "kernels/iir/IirTryLock.h"

bool IirTryLock::TryLockExclusive()
{
    uint32_t expected = 0;
    // The strong form never fails spuriously, so false means the lock was held. Acquire pairs with
    // the release store in UnlockExclusive, making the previous holder's writes visible.
    return m_state.compare_exchange_strong(expected, 1u, std::memory_order_acquire,
                                           std::memory_order_relaxed);
}

void IirTryLock::UnlockExclusive()
{
    // Stores unconditionally without checking ownership, so only the caller whose try succeeded
    // may unlock.
    m_state.store(0u, std::memory_order_release);
}
