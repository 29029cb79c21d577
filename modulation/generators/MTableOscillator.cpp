/*
 * Renders blocks of a wavetable oscillator along two paths. Type 0 goes straight to the wavetable
 * kernels, while the other types first expand the phase, and a moving amount, into scratch buffers
 * that ReadTableWithShape hands to the kernel in the type's slot. Both paths return the phase from
 * which the next block can start.
 */
#include "modulation/generators/MTableOscillator.h"

#include "core/memory/MSmallBlockAllocator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kStackFloats = 1024;

// count floats: on the stack up to kStackFloats, otherwise a block of the pool.
class Scratch
{
public:
    explicit Scratch(int32_t count)
    {
        if (count > kStackFloats)
        {
            m_block = MSmallBlockAllocator::Global().Allocate(int64_t(count) * int64_t(sizeof(float)));
            m_data = static_cast<float*>(m_block->data);
        }
    }
    ~Scratch() { MSmallBlockAllocator::Global().Free(&m_block); }
    // m_data may point into the object's own m_stack, so a copy would keep pointing at the source,
    // and a pool block would be freed twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    float* Get() { return m_data; }

private:
    float m_stack[kStackFloats];
    float* m_data = m_stack;
    MSmallBlock* m_block = nullptr;
};
} // namespace

void ReadTableWithShape(const WavetableRef* table, int32_t type, float* out, const float* phases,
                        const float* amounts, int32_t shift, int32_t count, bool cubic)
{
    if (type == 0)
    {
        if (cubic)
            WavetableReadCubic(table, out, phases, count);
        else
            WavetableReadLinear(table, out, phases, count);
        return;
    }
    if (OscShapeSlot* slot = OscShapeSlotOfType(type))
        (*slot)(table, out, phases, amounts, shift, count, cubic);
}

double RenderTableOscillator(const WavetableRef* table, int32_t type, float* out, double start,
                             double increment, double amount, double amountIncrement, int32_t count,
                             bool cubic)
{
    if (type == 0)
        return cubic ? WavetableOscillatorCubic(table, out, start, increment, count)
                     : WavetableOscillatorLinear(table, out, start, increment, count);
    // An empty block leaves here because the ramp code below writes values[0] unconditionally.
    if (count <= 0)
        return PhaseRamp(out, start, increment, 0);
    if (!std::isfinite(amount))
        amount = 0.0;
    if (!std::isfinite(amountIncrement))
        amountIncrement = 0.0;
    Scratch phases(count);
    const double next = PhaseRamp(phases.Get(), start, increment, count);
    float held = float(amount);
    const float* amounts = &held;
    // i >> 30 is 0 for every index below 2^30, so one held amount serves the whole block; the ramp
    // uses shift 0, one amount per sample.
    int32_t shift = 30;
    Scratch ramp(std::fabs(amountIncrement) >= 1e-10 ? count : 0);
    if (std::fabs(amountIncrement) >= 1e-10)
    {
        float* values = ramp.Get();
        double a = amount;
        values[0] = float(a);
        for (int32_t i = 1; i < count; ++i)
        {
            // Only the stored value is limited, not a: from -0.1 in steps of 0.05 the amounts are
            // 0, 0, 0, 0.05.
            a += amountIncrement;
            values[i] = std::clamp(float(a), 0.0f, 1.0f);
        }
        // A ramp of more than one sample is limited from its first value on.
        if (count > 1)
            values[0] = std::clamp(values[0], 0.0f, 1.0f);
        amounts = values;
        shift = 0;
    }
    ReadTableWithShape(table, type, out, phases.Get(), amounts, shift, count, cubic);
    return next;
}
