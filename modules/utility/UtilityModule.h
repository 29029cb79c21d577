#pragma once

// The utility module, first and last in the product's chain: gain and volume stages with
// per-channel balance and a panorama law, phase inversion, channel swap, silencing by
// transport and render state, a cascaded DC blocker, a delay (or the same time reported as
// latency), an RMS converter, an envelope follower, elementwise maths, a per-sample formula
// and a mid/side coder.
//
// THREADS. ProcessBasicPlugin and ParametersChanged run on the audio thread and neither
// allocates nor locks once SetupChannelBuffers has sized the per-channel state (a delay longer
// than any before grows its line once). SetupChannelBuffers runs under the plug-in's locks.
// Inputs and outputs may be the same buffers.

#include "modules/shared/MBlockGlide.h"
#include "modules/shared/MDecibelFactor.h"
#include "modules/shared/ModuleArrays.h"
#include "params/curves/MExpression.h"
#include "params/kinds/MFilePathParameter.h"
#include "params/kinds/MGainParameters.h"
#include "params/values/MPercentValues.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"
#include "plugin/MAudioPlugin.h"

#include <memory>
#include <vector>

// Per channel: the previous input and output of each of the six high-pass stages.
struct alignas(32) DCBlockerChannelState
{
    double x[6] = {};
    double y[6] = {};
};

// The formula's variable table of one channel: "x", "x1".."x4", "y1".."y4", "p1", "p2", "SR",
// "N" (names match without regard to case).
class ExpressionChannelState
{
public:
    enum Cell
    {
        X,
        X1,
        X2,
        X3,
        X4,
        Y1,
        Y2,
        Y3,
        Y4,
        P1,
        P2,
        SR,
        N,
        CellCount
    };
    explicit ExpressionChannelState(double sampleRate);
    // Histories back to 0 ("N" and "SR" keep their values).
    void ClearHistory();

    MExpressionVariables variables;
    double* cells[CellCount] = {};
};

class UtilityModule : public MAudioPlugin
{
public:
    explicit UtilityModule(const MInstanceDescriptor& descriptor);
    ~UtilityModule() override;

    // The registry's factory for "Utility".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type name "Utility".
    static void Register();

    void ParametersChanged() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override;
    int32_t GetTailSize() const override;
    void Setup_Locked() override;
    void Settle() override;
    // Sizes and clears the per-channel state for the current channel count and rate.
    void SetupChannelBuffers();

    MBoolParameter basic;
    MRealParameter volume;
    MDecibelParameter gain;
    MRealParameter panorama;
    MDecibelParameter panoramaLaw;
    MRealParameter panoramaLeft, panoramaRight;
    MRealParameter volumeLeft, volumeRight;
    MSwitchParameter invertLeft, invertRight, swapLeftRight;
    MSwitchParameter silencePlaybackOn, silencePlaybackOff, silenceOnline, silenceOffline;
    MBoolParameter dcBlocker;
    MPercentParameter dcBlockerQuality;
    MListParameter dcBlockerAttenuation;
    MBoolParameter delayEnabled;
    MInt32Parameter delaySamples;
    MTimeValueParameter delayMilliseconds;
    MSwitchParameter delayReportLatency;
    MBoolParameter rmsEnabled;
    MTimeMinTextParameter rmsLength;
    MTimeValueParameter rmsHold;
    MBoolParameter envelopeEnabled;
    MTimeValueParameter attack, release;
    MBoolParameter mathEnabled;
    MRealParameter add;
    MPercentParameter exponent, logarithm;
    MListParameter base;
    MBoolParameter expressionEnabled;
    // The formula as plain text (path kind 0): shown as its last path component, stored and
    // compiled whole. Compiled at set-up and by SetExpressionText, never on the audio thread.
    MFilePathParameter expressionText;
    MPercentParameter parameter1, parameter2;
    MBoolParameter coder;
    MListParameter coderMode;

    // The processing state (one entry per channel).
    MDelayLineArray delayLines;
    std::vector<DCBlockerChannelState> dcBlockerStates;
    std::vector<double> rmsStates, envelopeStates;
    std::vector<std::unique_ptr<ExpressionChannelState>> expressionStates;
    std::unique_ptr<MExpression> expression; // null when the text does not compile

    // The editor's way to change the formula: compiled on the calling thread and swapped in
    // under the state lock, so the audio thread never compiles nor reads a text being written.
    void SetExpressionText(const MString& text);

private:
    // expressionText.path into a new tree (null when it does not compile); locks held.
    void CompileExpression();
    double Rate() const;
    double Coefficient(double seconds) const;
    int32_t DelayTotal() const;
    int32_t MaxDelayTotal() const;
    bool Silenced() const;
    void ClearExpressionStates();
    // false when the panorama leaves the input as it is (then nothing was written).
    bool ApplyInputPanorama(float** inputs, float** outputs, int32_t n);
    // The input panorama's mix of both inputs into both outputs, the positions ramping.
    void PanInputs(float** inputs, float** outputs, int32_t n, double leftStart, double leftStep,
                   double rightStart, double rightStep);
    // channels[c] = from[c] times the ramp towards target; from[c] becomes channels[c] when the
    // factor applied.
    void ApplyFactor(MBlockGlide& ramp, double target, const float** from, float* const* channels,
                     int32_t count, int32_t n);
    void ApplyStereoPanorama(float* left, float* right, int32_t n);
    // The stereo panorama (and its law) over the pair, the position ramping from start.
    void PanStereo(float* left, float* right, int32_t n, double start, double step);
    void ApplyDCBlocker(float** channels, int32_t n);
    void ApplyRMS(float** channels, int32_t n);
    void ApplyEnvelope(float** channels, int32_t n);
    void ApplyMath(float** channels, int32_t n);
    void ApplyExpression(float** channels, int32_t n);
    void ApplyCoder(float* left, float* right, int32_t n);

    uint8_t rmsOn = 0, envelopeOn = 0, expressionOn = 0;
    double rmsCoefficients[3] = {}; // 1 - a, a, h
    double envelopeCoefficients[2] = {};
    // Every level glides over the same time, whatever the blocks (set at set-up).
    MBlockGlide volumeRamp, gainRamp, volumeLeftRamp, volumeRightRamp;
    MDecibelFactor gainFactor;
    MBlockGlide panLeftRamp, panRightRamp, panRamp;
    MBlockGlide addRamp, expRamp, logRamp;
    int32_t glideSamples = 1;
};
