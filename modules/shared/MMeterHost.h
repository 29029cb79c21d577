#pragma once

// The object meters register with: it tells them how many samples make one history value and
// whether histories are kept oldest first, and it receives the write position of a linear
// history when one is read. The GUI changes these while the audio thread feeds meters, so
// they are atomics.

#include "core/containers/MArray.h"

#include <atomic>
#include <cstdint>

class MLevelMeter;

class MMeterHost
{
public:
    MMeterHost() = default;
    MMeterHost(const MMeterHost&) = delete;
    MMeterHost& operator=(const MMeterHost&) = delete;
    // Registered meters stay the owner's; they only lose their host.
    ~MMeterHost();

    // Sets the meter's host and appends it to the list (once).
    void Register(MLevelMeter* meter);
    void Unregister(MLevelMeter* meter);
    int32_t GetMeterCount() const { return m_meters.GetCount(); }
    MLevelMeter* GetMeter(int32_t index) const { return m_meters.At(index); }

    // Samples per history value; values below 1 are stored as 1.
    void SetHistoryStep(int32_t step) { m_historyStep.store(step < 1 ? 1 : step, std::memory_order_relaxed); }
    int32_t GetHistoryStep() const { return m_historyStep.load(std::memory_order_relaxed); }
    void SetLinearHistory(bool linear) { m_linearHistory.store(linear, std::memory_order_relaxed); }
    bool IsLinearHistory() const { return m_linearHistory.load(std::memory_order_relaxed); }
    void SetReportedPosition(int32_t position)
    {
        m_reportedPosition.store(position, std::memory_order_relaxed);
    }
    int32_t GetReportedPosition() const { return m_reportedPosition.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_historyStep{1};
    std::atomic<bool> m_linearHistory{false};
    std::atomic<int32_t> m_reportedPosition{0};
    MArray<MLevelMeter*> m_meters;
};
