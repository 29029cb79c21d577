#pragma once

// The dynamics module: compressor, expander and gate of the chain. Two processors (each a
// compressor or an expander), a noise gate and a user-drawn custom shape make one static
// transfer curve that the gain detector applies; with none of the four on the engine runs as a
// plain gain stage (dry + wet x input gain x output gain).
//
// THREADS. Parameter changes only set the plug-in's changed mark; ParametersChanged runs on the
// audio thread under the processing lock (the frame's hand-over) and is the only caller of
// UpdateDetector, so the engine's settings and look-ahead lines never change under a running
// block. UpdateDetector reads and rewrites the transfer-shape curve, which the editor edits
// under the plug-in lock: the audio thread only tries that lock and, when the editor holds it,
// keeps the previous settings and marks the parameters changed again for the next block.
// Steady blocks allocate nothing: SetupChannelBuffers sizes the engine's buffers for the
// longest piece ProcessBasicPlugin hands it (longer host blocks are cut into such pieces).

#include "dsp/dynamics/MGainDetector.h"
#include "modules/shared/MBlockGlide.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MGraphPointParameters.h"
#include "params/kinds/MParameterKinds.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"
#include "plugin/MAudioPlugin.h"

#include <cstdint>

// The graph's visible range, stored as "MinX", "MinY", "MaxX", "MaxY".
struct DynamicsGraphRange
{
    double minX = 0, minY = 0, maxX = 1, maxY = 1;
    void Store(const MStoreContext& context);
};

class DynamicsModule : public MAudioPlugin
{
public:
    // The longest piece of a block the engine processes at once; its buffers are sized for it.
    static constexpr int32_t kPieceFrames = 4096;

    explicit DynamicsModule(const MInstanceDescriptor& descriptor);
    ~DynamicsModule() override;

    // The registry's factory for "Dynamics": a module inside the chain, without multiparameters,
    // modulators or controller links of its own.
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // The stand-alone form: its own 64 multiparameters, 4 modulators and controller links.
    static MAudioPlugin* CreateExtended(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type names "Dynamics" and "DynamicsEx".
    static void Register();

    // The internal name of the multiband dynamics, whose bands take no side chain of their own.
    static constexpr const char* kMultibandName = "PressorMB";

    // A band of the multiband module drops its side-chain controls (the base feeds the bands).
    // Runs once hosted, so the product's features are known: binds the custom shape's points.
    void CreateParameters() override;
    void ParametersChanged() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override;
    int32_t GetTailSize() const override { return 0; }
    void Setup_Locked() override;
    // The dry/wet glide stands at its target.
    void Settle() override;
    int32_t Store(MStoreContext& context) override;
    // Sizes the channel records for the current channel count and rate and resets them.
    void SetupChannelBuffers();
    void SkipSamples(int32_t frames);
    bool IsSettled();

    // The module's own settings beyond its parameters (both directions).
    void StoreSettings(MStoreContext& context);
    // The transfer-shape curve back to the straight line 0..1 (waits for the plug-in lock).
    void ResetShape();
    // The curve's change handler: marks the parameters changed so the engine follows an edit.
    void OnShapeChanged(MEventPayload* payload);
    // True when this module is a band of the plug-in whose internal name is given (ignoring case).
    bool IsBandOfMultiband(const char* name) const;

    // Parameters in definition order.
    MBoolParameter general;
    MDecibelParameter inputGain, outputGain, tempGain;
    MPercentParameter dryWet;
    MListParameter shapeMode;
    MSwitchParameter invert;
    MPercentParameter linkChannels, maximize;
    MBoolParameter detector;
    MTimeValueParameter attack, release;
    MListParameter releaseMode;
    MTimeValueParameter speed, peakHold;
    MTimeParameter rmsLength, lookAhead;
    MBoolParameter sideChain;
    MFrequencyMinTextParameter sideChainHighPass;
    MFrequencyMaxTextParameter sideChainLowPass;
    MPercentParameter resonance;
    MDecibelParameter sideChainGain;
    MSwitchParameter useSecondaryChannel;
    MBoolParameter gate;
    MSquareGainParameter gateThreshold;
    MDecibelParameter gateSize;
    MPercentParameter gateKnee;
    MSquareGainParameter gateBottom;
    struct Processor
    {
        MBoolParameter enabled;
        MSquareGainParameter threshold;
        MCompressionRatioParameter ratio;
        MPercentParameter knee;
        MDecibelMaxTextParameter range;
    };
    Processor processors[2];

    // The transfer-shape curve in the square-root scale of the level parameters: the computed
    // curve, or the user's curve while the custom shape is on. Its lock is the plug-in lock.
    MEnvelope shape;
    bool graphEnabled = false; // the graph layer edits the curve only with the custom shape on
    DynamicsGraphRange zoom;
    // The curve's points as host parameters ("Custom shape - Point 1 X" ...), bound only when
    // the product's definition asks for it ("DynamicsAutomateCustomShape").
    MGraphPointParameters customShapePoints{nullptr};
    bool expander[2] = {false, false};
    bool customShapeEnabled = false;
    bool trueHold = true;
    int32_t attackShape = MLevelDetector::Fast;
    int32_t releaseShape = MLevelDetector::Fast;
    bool doNotLimitAbove0dB = false;

    // The engine and its per-channel records.
    MGainDetector engine;
    MGainDetectorChannelArray channels;
    MGainDetector::Channel* channelPointers[MGainDetector::kMaxChannels] = {};
    int32_t preparedChannels = 0;

    // The ratio of a ratio parameter value (-1..20): infinite at 20, expansions below 1.
    static double RatioOf(double r);
    // Input and output gain factors of the input, output and temp gains (dB) and processor 1.
    static void TempGainFactors(double inputDb, double outputDb, double tempDb, bool processor1On,
                                double ratio1, double& inputFactor, double& outputFactor);

    // The record of the last update (detector threshold, gains, curve in linear levels).
    const MGainDetector::Settings& GetSettings() const { return settings; }

private:
    void DefineParameters();
    void BindCustomShapePoints();
    // Gives the engine the dry/wet mix of a block of frames: gliding towards the parameter.
    void GlideMix(int32_t frames);
    MBlockGlide mixGlide;
    double mixStart = 1, mixStep = 0;
    void UpdateDetector(double rate, double lookAheadRate);
    // Rebuilds the settings record and the shown curve; false when nothing is to be shaped.
    bool BuildCurve(MGainDetector::Settings& s);

    MGainDetector::Settings settings;
    MEnvelopeSegments shapeSegments; // evaluates the shown curve on the audio thread
};
