#include "plugin/frame/MAnalyzerHooks.h"

#include "core/threads/MTryLock.h"

int32_t MAnalyzerSourceCase(uint8_t configuration, int32_t selection)
{
    const bool first = (configuration & MAnalyzerHasFirstSignal) != 0;
    const bool third = (configuration & MAnalyzerHasThirdSignal) != 0;
    if (first && third)
        return selection;
    // Selections outside the tables feed nothing.
    if (selection < 0 || selection > 5)
        return -1;
    static const int32_t onlyFirst[6] = {0, 1, 3, 3, 3, 3};
    static const int32_t onlyThird[6] = {1, 2, 5, 1, 1, 1};
    if (first)
        return onlyFirst[selection];
    if (third)
        return onlyThird[selection];
    return 1;
}

template <class T>
bool MAnalyzerHooks::Register(std::unique_ptr<T>* slots, int32_t source, std::unique_ptr<T> object)
{
    if (source < 1 || source > kSources)
        return false;
    MLockGuard hold(lock);
    slots[source - 1] = std::move(object);
    return true;
}

bool MAnalyzerHooks::RegisterAnalyzer(int32_t source, std::unique_ptr<MAnalyzerSink> analyzer)
{
    return Register(analyzers, source, std::move(analyzer));
}

bool MAnalyzerHooks::RegisterTuner(int32_t source, std::unique_ptr<MTunerSink> tuner)
{
    return Register(tuners, source, std::move(tuner));
}

void MAnalyzerHooks::DestroyAll()
{
    active.store(false);
    MLockGuard hold(lock);
    for (int32_t k = 0; k < kSources; ++k)
    {
        analyzers[k].reset();
        tuners[k].reset();
    }
}

bool MAnalyzerHooks::Feed(int32_t source, float** channels, int32_t samples, int32_t channelCount)
{
    if (!active.load() || source < 1 || source > kSources || samples <= 0)
        return false;
    MTryLock held(lock, MLockGuard::Exclusive);
    if (!held.Held())
        return false;
    bool fed = false;
    if (MAnalyzerSink* analyzer = analyzers[source - 1].get())
    {
        // The pass hands one channel list as all three signals.
        analyzer->FeedSources(channels, channels, channels, samples, channelCount);
        fed = true;
    }
    if (MTunerSink* tuner = tuners[source - 1].get(); tuner && channelCount > 0)
    {
        tuner->Feed(channels[0], samples);
        fed = true;
    }
    return fed;
}
