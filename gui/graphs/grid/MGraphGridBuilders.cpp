// The operations that fill a grid with marks: integer, percent and step scales, linear scales
// with a unit, level and amplitude scales in dB, the logarithmic frequency scale, time scales and
// the four-bar scale. Marks are appended in ascending order of value.

#include "gui/graphs/grid/MGraphGrid.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"

#include <cmath>

namespace
{
using Marks = std::vector<std::unique_ptr<MGraphGridMark>>;

// ln(10) / 20, so exp(dB * kLn10Over20) is the amplitude ratio of a decibel value: -20 gives 0.1.
constexpr double kLn10Over20 = 0.11512925464970228;

MString Decimal(int64_t n)
{
    return MString::FromInteger(n, 10, 0, u' ');
}

// Tests from coarse to fine, so a number takes the most important level it qualifies for. With
// major 20 and divisors 5 and 1, 40 gets level 0, 15 level 1 and 7 level 2. A zero divisor skips
// its test.
int8_t IntegerLevel(int64_t n, int32_t major, const MGraphGrid::Steps& steps)
{
    if (major != 0 && n % major == 0)
        return 0;
    if (steps.d1 != 0 && n % steps.d1 == 0)
        return 1;
    if (steps.d2 != 0 && n % steps.d2 == 0)
        return 2;
    return 3;
}

// The order sets the preference: 30 yields 5, 24 yields 6, and a number that none of them divides,
// such as 7, yields 1. The result divides x exactly, which ChooseSteps relies on.
int32_t FirstDivisor(int32_t x)
{
    for (int32_t d : {5, 6, 8, 4, 9, 3, 2})
        if (x % d == 0)
            return d;
    return 1;
}

// 1, 1.5, 2 ... 9.5 per decade from 1 Hz, then the top of the audio range.
struct FrequencyRow
{
    double hz;
    int8_t level;
    MString label;
};

// Built on the first call and kept from then on. Rows ascend in frequency, which lets
// ConstructFrequencyAxis stop at the first one above its range.
const std::vector<FrequencyRow>& FrequencyTable()
{
    static const std::vector<FrequencyRow> table = []
    {
        std::vector<FrequencyRow> rows;
        for (double decade : {1.0, 10.0, 100.0, 1000.0})
            for (int32_t k = 0; k < 18; ++k)
            {
                const double mantissa = 1.0 + 0.5 * k;
                const bool half = (k % 2) != 0;
                const int32_t whole = int32_t(mantissa);
                const int8_t level = half ? 2 : (whole == 1 || whole == 2 || whole == 5) ? 0 : 1;
                const double hz = mantissa * decade;
                MString label;
                // 1500 Hz shows as 1.5k and 2.5 Hz as 2.5, while 25 and 250 Hz need no decimal.
                const double shown = hz >= 1000.0 ? hz / 1000.0 : hz;
                label = half && shown < 10.0 ? MString(MFormatter("{0.1}").Arg(shown).GetResult())
                                             : Decimal(int64_t(std::lround(shown)));
                if (hz >= 1000.0)
                    label.Append(MString("k"));
                rows.push_back(FrequencyRow{hz, level, label});
            }
        rows.push_back(FrequencyRow{10000.0, 0, MString("10k")});
        rows.push_back(FrequencyRow{12000.0, 2, MString("12k")});
        rows.push_back(FrequencyRow{15000.0, 2, MString("15k")});
        rows.push_back(FrequencyRow{18000.0, 2, MString("18k")});
        rows.push_back(FrequencyRow{20000.0, 0, MString("20k")});
        return rows;
    }();
    return table;
}
} // namespace

// Each divisor divides the one before it, so a walk by step that starts on a multiple of step
// meets the multiples of major, d1 and d2. For 1000 the repeated division gives 200, 40 and 8;
// counts below 10 keep a mark for each whole number.
MGraphGrid::Steps MGraphGrid::ChooseSteps(int32_t major)
{
    Steps s;
    if (major < 10)
        return s;
    switch (major)
    {
    case 10:
    case 12:
        return Steps{2, 1, 1};
    case 20:
    case 25:
        return Steps{5, 1, 1};
    case 50:
        return Steps{10, 2, 1};
    case 60:
    case 100:
        return Steps{20, 5, 1};
    case 180:
        return Steps{60, 10, 2};
    default:
        break;
    }
    s.d1 = major / FirstDivisor(major);
    s.d2 = s.d1 / FirstDivisor(s.d1);
    s.step = s.d2 / FirstDivisor(s.d2);
    return s;
}

// Invalid input adds nothing, so the builders that call this end with an empty grid. The 64-bit
// counter can step past an end near the 32-bit limit without overflowing. From -100 to 100, n = 0
// lands at 100 / 200 = 0.5.
void MGraphGrid::AddIntegerMarks(Marks& marks, int32_t from, int32_t to, int32_t major, bool percent,
                                 bool excludeEnd)
{
    if (major < 1 || from >= to)
        return;
    const Steps steps = ChooseSteps(major);
    const double span = double(to) - double(from);
    for (int64_t n = from; excludeEnd ? n < to : n <= to; n += steps.step)
    {
        MString label = Decimal(n);
        if (percent)
            label.Append(MString("%"));
        marks.push_back(std::make_unique<MGraphGridMark>((double(n) - from) / span, label,
                                                         IntegerLevel(n, major, steps)));
    }
}

void MGraphGrid::SetPercentMarks(int32_t from, int32_t to, int32_t major)
{
    Marks marks;
    AddIntegerMarks(marks, from, to, major, true, false);
    ReplaceMarks(std::move(marks));
}

void MGraphGrid::SetIntegerMarks(int32_t from, int32_t to, int32_t major)
{
    Marks marks;
    AddIntegerMarks(marks, from, to, major, false, false);
    ReplaceMarks(std::move(marks));
}

void MGraphGrid::SetStepMarks(int32_t from, int32_t to, int32_t major)
{
    Marks marks;
    AddIntegerMarks(marks, from, to, major, false, true);
    // The unlabelled mark closes the axis after the last step: 0 to 16 with major 4 labels 0 to 15
    // and ends here. The check keeps the grid empty on invalid input.
    if (!marks.empty())
        marks.push_back(std::make_unique<MGraphGridMark>(1.0, MString(), int8_t(0)));
    ReplaceMarks(std::move(marks));
}

void MGraphGrid::SetLinearMarks(double minimum, double maximum, int32_t major, const MString& unit)
{
    Marks marks;
    if (std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum - 1e-10 && major >= 1 &&
        maximum - minimum < 1e7)
    {
        MString suffix;
        if (!unit.IsEmpty())
        {
            suffix = MString(" ");
            suffix.Append(unit);
        }
        int64_t first = int64_t(std::nearbyint(minimum));
        const int64_t last = int64_t(std::nearbyint(maximum));
        // The remainder takes the sign of first, so this moves towards zero onto a multiple of
        // major: -50 with major 20 becomes -40. Without it, steps above 1 could miss zero and the
        // labelled multiples.
        if (first < 0 && last >= 0)
            first -= first % major;
        const Steps steps = ChooseSteps(major);
        for (int64_t n = first; n <= last; n += steps.step)
        {
            MString label = Decimal(n);
            label.Append(suffix);
            marks.push_back(std::make_unique<MGraphGridMark>((double(n) - minimum) / (maximum - minimum), label,
                                                             IntegerLevel(n, major, steps)));
        }
    }
    ReplaceMarks(std::move(marks));
}

// Positions follow the square root of the amplitude, which widens the quiet end: with top 0, -40
// dB has amplitude 0.01 and sits at 0.1. Multiples of 6 get level 0, odd multiples of 3 level 1,
// the rest level 2.
std::unique_ptr<MGraphGrid> MGraphGrid::ConstructLevelAxis(int32_t top)
{
    static const int8_t kLevels[6] = {0, 2, 2, 1, 2, 2};
    auto grid = std::make_unique<MGraphGrid>();
    Marks marks;
    marks.push_back(std::make_unique<MGraphGridMark>(0.0, MString("silence"), int8_t(0)));
    for (int32_t n = -120; n <= top; ++n)
    {
        MFormatter text("{0} dB");
        text.Arg(n);
        marks.push_back(std::make_unique<MGraphGridMark>(std::sqrt(std::exp((n - top) * kLn10Over20)),
                                                         text.GetResult(), kLevels[std::abs(n) % 6]));
    }
    grid->ReplaceMarks(std::move(marks));
    return grid;
}

std::unique_ptr<MGraphGrid> MGraphGrid::ConstructAmplitudeAxis(int32_t top)
{
    auto grid = std::make_unique<MGraphGrid>();
    Marks marks;
    marks.push_back(std::make_unique<MGraphGridMark>(0.0, MString("silence"), int8_t(0)));
    for (int32_t n = -90; n <= top; ++n)
    {
        MFormatter text("{0} dB");
        text.Arg(n);
        // Quiet marks crowd together near 0, so importance drops by one for each 24 dB below top:
        // with top 0, -23 is still level 0, -24 is level 1 and -72 level 3. The cap keeps the
        // value within int8_t.
        const int32_t level = std::min(std::abs(top - n) / 24, 100);
        marks.push_back(
            std::make_unique<MGraphGridMark>(std::exp((n - top) * kLn10Over20), text.GetResult(), int8_t(level)));
    }
    grid->ReplaceMarks(std::move(marks));
    return grid;
}

// Marks are spaced by logarithm: from 20 to 20000 Hz, 200 Hz lands at 1/3. A limit that is not in
// the table gets no mark of its own, and a non-positive minimum or an empty range gives a grid
// without marks.
std::unique_ptr<MGraphGrid> MGraphGrid::ConstructFrequencyAxis(int32_t minHz, int32_t maxHz)
{
    auto grid = std::make_unique<MGraphGrid>();
    if (minHz <= 0 || maxHz <= minHz)
        return grid;
    const double lnMin = std::log(double(minHz)), lnMax = std::log(double(maxHz));
    Marks marks;
    bool started = false;
    for (const FrequencyRow& row : FrequencyTable())
    {
        const double rounded = std::nearbyint(row.hz);
        if (!started && rounded < minHz)
            continue;
        started = true;
        if (rounded > maxHz)
            break;
        marks.push_back(std::make_unique<MGraphGridMark>((std::log(row.hz) - lnMin) / (lnMax - lnMin), row.label,
                                                         row.level));
    }
    grid->ReplaceMarks(std::move(marks));
    return grid;
}

void MGraphGrid::SetTimeMarks(double start, double end, double step, double rangeEnd)
{
    Marks marks;
    const bool usable = std::isfinite(start) && std::isfinite(end) && std::isfinite(step) && step > 0.0 &&
                        start < end && (rangeEnd == 1.7e308 || (std::isfinite(rangeEnd) && rangeEnd > start));
    if (usable)
    {
        auto wholeMs = [](double seconds)
        {
            // Below 9e15 a double still holds each integer exactly, so the later conversion to
            // int64_t loses nothing.
            const double ms = seconds * 1000.0;
            return std::fabs(ms) < 9e15 && std::fabs(ms - std::nearbyint(ms)) < 1e-10;
        };
        if (wholeMs(end) && wholeMs(start) && wholeMs(step) && std::nearbyint(step * 1000.0) >= 1.0)
        {
            const int64_t startMs = int64_t(std::nearbyint(start * 1000.0));
            const int64_t endMsInt = int64_t(std::nearbyint(end * 1000.0));
            const bool msLabels = endMsInt <= 10000;
            // A given rangeEnd replaces end both for the last mark and as position 1: with start 0
            // and rangeEnd 8, the mark at 4 s lands at 0.5.
            const double endMs = (rangeEnd != 1.7e308 ? rangeEnd : end) * 1000.0;
            const int64_t last = int64_t(std::nearbyint(endMs));
            // A step that would give more marks than a grid can lay out in a paint is coarsened
            // by decades, so long ranges keep their labels and stay cheap.
            int64_t major = int64_t(std::nearbyint(step * 1000.0));
            Steps steps = ChooseSteps(int32_t(std::min<int64_t>(major, INT32_MAX)));
            // One hour with a step of 1 s begins with major 1000 and a mark every 8 ms, 450000
            // steps; one round gives major 10000 and 80 ms, 45000 steps. The limit on major keeps
            // the product within 32 bits.
            while ((last - startMs) / std::max<int64_t>(steps.step, 1) >= kMaxTimeMarks && major < INT32_MAX / 10)
            {
                major *= 10;
                steps = ChooseSteps(int32_t(major));
            }
            const int64_t s = std::max<int64_t>(steps.step, 1);
            for (int64_t t = startMs; t <= last && int32_t(marks.size()) <= kMaxTimeMarks; t += s)
                marks.push_back(std::make_unique<MGraphGridMark>(
                    double(t - startMs) / (endMs - double(startMs)),
                    FormatTimeLabel(int32_t(std::clamp<int64_t>(t, 0, INT32_MAX)), msLabels),
                    IntegerLevel(t, int32_t(major), steps)));
        }
        else
        {
            // Times that are not whole milliseconds take this path. Each position is computed from
            // the index instead of by repeated addition, so rounding errors do not accumulate.
            const double spacing = std::max(step, (end - start) / kMaxTimeMarks);
            for (int64_t i = 0;; ++i)
            {
                const double x = start + double(i) * spacing;
                if (x > end || int32_t(marks.size()) > kMaxTimeMarks)
                    break;
                marks.push_back(std::make_unique<MGraphGridMark>(
                    (x - start) / (end - start),
                    FormatTimeLabel(int32_t(std::clamp(std::nearbyint(x * 1000.0), 0.0, 2147483647.0)), true),
                    int8_t(0)));
            }
        }
    }
    ReplaceMarks(std::move(marks));
}

std::unique_ptr<MGraphGrid> MGraphGrid::ConstructBarsAxis()
{
    auto grid = std::make_unique<MGraphGrid>();
    Marks marks;
    for (int32_t bar = 1; bar <= 4; ++bar)
    {
        marks.push_back(std::make_unique<MGraphGridMark>((bar - 1) / 4.0, Decimal(bar), int8_t(0)));
        // Beats take level 1, so the full view draws them as lines between the bar labels. Beat 3
        // of bar 2 lies at 0.25 + 2/16 = 0.375 and reads 2.3.
        for (int32_t beat = 2; beat <= 4; ++beat)
        {
            MString label = Decimal(bar);
            label.Append(MString("."));
            label.Append(Decimal(beat));
            marks.push_back(
                std::make_unique<MGraphGridMark>((bar - 1) / 4.0 + (beat - 1) / 16.0, label, int8_t(1)));
        }
    }
    // Paint treats the last mark as the end of the axis; without this one that would be beat 4.4
    // at 0.9375.
    marks.push_back(std::make_unique<MGraphGridMark>(1.0, MString(), int8_t(0)));
    grid->ReplaceMarks(std::move(marks));
    return grid;
}
