#pragma once

// The saturator module: per block, an optional compander input stage (each channel times the
// gain of a compressor that measures it), input gain, waveshaper, even-harmonic bias and dry/wet
// mix in one shaper, a clipper at +-1 after the shaper, an optional harmonics generator, the
// compander output stage (divided by the same gain again) and the output gain.
//
// THREADS. ParametersChanged, ProcessBasicPlugin and ProcessWithState run on the audio thread
// under the processing lock (parameter changes only mark the plug-in; the frame runs
// ParametersChanged before the next block). Processing allocates nothing: the compander's work
// buffers are sized by SetupChannelBuffers for kPieceFrames samples per channel and longer
// blocks are worked through in pieces, so nothing on the stack grows with the block length.
// The input level is written by the audio thread and read by the curve display.

#include "dsp/shapers/MChebyshevShaper.h"
#include "dsp/dynamics/MGainDetector.h"
#include "dsp/shapers/MSaturationShaper.h"
#include "modules/shared/MBlockGlide.h"
#include "modules/shared/MDecibelFactor.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <cstdint>
#include <vector>

// What one processing instance of the saturator keeps between blocks: its shaper, the
// anti-aliasing history, the compander's detector records and the harmonics generator's DC
// trackers, one of each per channel.
struct SaturatorState
{
    SaturatorState();

    // Exactly channels entries in every per-channel array, all cleared.
    void Resize(int32_t channels, MGainDetector& detector);

    MSaturationShaper shaper;
    std::vector<MSaturationShaper::State> antiAliasing;
    MGainDetectorChannelArray detectors;
    std::vector<MChebyshevShaper::State> harmonics;
    // The detector settings its records were configured for (the module counts its updates).
    uint32_t configuredGeneration = 0;
};

class SaturatorModule : public MAudioPlugin
{
public:
    static constexpr int32_t kPieceFrames = 1024;
    static constexpr int32_t kModeDisabled = 9;

    explicit SaturatorModule(const MInstanceDescriptor& descriptor);
    ~SaturatorModule() override;

    // The registry's factory for "Saturator".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type name "Saturator".
    static void Register();

    // The internal name of the multiband saturator, whose bands show no curve.
    static constexpr const char* kMultibandName = "SaturatorMB";

    void CreateParameters() override;
    void ParametersChanged() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetTailSize() const override { return 0; }
    void Setup_Locked() override;
    // The mix's glide stands at its target.
    void Settle() override;
    int32_t Store(MStoreContext& context) override;
    // Sizes the work buffers and the module's own state for the current channel count.
    void SetupChannelBuffers();

    // The states a host keeps for per-voice or per-bank processing: constructed in the host's
    // memory (when given) and sized by InitProcessingState before use, off the audio thread.
    static size_t CreateProcessingState(void* memory);
    bool InitProcessingState(SaturatorState& state);
    // Before a block of a host's states: takes up parameter changes (audio thread).
    void PrepareBlock(int32_t frames);
    // One block with a host's state: the chain of ProcessCore, then the output gain.
    int32_t ProcessWithState(SaturatorState& state, float** inputs, float** outputs, int32_t frames);
    // The chain without the output gain; input gain and dry/wet are applied here, once.
    void ProcessCore(SaturatorState& state, float** inputs, float** outputs, int32_t frames);

    bool HasInternalName(const char* name) const;

    // Parameters in definition order.
    MDecibelParameter inputGain, outputGain;
    MPercentParameter dryWet;
    MSquareGainParameter threshold;
    MPercentParameter evenHarmonics;
    MListParameter mode;
    MSwitchParameter enableClipping, clipAtEnd;
    MSwitchParameter antialiasing;
    MBoolParameter harmonics;
    MDecibelParameter harmonicsGain;
    MPercentParameter harmonic[4]; // 2nd .. 5th
    MBoolParameter compander;
    MPercentParameter companderDryWet;
    MDecibelParameter companderOutput;
    MSquareGainParameter companderThreshold;
    MCompressionRatioParameter companderRatio;
    MTimeValueParameter companderAttack, companderRelease;

    bool saturationEnabled = true;
    bool companderActive = false;
    bool curveDisplayEnabled = true;
    // Set while an editor shows the module: only then does the audio thread follow the level.
    std::atomic<bool> editorOpen{false};
    // The smoothed input peak that the curve display marks.
    std::atomic<double> inputLevel{0.0};

    // The compander's curve is one threshold's transfer curve, and it has no second curve.
    MGainDetector detector{MGainDetector::TransferCurvePoints(1, false), false};
    SaturatorState state;

private:
    void DefineParameters();
    struct BlockRamps
    {
        double mixStart = 1, mixStep = 0, gainStart = 1, gainStep = 0, biasStart = 0, biasStep = 0;
        bool interpolate = false, antiAlias = false;
    };
    // The shaper and the clipper over one piece that starts offset samples into the block, from
    // inputs (which may be the outputs) into outputs.
    void ShapeBlock(SaturatorState& s, const float* const* inputs, float* const* outputs, int32_t n,
                    int32_t channels, const BlockRamps& r, double offset);

    // The harmonics generator's weights at a mix.
    void SetHarmonicWeights(double mix);
    static constexpr int32_t kHarmonicsStep = 16;

    MBlockGlide mixGlide;
    MDecibelFactor inputFactor, harmonicsFactor;
    MChebyshevShaper harmonicsGenerator;
    MGainDetector::Settings settings{MGainDetector::TransferCurvePoints(1, false), false};
    uint32_t settingsGeneration = 1;
    // kPieceFrames floats per channel: the compander's gains.
    MArray<float, 0, true> work;
    int32_t workChannels = 0;
};

// The transfer curve of a saturator as a graph shows it: one point per pixel column, the
// shaper's output for the column's input level, clamped to 0..1.
class SaturationCurve
{
public:
    struct Point
    {
        double x, y;
    };

    SaturationCurve();
    // The view: a drawing rectangle and the visible ranges (0..1 unless the graph zooms).
    void UpdateView(double left, double top, double right, double bottom, double xMin = 0, double xMax = 1,
                    double yMin = 0, double yMax = 1);
    // Takes the module's current shape and threshold (mix 1, no bias).
    void RefreshShape(const SaturatorModule& module);
    // The curve's pixel points from the left to the right edge of the rectangle.
    const std::vector<Point>& BuildPoints();
    // The input level's pixel column, for the marker.
    double MarkerColumn(double level) const { return (level + xOffset) * xPixelsPerUnit + xOrigin; }

private:
    MSaturationShaper shaper;
    double left = 0, right = 0;
    double xOffset = 0, xPixelsPerUnit = 1, xUnitsPerPixel = 1, xOrigin = 0;
    double yOffset = 0, yPixelsPerUnit = -1, yUnitsPerPixel = -1, yOrigin = 0;
    std::vector<Point> points;
};
