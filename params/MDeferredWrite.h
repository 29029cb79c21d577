#pragma once

// A parameter write that found its owner's lock busy on a thread that must not wait, kept until
// the next holder of the lock takes it over; a later write replaces an earlier one. Lock-free
// and allocation-free.

#include <atomic>
#include <cstdint>

class MDeferredWrite
{
public:
    enum : uint8_t
    {
        Set = 1 << 0,   // SetNormalized: the edited value
        Apply = 1 << 1, // ApplyNormalized: the processing copy
    };
    void Put(uint8_t kind, double x)
    {
        (kind == Set ? m_set : m_apply).store(x, std::memory_order_relaxed);
        m_kinds.fetch_or(kind, std::memory_order_release);
    }
    // What waits (0 when nothing), with its values; the slot is empty afterwards.
    uint8_t Take(double& set, double& apply)
    {
        if (m_kinds.load(std::memory_order_relaxed) == 0)
            return 0;
        // A value put after the exchange comes with its bit again: at worst it is applied twice.
        const uint8_t kinds = m_kinds.exchange(0, std::memory_order_acquire);
        set = m_set.load(std::memory_order_relaxed);
        apply = m_apply.load(std::memory_order_relaxed);
        return kinds;
    }
    bool IsPending() const { return m_kinds.load(std::memory_order_acquire) != 0; }

private:
    std::atomic<double> m_set{0}, m_apply{0};
    std::atomic<uint8_t> m_kinds{0};
};
