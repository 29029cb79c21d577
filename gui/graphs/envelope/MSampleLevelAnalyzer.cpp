/*
 * Each setter stores its value and runs the whole analysis again. AnalyseSampleLevels converts the
 * times to sample indices, collects one raw peak per block and rescales after the loop, when the
 * loudest block is known. The envelope lock is held just to read the range and is released before
 * ReplaceEnvelopePoints takes it again.
 */
#include "gui/graphs/envelope/MSampleLevelAnalyzer.h"

#include "core/threads/MLock.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/envelope/MEnvelopeReplace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
int64_t SampleIndex(double seconds, double rate, int64_t length)
{
    const double v = std::nearbyint(seconds * rate);
    // Clamped before the cast, because converting a double beyond the int64_t range is undefined;
    // NaN and infinity become index 0.
    int64_t i = std::isfinite(v) ? int64_t(std::clamp(v, -1e15, 1e15)) : 0;
    i = std::min(i, length - 1);
    return i < 1 ? 0 : i;
}
} // namespace

int32_t AnalyseSampleLevels(MEnvelopeGraph& graph, const MAudioSample& sample, const MSampleLevelSettings& settings)
{
    const int64_t length = sample.GetLength();
    if (sample.GetChannelCount() < 1 || length < 1)
        return 0;
    const double rate = sample.GetSampleRate();
    const double detail = std::clamp(settings.detail, MSampleLevelAnalyzer::kMinDetail, MSampleLevelAnalyzer::kMaxDetail);
    // At least one sample a block, or the loop would never end.
    const int64_t block = std::max<int64_t>(1, int64_t(std::nearbyint(detail * rate)));
    const int64_t start = SampleIndex(settings.startTime, rate, length);
    const int64_t end = SampleIndex(settings.endTime, rate, length);
    double minX, maxX, minY, maxY;
    {
        MLockGuard guard(graph.GetEnvelopeLock(), true, MLockGuard::Shared);
        graph.GetRange(minX, maxX, minY, maxY);
    }
    const float* data = sample.GetChannel(0);
    std::vector<MEnvelopeNewPoint> points;
    const double r = 1.0 / double(end - start);
    float peak = 0;
    // At 44100 Hz a detail of 0.01 makes blocks of 441 samples, so start 0 and end 44099 give 100
    // points. With end at or before start the loop is not entered, r goes unused and the graph
    // receives an empty list.
    for (int64_t t = start; t < end; t += block)
    {
        const int64_t n = std::min(length - t, block);
        float level = 0;
        for (int64_t k = 0; k < n; ++k)
            level = std::max(level, std::fabs(data[t + k]));
        points.push_back({double(t - start) * (maxX - minX) * r + minX, double(level)});
        peak = std::max(peak, level);
    }
    // The floor of 1e-10 keeps silence from dividing by zero; its points land on minY.
    const double scale = (maxY - minY) * (1.0 / std::max(double(peak), 1e-10));
    for (MEnvelopeNewPoint& p : points)
        p.y = p.y * scale + minY;
    ReplaceEnvelopePoints(graph, points);
    return int32_t(points.size());
}

void MSampleLevelAnalyzer::SetStart(double seconds)
{
    settings.startTime = seconds;
    OnSettingChange();
}

void MSampleLevelAnalyzer::SetEnd(double seconds)
{
    settings.endTime = seconds;
    OnSettingChange();
}

void MSampleLevelAnalyzer::SetDetail(double seconds)
{
    settings.detail = std::clamp(seconds, kMinDetail, kMaxDetail);
    OnSettingChange();
}
