#pragma once

// Levels that move towards their targets across blocks: linearly over one block from the value
// applied before (NextBlockRamp), or over a fixed time whatever the blocks (MBlockGlide). A
// value counts as changed when it moved by 1e-10 or more. Settled (what plays first after a
// set-up, an activation or a load), the next block starts at its target instead.

#include <algorithm>
#include <cmath>
#include <cstdint>

// One block's ramp of a level whose last applied value is kept elsewhere: a parameter's ramp
// start, which every set-up (and a macro's first block after it) puts where the value stands.
template <typename Number>
inline bool NextBlockRamp(Number& applied, double target, int32_t n, double& start, double& step)
{
    if (std::fabs(target - double(applied)) < 1e-10 || n <= 0) [[likely]]
    {
        start = target;
        step = 0;
        return false;
    }
    if (applied != applied) [[unlikely]] // settled: no glide from what was applied before
    {
        applied = Number(target);
        start = target;
        step = 0;
        return false;
    }
    start = double(applied);
    step = (target - start) / n;
    applied = Number(target);
    return true;
}

// A level that glides to its target over a fixed number of samples, whatever the blocks'
// lengths, along an S-curve (smoothstep: no kink where it leaves or reaches a level, which a
// resonant filter or a faded voice would ring with). Each block gets the straight line between
// the curve's points at its ends. A new target starts a new glide from where the level stands;
// a block longer than what is left of the glide ramps over the whole block instead. Settled,
// the next block stands at its target.
struct MBlockGlide
{
    // Start and per-sample step for a block of n towards target; false: constant at target.
    bool Next(double target, int32_t n, int32_t glideSamples, double& start, double& step)
    {
        if (settled) [[unlikely]]
            StandAt(target);
        else if (std::fabs(target - aim) >= 1e-10) [[unlikely]]
        {
            from = value;
            aim = target;
            total = std::max(glideSamples, 1);
            done = 0;
        }
        if (done >= total || n <= 0) [[likely]]
        {
            value = start = aim;
            step = 0;
            return false;
        }
        start = value;
        done = n >= total - done ? total : done + n;
        const double x = double(done) / total;
        value = done >= total ? aim : from + (aim - from) * x * x * (3 - 2 * x);
        step = (value - start) / n;
        return true;
    }
    // Stands at v from now on, no glide running.
    void StandAt(double v)
    {
        from = value = aim = v;
        done = total = 0;
        settled = false;
    }
    // The next block stands at its target (audio thread, between blocks).
    void Settle() { settled = true; }
    bool Gliding() const { return done < total; }
    // Whether Next towards target would stand there and change nothing, so a caller may skip
    // it: no glide runs and no settle waits (one left waiting would snap the next change).
    bool StandsAt(double target) const { return aim == target && !Gliding() && !settled; }

    double value = 0, aim = 0, from = 0;
    int32_t done = 0, total = 0;
    bool settled = true;
};

// The glide of the levels that macros and hosts move: 20 ms at the processing rate, or the time
// given (at least one sample).
inline int32_t GlideSamples(double rate, double seconds = 0.02)
{
    return std::max(1, int32_t(std::lround((rate > 0 ? rate : 48000.0) * seconds)));
}

// The glide of a parameter whose ramp start marks a value put in place at once (a set-up's,
// SetNumber): such a value stands at once; every other change glides. The ramp start follows
// the value, so the next change is told from it. The glide runs in the level's units: the
// value itself, or what the caller makes of it (a gain's square).
template <typename Number>
inline bool NextParameterGlide(MBlockGlide& glide, Number& rampStart, double value, double level, int32_t n,
                               int32_t glideSamples, double& start, double& step)
{
    if (double(rampStart) == value && std::fabs(level - glide.aim) >= 1e-10) [[unlikely]]
        glide.Settle();
    rampStart = Number(value);
    return glide.Next(level, n, glideSamples, start, step);
}
template <typename Number>
inline bool NextParameterGlide(MBlockGlide& glide, Number& rampStart, double value, int32_t n,
                               int32_t glideSamples, double& start, double& step)
{
    return NextParameterGlide(glide, rampStart, value, value, n, glideSamples, start, step);
}
