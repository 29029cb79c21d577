/*
 * Keeps up to one analyzer and one tuner per signal source and passes captured audio to them. Each
 * slot holds either an owned object or a plain pointer to a display owned elsewhere; registering
 * or attaching one clears the other. Slot changes take the lock, while Feed only tries it and
 * gives up when it is busy. Displays must be detached before they are destroyed.
 */
#include "plugin/frame/MAnalyzerHooks.h"

#include "core/threads/MTryLock.h"

#include <type_traits>

int32_t MAnalyzerSourceCase(uint8_t configuration, int32_t selection)
{
    const bool first = (configuration & MAnalyzerHasFirstSignal) != 0;
    const bool third = (configuration & MAnalyzerHasThirdSignal) != 0;
    if (first && third)
        return selection;
    // Selections outside the tables feed nothing.
    if (selection < 0 || selection > 5)
        return -1;
    // With only the first signal, selection 2 gives case 3, the first and second signals as a
    // pair. With only the third, selection 0 gives case 1, the second signal alone.
    static const int32_t onlyFirst[6] = {0, 1, 3, 3, 3, 3};
    static const int32_t onlyThird[6] = {1, 2, 5, 1, 1, 1};
    if (first)
        return onlyFirst[selection];
    if (third)
        return onlyThird[selection];
    return 1;
}

// Ownership has passed by the time the source is checked, so a refused object is deleted on
// return.
template <class T>
bool MAnalyzerHooks::Register(std::unique_ptr<T>* slots, int32_t source, std::unique_ptr<T> object)
{
    if (source < 1 || source > kSources)
        return false;
    MLockGuard hold(lock);
    slots[source - 1] = std::move(object);
    // An owned object replaces a display the slot pointed at.
    if constexpr (std::is_same_v<T, MAnalyzerSink>)
        analyzerViews[source - 1] = nullptr;
    else
        tunerViews[source - 1] = nullptr;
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

bool MAnalyzerHooks::AttachAnalyzer(int32_t source, MAnalyzerSink* analyzer)
{
    if (source < 1 || source > kSources)
        return false;
    MLockGuard hold(lock);
    // Feed prefers an owned object, so one left here would hide the new pointer.
    analyzers[source - 1].reset();
    analyzerViews[source - 1] = analyzer;
    return true;
}

bool MAnalyzerHooks::AttachTuner(int32_t source, MTunerSink* tuner)
{
    if (source < 1 || source > kSources)
        return false;
    MLockGuard hold(lock);
    tuners[source - 1].reset();
    tunerViews[source - 1] = tuner;
    return true;
}

void MAnalyzerHooks::Detach(const MAnalyzerSink* display)
{
    MLockGuard hold(lock);
    for (MAnalyzerSink*& view : analyzerViews)
        if (view == display)
            view = nullptr;
}

void MAnalyzerHooks::Detach(const MTunerSink* display)
{
    MLockGuard hold(lock);
    for (MTunerSink*& view : tunerViews)
        if (view == display)
            view = nullptr;
}

void MAnalyzerHooks::DestroyAll()
{
    // Later Feed calls now return before trying the lock; one already past that test finds either
    // the old objects, still alive, or empty slots.
    active.store(false);
    // Owned objects leave the slots under the lock and are deleted after it: the audio side
    // never meets one half destroyed.
    std::unique_ptr<MAnalyzerSink> oldAnalyzers[kSources];
    std::unique_ptr<MTunerSink> oldTuners[kSources];
    {
        MLockGuard hold(lock);
        for (int32_t k = 0; k < kSources; ++k)
        {
            oldAnalyzers[k] = std::move(analyzers[k]);
            oldTuners[k] = std::move(tuners[k]);
            analyzerViews[k] = nullptr;
            tunerViews[k] = nullptr;
        }
    }
}

bool MAnalyzerHooks::Feed(int32_t source, float** channels, int32_t samples, int32_t channelCount)
{
    if (!active.load() || source < 1 || source > kSources || samples <= 0)
        return false;
    // Held until return, so no slot can be emptied while its object is being fed.
    MTryLock held(lock, MLockGuard::Exclusive);
    if (!held.Held())
        return false;
    bool fed = false;
    MAnalyzerSink* analyzer = analyzers[source - 1] ? analyzers[source - 1].get() : analyzerViews[source - 1];
    if (analyzer)
    {
        // The pass hands one channel list as all three signals.
        analyzer->FeedSources(channels, channels, channels, samples, channelCount);
        fed = true;
    }
    MTunerSink* tuner = tuners[source - 1] ? tuners[source - 1].get() : tunerViews[source - 1];
    // A tuner hears just the first channel, so the list must have one.
    if (tuner && channelCount > 0)
    {
        tuner->Feed(channels[0], samples);
        fed = true;
    }
    return fed;
}
