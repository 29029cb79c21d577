#include "dsp/crossovers/MIIRCrossover.h"

#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
constexpr int32_t kSecondOrderLowPass = 4, kSecondOrderHighPass = 5, kSecondOrderAllPass = 10;
constexpr int32_t kFirstOrderAllPass = 11;
constexpr double kButterworthQ = 0.7071067811865476;

// The stage and plan arrays' storage: m entries below 3, else the next power of two; never
// given back.
template <class T> void SizeStages(std::vector<T>& stages, int32_t m)
{
    m = std::max(m, 0);
    if (size_t(m) > stages.capacity())
    {
        size_t wanted = size_t(m);
        if (m >= 3)
            wanted = std::bit_ceil(size_t(m));
        stages.reserve(wanted);
    }
    stages.resize(size_t(m));
}

// The sections of every band's two paths at the steepest slope (five sections a stage, the
// splits' stages run twice): the most a bank of k bands plans.
int32_t SteepestPlanLength(int32_t k)
{
    constexpr int32_t m = MBandSplitStage::kMaxSections;
    int32_t total = 0;
    for (int32_t a = 0; a < k; ++a)
        total += 2 * ((a >= 1 ? 2 * m : 0) + 2 * m * (k - 1 - a)) + std::max(a - 1, 0) * m;
    return total;
}

// The 12 dB/oct pair (Q 0.5) sums to minus a first-order all-pass whose pole is the pair's
// double pole; the first-order all-pass design places its pole at exp(-w) instead, which is
// close only at low frequencies (a 0.2 dB ripple in the summed bands near the top of the band).
// The all-pass keeps its form (p - z^-1) / (1 - p z^-1) with the pair's pole.
void MatchFirstOrderAllPass(MBiquad& allPass, const MBiquad& lowPass)
{
    const double pole = 0.5 * lowPass.c1; // (1 - r z^-1)^2 has c1 = 2r
    allPass.b0 = pole;
    allPass.b1 = -1.0;
    allPass.c1 = pole;
    allPass.changed = true;
}

void SetupStage(MBandSplitStage& stage, int32_t count, int32_t type, double hz, double rate, const double* q)
{
    stage.count = count;
    for (int32_t j = 0; j < count; ++j)
        stage.sections[j].Setup(type, 0.0, hz, rate, q[j]);
}

// The sections of one path (a band's, or one stage's) with their records, for one lane of the
// lane kernel. A path longer than the room is marked and runs in pieces instead.
struct PathSections
{
    // Nine bands at the steepest slope (the multiband host's most) need 80.
    static constexpr int32_t kRoom = 96;

    void Add(MBandSplitStage& stage, MBandSplitRecord& record)
    {
        for (int32_t i = 0; i < stage.count; ++i)
        {
            if (count == kRoom)
            {
                overflow = true;
                return;
            }
            sections[count] = &stage.sections[i];
            states[count] = &record.sections[i];
            ++count;
        }
    }

    BiquadRecord* sections[kRoom];
    MBiquadState* states[kRoom];
    int32_t count = 0;
    bool overflow = false;
};

// Paths side by side, lane i from inputs[i] into outputs[i].
void RunLanes(const PathSections* paths, int32_t lanes, const float* const* inputs, float* const* outputs,
              int32_t n)
{
    BiquadLanes set;
    set.laneCount = lanes;
    for (int32_t i = 0; i < lanes; ++i)
    {
        set.sectionCounts[i] = paths[i].count;
        set.filters[i] = paths[i].sections;
        set.states[i] = paths[i].states;
        set.inputs[i] = inputs[i];
        set.outputs[i] = outputs[i];
    }
    ProcessBiquadLanes(&set, n);
}

// One band path too long for a lane's room: pieces, each filtering the output of the one before.
class PathBatch
{
public:
    PathBatch(const float* input, float* output, int32_t n) : m_source(input), m_output(output), m_length(n)
    {}

    void Add(MBandSplitStage& stage, MBandSplitRecord& record)
    {
        for (int32_t i = 0; i < stage.count; ++i)
        {
            if (m_piece.count == PathSections::kRoom)
                Run();
            m_piece.sections[m_piece.count] = &stage.sections[i];
            m_piece.states[m_piece.count] = &record.sections[i];
            ++m_piece.count;
        }
    }

    // Runs what is gathered; with nothing gathered at all the input is copied.
    void Finish() { Run(); }

private:
    void Run()
    {
        if (m_piece.count == 0 && m_source == m_output)
            return;
        RunLanes(&m_piece, 1, &m_source, &m_output, m_length);
        m_source = m_output;
        m_piece.count = 0;
    }

    PathSections m_piece;
    const float* m_source;
    float* m_output;
    int32_t m_length;
};
} // namespace

const char* const MIIRCrossover::kSlopeNames[kSlopeCount] = {
    "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};

// ---- MBandSplitState ----

MBandSplitState::~MBandSplitState()
{
    records.Free();
    work.Free();
}

void MBandSplitState::ChangeBandCount(int32_t k)
{
    k = std::max(k, 0);
    if (k == bandCount)
        return;
    bandCount = k;
    records.SetCount(4 * k * k);
    Reset();
}

void MBandSplitState::SetCapacity(int32_t n)
{
    n = std::max(n, 0);
    if (records.GetCount() > n)
        records.SetCount(n);
    records.SetCapacity(n);
}

void MBandSplitState::Clear()
{
    Reset();
    records.SetCount(0);
    records.SetCapacity(0);
    bandCount = 0;
}

void MBandSplitState::Reset()
{
    for (MBandSplitRecord& r : records)
        r = MBandSplitRecord{};
}

void MBandSplitState::ReserveWork(int32_t n)
{
    // Written before it is read in every block: room only, not cleared ahead, so a reserve for
    // the longest block costs memory only where the blocks write.
    if (n > work.GetCapacity())
        work.SetCapacity(n);
    workLength = std::max(workLength, n);
}

// ---- MIIRCrossover ----

double MIIRCrossover::LimitSplit(double hz, double sampleRate)
{
    const double highest = kMaximumSplitRatio * sampleRate;
    if (!std::isfinite(hz))
        hz = kMinimumSplitHz;
    hz = std::max(hz, kMinimumSplitHz);
    return std::isfinite(highest) && highest > 0.0 ? std::min(hz, highest) : hz;
}

void MIIRCrossover::Design(int32_t k, const double* splitHz, double sampleRate, int32_t s)
{
    slope = std::clamp(s, 0, kSlopeCount - 1);
    bandCount = std::max(k, 1);
    SizeStages(highPass, bandCount - 1);
    SizeStages(lowPass, bandCount - 1);
    SizeStages(allPass, bandCount);
    if (bandCount < 2)
    {
        PlanPaths();
        return;
    }

    // Butterworth pole qualities of order 2m, in falling order.
    double q[MBandSplitStage::kMaxSections];
    int32_t sections = 1;
    if (slope >= 3)
    {
        sections = slope - 2;
        for (int32_t j = 1; j <= sections; ++j)
            q[j - 1] =
                1.0 / (2.0 * std::cos((2 * sections - 2 * j + 1) * std::numbers::pi / (4.0 * sections)));
    }
    else
        q[0] = slope == 2 ? 0.5 : kButterworthQ;

    for (int32_t j = 0; j + 1 < bandCount; ++j)
    {
        const double hz = LimitSplit(splitHz[j], sampleRate);
        switch (slope)
        {
        case 0:
        case 1: {
            const int32_t low = slope == 0 ? 14 : 12;
            SetupStage(lowPass[j], 1, low, hz, sampleRate, q);
            SetupStage(highPass[j], 1, low + 1, hz, sampleRate, q);
            allPass[j].count = 0;
            break;
        }
        default:
            SetupStage(lowPass[j], sections, kSecondOrderLowPass, hz, sampleRate, q);
            SetupStage(highPass[j], sections, kSecondOrderHighPass, hz, sampleRate, q);
            SetupStage(allPass[j], sections, slope == 2 ? kFirstOrderAllPass : kSecondOrderAllPass, hz,
                       sampleRate, q);
            if (slope == 2)
                MatchFirstOrderAllPass(allPass[j].sections[0], lowPass[j].sections[0]);
            break;
        }
    }
    PlanPaths();
}

void MIIRCrossover::PlanPaths()
{
    // Counted first, in room for the steepest slope at this band count: a slope change on the
    // audio thread allocates nothing, only more bands do (as for the stages).
    int32_t total = 0;
    for (int32_t a = 0; a < bandCount; ++a)
        for (const bool compensated : {true, false})
            CollectPath(a, compensated,
                        [&](MBandSplitStage& stage, int32_t, int32_t) { total += stage.count; });
    const size_t room = size_t(std::max(total, SteepestPlanLength(bandCount)));
    if (room > m_planSections.capacity())
    {
        m_planSections.reserve(room);
        m_planStates.reserve(room);
    }
    SizeStages(m_plans, 2 * bandCount);
    SizeStages(m_planSections, total);
    SizeStages(m_planStates, total);
    int32_t at = 0;
    for (int32_t a = 0; a < bandCount; ++a)
        for (const bool compensated : {true, false})
        {
            PathPlan& plan = m_plans[size_t(2 * a + (compensated ? 0 : 1))];
            plan.first = at;
            plan.negate =
                CollectPath(a, compensated, [&](MBandSplitStage& stage, int32_t row, int32_t column) {
                    for (int32_t i = 0; i < stage.count; ++i, ++at)
                    {
                        m_planSections[size_t(at)] = &stage.sections[i];
                        m_planStates[size_t(at)] =
                            ptrdiff_t(row * bandCount + column) * ptrdiff_t(sizeof(MBandSplitRecord)) +
                            ptrdiff_t(i) * ptrdiff_t(sizeof(MBiquadState));
                    }
                });
            plan.count = at - plan.first;
        }
    m_plannedBands = bandCount;
    m_plannedSlope = slope;
    m_plannedStages[0] = highPass.data();
    m_plannedStages[1] = lowPass.data();
    m_plannedStages[2] = allPass.data();
}

void MIIRCrossover::ProcessBand(MBandSplitState& state, int32_t band, const float* input, float* output,
                                int32_t n)
{
    ProcessPath(state, band, input, output, n, true);
}

void MIIRCrossover::ProcessBandUncompensated(MBandSplitState& state, int32_t band, const float* input,
                                             float* output, int32_t n)
{
    ProcessPath(state, band, input, output, n, false);
}

template <class Add> bool MIIRCrossover::CollectPath(int32_t a, bool compensated, Add&& add)
{
    const int32_t k = bandCount;
    if (slope <= 1)
    {
        for (int32_t j = 0; j < a; ++j)
            add(highPass[j], 4 * a, j);
        if (a < k - 1)
            add(lowPass[a], 4 * a + 2, 0);
        return false;
    }
    if (compensated)
        for (int32_t j = 0; j + 2 <= a; ++j)
            add(allPass[j], 4 * a + 1, j);
    const bool twice = slope > 2;
    if (a >= 1)
    {
        add(highPass[a - 1], 4 * a, 0);
        if (twice)
            add(highPass[a - 1], 4 * a, 1);
    }
    for (int32_t j = a; j + 1 < k; ++j)
    {
        add(lowPass[j], 4 * a + 2, j);
        if (twice)
            add(lowPass[j], 4 * a + 3, j);
    }
    return slope == 2 && (a & 1);
}

void MIIRCrossover::ProcessPath(MBandSplitState& state, int32_t a, const float* input, float* output,
                                int32_t n, bool compensated)
{
    MBandSplitState* states[1] = {&state};
    ProcessPaths(1, states, &a, &input, &output, n, compensated);
}

void MIIRCrossover::ProcessPaths(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                                 const float* const* inputs, float* const* outputs, int32_t n,
                                 bool compensated)
{
    lanes = std::clamp(lanes, 0, int32_t(BiquadLanes::kMaxLanes));
    for (int32_t i = 0; i < lanes; ++i)
        states[i]->SetBandCount(bandCount);
    if (n <= 0)
        return;
    if (!PathsPlanned() || !RunPlannedPaths(lanes, states, bands, inputs, outputs, n, compensated))
        RunWalkedPaths(lanes, states, bands, inputs, outputs, n, compensated);
}

[[gnu::noinline]] void MIIRCrossover::RunWalkedPaths(int32_t lanes, MBandSplitState* const* states,
                                                     const int32_t* bands, const float* const* inputs,
                                                     float* const* outputs, int32_t n, bool compensated)
{
    PathSections paths[BiquadLanes::kMaxLanes];
    const float* laneInputs[BiquadLanes::kMaxLanes];
    float* laneOutputs[BiquadLanes::kMaxLanes];
    bool negate[BiquadLanes::kMaxLanes];
    int32_t used = 0;
    bool overflow = false;
    for (int32_t i = 0; i < lanes; ++i)
    {
        if (bands[i] < 0 || bands[i] >= bandCount)
            continue;
        MBandSplitState& state = *states[i];
        PathSections& path = paths[used];
        negate[used] =
            CollectPath(bands[i], compensated, [&](MBandSplitStage& stage, int32_t row, int32_t column) {
                path.Add(stage, state.Record(row, column));
            });
        overflow = overflow || path.overflow;
        laneInputs[used] = inputs[i];
        laneOutputs[used] = outputs[i];
        ++used;
    }
    if (used == 0)
        return;
    if (!overflow)
        RunLanes(paths, used, laneInputs, laneOutputs, n);
    else
    {
        // Only more bands than any host offers get here; the lanes then run one after the other.
        for (int32_t i = 0; i < lanes; ++i)
        {
            if (bands[i] < 0 || bands[i] >= bandCount)
                continue;
            PathBatch path(inputs[i], outputs[i], n);
            MBandSplitState& state = *states[i];
            CollectPath(bands[i], compensated, [&](MBandSplitStage& stage, int32_t row, int32_t column) {
                path.Add(stage, state.Record(row, column));
            });
            path.Finish();
        }
    }
    for (int32_t i = 0; i < used; ++i)
        if (negate[i])
            NegateInPlace(laneOutputs[i], n);
}

bool MIIRCrossover::RunPlannedPaths(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                                    const float* const* inputs, float* const* outputs, int32_t n,
                                    bool compensated)
{
    // The kernel takes the plan's run of sections as it stands; only the state pointers are the
    // channel's own, its records' start plus the planned offsets.
    BiquadLanes set;
    MBiquadState* room[BiquadLanes::kMaxLanes][PathSections::kRoom];
    bool negate[BiquadLanes::kMaxLanes];
    const PathPlan* plans = m_plans.data() + (compensated ? 0 : 1);
    const ptrdiff_t* places = m_planStates.data();
    BiquadRecord* const* sections = m_planSections.data();
    const int32_t k = bandCount;
    int32_t used = 0;
    for (int32_t i = 0; i < lanes; ++i)
    {
        const int32_t band = bands[i];
        if (band < 0 || band >= k)
            continue;
        const PathPlan& plan = plans[2 * band];
        if (plan.count > PathSections::kRoom)
            return false; // nothing run yet: the lanes go one after the other instead
        char* records = reinterpret_cast<char*>(states[i]->records.GetData());
        const ptrdiff_t* offsets = places + plan.first;
        MBiquadState** laneStates = room[used];
        for (int32_t s = 0; s < plan.count; ++s)
            laneStates[s] = reinterpret_cast<MBiquadState*>(records + offsets[s]);
        negate[used] = plan.negate;
        set.sectionCounts[used] = plan.count;
        set.filters[used] = sections + plan.first;
        set.states[used] = laneStates;
        set.inputs[used] = inputs[i];
        set.outputs[used] = outputs[i];
        ++used;
    }
    if (used == 0)
        return true;
    set.laneCount = used;
    ProcessBiquadLanes(&set, n);
    for (int32_t i = 0; i < used; ++i)
        if (negate[i])
            NegateInPlace(set.outputs[i], n);
    return true;
}

void MIIRCrossover::ProcessBands(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                                 const float* const* inputs, float* const* outputs, int32_t n)
{
    ProcessPaths(lanes, states, bands, inputs, outputs, n, true);
}

void MIIRCrossover::ProcessBandCascade(MBandSplitState& state, int32_t a, const float* input, float* output,
                                       int32_t n)
{
    MBandSplitState* states[1] = {&state};
    ProcessBandCascades(1, states, &a, &input, &output, n);
}

void MIIRCrossover::ProcessBandCascades(int32_t lanes, MBandSplitState* const* states, const int32_t* bands,
                                        const float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t k = bandCount;
    lanes = std::clamp(lanes, 0, int32_t(BiquadLanes::kMaxLanes));
    if (n <= 0)
        return;
    const int32_t firstSharing = slope <= 1 ? 1 : 2;
    // The two lowest bands share nothing above the first-order slopes: their paths alone.
    bool shares = slope <= 1;
    for (int32_t i = 0; i < lanes; ++i)
        shares = shares || bands[i] >= firstSharing;
    if (!shares)
    {
        ProcessPaths(lanes, states, bands, inputs, outputs, n, false);
        return;
    }
    // The lanes whose band is in the bank, and which of them pass the shared part first.
    int32_t used = 0, sharing = 0;
    MBandSplitState* laneStates[BiquadLanes::kMaxLanes];
    int32_t laneBands[BiquadLanes::kMaxLanes];
    const float* laneInputs[BiquadLanes::kMaxLanes];
    float* laneOutputs[BiquadLanes::kMaxLanes];
    for (int32_t i = 0; i < lanes; ++i)
    {
        states[i]->SetBandCount(k);
        if (bands[i] < 0 || bands[i] >= k)
            continue;
        laneStates[used] = states[i];
        laneBands[used] = bands[i];
        laneInputs[used] = inputs[i];
        laneOutputs[used] = outputs[i];
        ++used;
    }
    if (used == 0)
        return;
    // Lanes that pass the shared part go first.
    for (int32_t i = 0; i < used; ++i)
        if (laneBands[i] >= firstSharing)
        {
            std::swap(laneStates[i], laneStates[sharing]);
            std::swap(laneBands[i], laneBands[sharing]);
            std::swap(laneInputs[i], laneInputs[sharing]);
            std::swap(laneOutputs[i], laneOutputs[sharing]);
            ++sharing;
        }
    float* work[BiquadLanes::kMaxLanes];
    const float* sources[BiquadLanes::kMaxLanes];
    for (int32_t i = 0; i < used; ++i)
        sources[i] = laneInputs[i];
    if (sharing > 0)
    {
        // The part the higher bands share, carried in each state's work buffer from the band
        // below: the high-pass below the band (orders 0 and 1) or the all-pass of the split
        // below it.
        PathSections paths[BiquadLanes::kMaxLanes];
        const float* from[BiquadLanes::kMaxLanes];
        for (int32_t i = 0; i < sharing; ++i)
        {
            const int32_t a = laneBands[i];
            laneStates[i]->ReserveWork(n);
            work[i] = laneStates[i]->work.GetData();
            if (slope <= 1)
                paths[i].Add(highPass[a - 1], laneStates[i]->Record(4 * (a - 1), 0));
            else
                paths[i].Add(allPass[a - 2], laneStates[i]->Record(4 * a + 1, a - 2));
            from[i] = a == firstSharing ? laneInputs[i] : work[i];
            sources[i] = work[i];
        }
        RunLanes(paths, sharing, from, work, n);
    }
    if (slope >= 2)
    {
        ProcessPaths(used, laneStates, laneBands, sources, laneOutputs, n, false);
        return;
    }
    PathSections paths[BiquadLanes::kMaxLanes];
    int32_t filtered = 0;
    for (int32_t i = 0; i < used; ++i)
    {
        const int32_t a = laneBands[i];
        if (a == k - 1)
        {
            VectorCopy(laneOutputs[i], sources[i], n);
            continue;
        }
        paths[filtered].Add(lowPass[a], laneStates[i]->Record(4 * a + 2, 0));
        sources[filtered] = sources[i];
        laneOutputs[filtered] = laneOutputs[i];
        ++filtered;
    }
    if (filtered > 0)
        RunLanes(paths, filtered, sources, laneOutputs, n);
}

void MIIRCrossover::ProcessAllPass(MBandSplitState& state, int32_t row, const float* source,
                                   float* destination, int32_t n)
{
    if (n <= 0)
        return;
    if (slope <= 1)
    {
        if (source != destination)
            VectorCopy(destination, source, n);
        return;
    }
    const int32_t k = bandCount;
    state.SetBandCount(k);
    row = std::clamp(row, 0, k - 1);
    PathBatch path(source, destination, n);
    for (int32_t j = 0; j + 1 < k; ++j)
        path.Add(allPass[j], state.Record(4 * row + 1, j));
    path.Finish();
    // The first-order all-pass is the negated sum of its split's two bands: an odd number of
    // them would leave this channel in opposite polarity to the summed bands.
    if (slope == 2 && (k & 1) == 0)
        NegateInPlace(destination, n);
}
