#pragma once

// The meter set "Meters" of a modulator section: the level meters of its meter sources and
// their display items (meter-bar items shown as level meters, time-graph items shown as traces
// over time), the settings a view stores with them ("Meters2"), the two tests that tell a
// source whether its meters must be fed, and the periodic update.
//
// THREADS. Registration, channel set-up, the store and ProcessUpdate run on the GUI thread or
// under the plug-in's set-up locks. The feed tests run on the audio thread and read plain flags
// without a lock: a test that races a change feeds or skips one block.

#include "core/text/MString.h"

#include <cstdint>
#include <vector>

class MLevelMeterSet;
class MPitchDetector;
class MLock;
struct MStoreContext;

// The power of two nearest to g (the lower on a tie; below 3 as it is): analysis block sizes.
int32_t NearestPowerOfTwo(int32_t g);

// The control that shows a set, as far as the set needs it.
class MMeterView
{
public:
    virtual ~MMeterView() = default;
    // A non-empty size, and the control and every ancestor visible.
    virtual bool IsShownInTree() const = 0;
    virtual void Invalidate() = 0;
};

// A level meter of a meter source: one level per channel from block peaks, and a history of
// points for the time graph.
class MMeterLevel
{
public:
    virtual ~MMeterLevel() = default;
    virtual void Setup(int32_t channels, double sampleRate);
    virtual void Reset();
    // count samples of one channel.
    virtual void Input(int32_t channel, const float* samples, int32_t count);
    // count samples on each of channels buffers.
    virtual void InputBlock(const float* const* buffers, int32_t count, int32_t channels);
    // Where a linear level sits on the meter bar and on the time graph (0..1 on the scale).
    virtual double BarPosition(double x) const { return x; }
    virtual double GraphPosition(double x) const { return x; }
    // A linear level as the meter's displays write it; compact: without a unit.
    virtual MString ValueText(double x, bool compact) const;
    double GetLevel(int32_t channel) const;
    double GetMaximum(int32_t channel) const;
    double GetHeld(int32_t channel) const;

    // The time graph's history: one ring per trace of graph positions, a point per pixel of
    // the set (samplesPerPixel samples). The audio thread pushes without waiting: a point that
    // meets the GUI thread inside the set's lock is skipped. The GUI thread resizes and copies.
    virtual int32_t TraceCount() const { return 1; }
    // The linear level a trace shows: the loudest channel for the peak meters.
    virtual double TraceLevel(int32_t trace) const;
    void PushHistory();
    // New length keeping the newest points (missing ones 0); while the set's time graph is
    // static only truncated or extended in place, so the points stay where they were drawn.
    void ResizeHistory(int32_t length);
    // The ring as stored and its write position; 0 while the set's time graph is static, the
    // set then recording the position itself.
    void CopyHistory(int32_t trace, std::vector<float>& out, int32_t& position);
    int32_t GetHistoryLength() const { return int32_t(rings[0].values.size()); }

    struct Ring
    {
        std::vector<float> values;
        int32_t position = 0; // the next point goes here; the oldest sits here
    };
    Ring rings[2];
    int32_t sinceHistoryPoint = 0; // samples since the last point

    struct Peak
    {
        double squared = 0; // decaying
        double coefficient = 0;
        double held = 0;
        int64_t sinceHold = 0;
        int64_t holdLength = 0;
        double maximum = 0; // since reset
    };
    std::vector<Peak> peaks;
    double sampleRate = 0;
    MLevelMeterSet* set = nullptr;

protected:
    void TakePeak(int32_t channel, double x, int32_t n);
    // count samples arrived: a point for every samplesPerPixel of the set.
    void AdvanceHistory(int32_t count);
};

// dB scales: meter bar -80..0 dB, time graph over the set's decibel range.
class MDecibelPeakMeter : public MMeterLevel
{
public:
    double BarPosition(double x) const override;
    double GraphPosition(double x) const override;
    MString ValueText(double x, bool compact) const override;
};

class MLinearPeakMeter : public MMeterLevel
{};

// A block's input as its range: the lower envelope (main trace) and the upper one.
class MRangeLevelMeter : public MMeterLevel
{
public:
    void Reset() override;
    void Input(int32_t channel, const float* samples, int32_t count) override;
    void InputBlock(const float* const* buffers, int32_t count, int32_t channels) override;
    // The lower envelope, then the upper one.
    int32_t TraceCount() const override { return 2; }
    double TraceLevel(int32_t trace) const override;
    double lowerSquared = 0, upperSquared = 0;
};

// A display item of a meter: a meter bar or a time-graph trace.
class MMeterDisplay
{
public:
    virtual ~MMeterDisplay() = default;
    // Meter bars: "Source", "DisplayMaximum"; traces: "Visible", "Alpha", "Color". A trace's
    // load of an absent child (context without item) returns visible, alpha and colour to
    // their defaults.
    void Store(const MStoreContext& context, bool trace);
    void RestoreDefaults();

    bool enabled = true;
    bool visible = true, defaultVisible = true;
    uint32_t colour = 0xFFFFFFFF, defaultColour = 0xFFFFFFFF;
    bool colourStored = true;
    double alpha = 1.0, defaultAlpha = 1.0;
    int32_t source = 0;
    bool displayMaximum = false;
    bool twoTraces = false;
    float settings[3] = {0, 0, 0};
    MString name, text1, text2;
    MMeterLevel* meter = nullptr;
    MLevelMeterSet* set = nullptr;
    int32_t ticks = 0, updates = 0; // the set's periodic calls
};

class MLevelMeterSet
{
public:
    enum : uint8_t
    {
        CapabilityDetectSecondsPerPixel = 1 << 0,
        CapabilityTempoSync = 1 << 1,
        OptionStoreMode = 1 << 3,
    };

    MLevelMeterSet();
    ~MLevelMeterSet();
    MLevelMeterSet(const MLevelMeterSet&) = delete;
    MLevelMeterSet& operator=(const MLevelMeterSet&) = delete;

    // The set owns what it is handed.
    void AddSource(MMeterLevel* meter);
    void AddLayer(MMeterDisplay* item);
    void AddTrace(MMeterDisplay* item);
    // Shown channels min(c, maximum) from first shown channel max(0, min(first, c - maximum)).
    void SetChannels(int32_t channels, double sampleRate);
    void SetSampleRate(double sampleRate);
    void SetupAnalyzer();
    void ResetSources();

    // Both directions: held back while the set is not live.
    void Store(const MStoreContext& context);
    bool WantsValues(const MMeterDisplay& item) const;
    bool WantsSamples(const MMeterDisplay& item) const;
    void ProcessUpdate();

    bool live = false;
    bool suspended = false;
    MMeterView* view = nullptr;
    MMeterView* secondView = nullptr;
    bool viewVisible = true;
    double sampleRate = 0;
    bool Enabled = true;
    uint8_t modeStorage = 0;
    uint8_t* mode = &modeStorage; // 0: the meter bars are live, else the time graphs
    bool TimeGraphStatic = true;
    bool timeGraphStaticAvailable = true;
    int32_t staticWritePosition = 0;
    bool ProcessHiddenGraphs = false;
    double SecondsPerPixel = 0.005;
    uint8_t DetectSecondsPerPixel = 0;
    int32_t TempoSyncValue = 0;
    double guides[4] = {1.0, 1.0, 1.0, 1.0};
    uint8_t capabilities = 0;
    uint8_t options = 0x1F;
    int32_t channelMaximum = 8;
    int32_t decibelRange = -40;
    int32_t shownChannels = 0;
    int32_t firstShownChannel = 0;
    int32_t samplesPerPixel = 1;
    bool analysis = false;
    MPitchDetector* analyzer = nullptr; // not owned
    MLock* lock = nullptr;
    std::vector<MMeterLevel*> sources;
    std::vector<MMeterDisplay*> layers, traces;

private:
    bool Feeding() const;
    class Pending;
    Pending* pending;
};
