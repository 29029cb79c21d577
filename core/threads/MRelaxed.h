#pragma once

// A plain value that set-up code writes while another thread (the audio thread, before it is
// inside the block gate) may read it: relaxed atomic loads and stores, plain moves on x86-64, so
// the access is no data race. It orders nothing: a reader sees the old value or the new one and
// must be right with either.

#include <atomic>

template <class T> class MRelaxed
{
public:
    constexpr MRelaxed(T value = T()) noexcept : m_value(value) {}
    MRelaxed(const MRelaxed& other) noexcept : m_value(other.Get()) {}
    MRelaxed& operator=(const MRelaxed& other) noexcept
    {
        Set(other.Get());
        return *this;
    }
    MRelaxed& operator=(T value) noexcept
    {
        Set(value);
        return *this;
    }
    operator T() const noexcept { return Get(); }
    T Get() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void Set(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};
