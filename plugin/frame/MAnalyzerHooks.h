#pragma once

// The editor's live analyzers and tuners, registered per signal source (1..16), and their
// feeding by the processing pass. The editor builder registers the objects it creates and
// switches the hooks on; destroying the editor contents switches them off and deletes them.
//
// The analyzer's choice of signal: an analyzer takes up to three caller signals (the first
// and third may be missing, as its configuration flags say) and its stored source selection
// picks one of them or a pair drawn as two curves (MAnalyzerSourceCase, MFeedAnalyzerCase).
//
// The audio thread never waits here: the pass tries the hook lock and skips the block's feed
// when the editor is registering or destroying objects at that moment.

#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

// What the processing pass feeds: a spectrum analyzer's source entry.
class MAnalyzerSink
{
public:
    virtual ~MAnalyzerSink() = default;
    // Each signal is a list of channel buffers (first and third may be null).
    virtual void FeedSources(float** first, float** second, float** third, int32_t samples,
                             int32_t channels) = 0;
};

// A tuner control's entry: one channel.
class MTunerSink
{
public:
    virtual ~MTunerSink() = default;
    virtual void Feed(const float* samples, int32_t count) = 0;
};

// Configuration bits of an analyzer that say which caller signals exist.
enum : uint8_t
{
    MAnalyzerHasThirdSignal = 1 << 1,
    MAnalyzerHasFirstSignal = 1 << 2,
};

// The feeding case of an analyzer: 0..2 one signal, 3..5 a pair of signals as two curves
// (3: first and second, 4: first and third, 5: second and third); any other value feeds nothing.
int32_t MAnalyzerSourceCase(uint8_t configuration, int32_t sourceSelection);

// Runs feed (signal, curve index) for the case: curve -1 for a single signal.
template <class Feed>
void MFeedAnalyzerCase(int32_t feedCase, float** first, float** second, float** third, Feed&& feed)
{
    switch (feedCase)
    {
    case 0:
        feed(first, -1);
        break;
    case 1:
        feed(second, -1);
        break;
    case 2:
        feed(third, -1);
        break;
    case 3:
        feed(first, 0), feed(second, 1);
        break;
    case 4:
        feed(first, 0), feed(third, 1);
        break;
    case 5:
        feed(second, 0), feed(third, 1);
        break;
    default:
        break;
    }
}

// Which block analyzers of a tuner control get the samples.
struct MTunerFeed
{
    bool tuner = false;
    bool polyTuner = false;

    // polyTunerFlag: the control's "polytuner" attribute was present and 0.
    static MTunerFeed For(bool tunerEnabled, bool polyTunerEnabled, bool polyTunerFlag)
    {
        return {tunerEnabled, polyTunerEnabled || (polyTunerFlag && tunerEnabled)};
    }
};

class MAnalyzerHooks
{
public:
    static constexpr int32_t kSources = 16;

    // Editor side (GUI thread): takes ownership; source 1..16, others are refused (false).
    bool RegisterAnalyzer(int32_t source, std::unique_ptr<MAnalyzerSink> analyzer);
    bool RegisterTuner(int32_t source, std::unique_ptr<MTunerSink> tuner);
    void SetActive(bool on) { active.store(on); }
    // Editor side, for displays the editor owns as controls: the slot only points at them
    // (a later attach for the same source replaces the pointer, deleting nothing). Detach
    // clears every slot that points at the object, under the lock: a display detaches before
    // it goes, so the audio side never feeds a destroyed one.
    bool AttachAnalyzer(int32_t source, MAnalyzerSink* analyzer);
    bool AttachTuner(int32_t source, MTunerSink* tuner);
    void Detach(const MAnalyzerSink* display);
    void Detach(const MTunerSink* display);
    // Switches the hooks off, clears every slot under the lock and deletes the owned objects.
    void DestroyAll();

    // Processing pass (audio thread): the source's captured channels; false when nothing was
    // fed (hooks off, no object for the source, or the lock busy).
    bool Feed(int32_t source, float** channels, int32_t samples, int32_t channelCount);
    bool IsActive() const { return active.load(); }

private:
    template <class T> bool Register(std::unique_ptr<T>* slots, int32_t source, std::unique_ptr<T> object);

    std::atomic<bool> active{false};
    MCriticalSection lock;
    std::unique_ptr<MAnalyzerSink> analyzers[kSources];
    std::unique_ptr<MTunerSink> tuners[kSources];
    MAnalyzerSink* analyzerViews[kSources] = {};
    MTunerSink* tunerViews[kSources] = {};
};
