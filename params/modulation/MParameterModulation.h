#pragma once

// Per-parameter modulation: up to four groups of up to four chained sources, an output
// transformation curve, a depth and an analog drift, owned by the parameter it moves
// (MValueParameter deletes it). Two roads turn it into numbers on the audio thread: one value
// per block (GetModulatedParameterValue, MParameterModulation::ApplyToNormalized) and one value
// per sample (RenderParameterBlock). Neither allocates once the context and the curves are
// built; the only locks they take are the curve locks. Settings are stored under a "MOD"
// sub-item named after the parameter's reference name; loading pulls group and chain counts
// into 0..4, and a slot without a usable source contributes nothing.

#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "params/modulation/MModulationParameters.h"

#include <cstdint>
#include <memory>
#include <vector>

class MEnvelope;
class MHostParameterList;
class MEnvelopeSegments;
class MModulationContext;
struct MStoreContext;

// What the modulation needs of one modulation source (a plug-in's modulator). The state is the
// source's per-context state, or null.
class MModulationSource
{
public:
    virtual ~MModulationSource() = default;
    // The value does not change within this block.
    virtual bool IsConstant(MModulationContext& context, void* state, int32_t count) = 0;
    // Asked when the block was already rendered in this pass; true renders it again.
    virtual bool NeedsRender() { return false; }
    // The value for this block, in 0..1.
    virtual double GetValue(MModulationContext& context, void* state, MParameter* target, int32_t count,
                            bool block) = 0;
    virtual void RenderBlock(MModulationContext& context, void* state, MParameter* target, float* out,
                             int32_t count) = 0;

    MString name;
    const uint8_t* enableState = nullptr; // the enable parameter's state byte; null: enabled
    bool isStatic = false;

    bool IsEnabled() const { return !enableState || *enableState != 0; }
};

// A plug-in's source list and the global drift settings the modulation reads.
class MModulationSources
{
public:
    // The index of the named source, also for "Note " followed by a name; -1 when none.
    int32_t FindSource(const MString& name) const;
    // The source's block for this pass, rendered once and shared by every parameter; silence
    // for a source that is not active. count must not exceed the context's reserved size.
    float* GetSourceBlock(MModulationContext& context, MParameter* target, int32_t index, int32_t count);
    int32_t GetCount() const { return int32_t(sources.size()); }
    // The source at an index, or null for an index outside the list.
    MModulationSource* Get(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? sources[size_t(index)] : nullptr;
    }

    std::vector<MModulationSource*> sources; // not owned
    bool driftOn = false;
    double driftAmount = 1;
    double driftSpeed = 0.5;
    bool driftSuppressed = false;
    double sampleRate = 44100;
};

// The caller's processing context of one pass: the sources' blocks, the drift states handed
// out in order and the random state.
class MModulationContext
{
public:
    struct SourceRecord
    {
        std::vector<float> buffer;
        int32_t rendered = 0;
        void* state = nullptr;
    };
    struct DriftState
    {
        float p[4];
        double phase;
    };

    // Sizes everything for this many sources, modulated parameters and samples per block, so
    // the passes allocate nothing.
    void Reserve(int32_t sourceCount, int32_t parameterCount, int32_t maxBlock);
    // Back to the first drift state and no rendered blocks; the owner calls it before a pass.
    void BeginPass();
    void SetSourceActive(int32_t index, bool active);
    bool IsSourceActive(int32_t index) const;
    // Uniform in [0, 1) from the 48-bit random state.
    double NextUniform();
    DriftState& NextDriftState();

    std::vector<SourceRecord> records;
    std::vector<uint8_t> activeSources;
    std::vector<DriftState> driftStates;
    std::vector<float> scratch; // the modulation block of ApplyToBlock
    int32_t driftCursor = 0;
    uint64_t randomState = 0;
    int32_t maxBlock = 0;
};

struct MModulationSlot
{
    MModulationSlot();
    ~MModulationSlot();

    // The source's value through Invert and the curve.
    double ApplyCurve(double x);
    void ApplyCurveBlock(float* destination, const float* source, int32_t count);
    // Gives the slot its curve (the line 0 to 1 on a value range -1..1) when it has none.
    void CreateCurve();
    // The state of a slot not in use.
    void Reset();

    int32_t Source = -1;
    bool Invert = false;
    int32_t Operation = 0;
    MModulationAmountParameter Amount;
    bool CurveEnabled = false;
    MCriticalSection CurveLock;
    std::unique_ptr<MEnvelope> Curve;
    std::unique_ptr<MEnvelopeSegments> CurveSegments;
};

class MParameterModulation : public MEventTarget
{
public:
    static constexpr int32_t kGroups = 4;
    static constexpr int32_t kChain = 4;

    // owner lists the inner parameters; target is the modulated parameter (it owns this).
    MParameterModulation(MModulationSources* sources = nullptr, MParameter* target = nullptr,
                         MParameterOwner* owner = nullptr);
    ~MParameterModulation() override;

    // Stores or loads the modulation settings under "MOD" + referenceName; an untouched
    // modulation leaves no sub-item behind.
    virtual void StoreLoad(const MStoreContext& context, const MString& referenceName);
    // The settings on the modulation's own item.
    void Store(const MStoreContext& context);

    // Depth, Analog drift, then the amounts A1 .. A4, B1 .. D4, each under prefix.
    void RegisterParameters(MHostParameterList& list, const MString& prefix);

    bool IsDriftActive() const;
    bool IsIdle() const;
    void SetAnalogDriftDefault(double x);

    // The modulation offset of one value (a position offset).
    double Evaluate(MModulationContext& context, int32_t count);
    double ApplyToNormalized(double x, MModulationContext& context, int32_t count);
    // The modulation offset of every sample.
    void RenderBlock(MModulationContext& context, float* out, int32_t count);
    // Adds the modulation to positions in place, then wraps or clamps them.
    void ApplyToBlock(MModulationContext& context, float* positions, int32_t count);

    MModulationSlot& Slot(int32_t group, int32_t k) { return slots[group * kChain + k]; }

    MModulationSources* Sources;
    MParameter* Target;
    bool Enabled = true;
    bool Circular = false;
    int32_t Count = 0;
    int32_t ChainLength[kGroups] = {};
    bool TransformationEnabled = false;
    MCriticalSection TransformationLock;
    std::unique_ptr<MEnvelope> Transformation;
    std::unique_ptr<MEnvelopeSegments> TransformationSegments;
    int32_t Domain = 0;
    // The target's number at the block's first and last sample, set by the module that
    // renders the block (RenderParameterBlock ramps between them). Here rather than in every
    // real parameter: only a modulated one renders blocks.
    double BlockStart = 0;
    double BlockEnd = 0;

    MModulationSlot slots[kGroups * kChain];
    bool UpAndDown[kGroups] = {};
    MModulationDepthParameter Depth;
    MRealKind<MCurvedPercentValue> AnalogDrift;

private:
    double TransformValue(double m);
    void AddDrift(MModulationContext& context, float* out, int32_t count);
};

// Creates the parameter's modulation object once.
void EnableModulation(MValueParameter& parameter, MModulationSources* sources);

// The modulated value of the block, in the parameter's units.
double GetModulatedParameterValue(MValueParameter& parameter, MModulationContext& context, int32_t count);
// The block's per-sample values, in the parameter's units.
void RenderParameterBlock(MValueParameter& parameter, MModulationContext& context, int32_t count,
                          float* buffer);
