#pragma once
// MGeneratorParameters: a signal generator's settings as parameters, so that the host,
// multiparameters and modulators drive them like any other. Four parameters ("Shape",
// "Custom morph", "Step sequencer", "Smoothness") live as long as the set; the block of all
// further ones (MShapeParameterSet) exists while the generator is Assignable or the process
// option "ACM" is on.
//
// Every parameter points at the generator's value instead of holding its own: its value is
// the generator's edited copy, its processing number the rendering copy. A parameter change
// writes the value and marks the generator for a render (harmonics generator values with the
// tables generated anew); a change of the generator's value behind the parameter's back
// reaches it through the generator's setting and table events.
//
// Threads: binding, registering and deleting run where the owner sets up or rebuilds its
// parameter list; parameter changes come from the host's audio thread (only tries the event
// lock) or the GUI.

#include "modulation/generators/MSignalGenerator.h"
#include "params/MHostParameterList.h"
#include "params/kinds/MGraphPointParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

#include <functional>
#include <memory>

class MAudioPlugin;

// The generator features a plug-in offers as parameters (its definition's five switches).
struct MGeneratorFeatures
{
    bool stepSequencer = false;
    bool customShape = false;
    bool transformation = false;
    bool shapeHarmonics = false;
    bool harmonicTables = false;
};

// A real bound to a generator value (plain reals; with regenerate the harmonics generator's
// values, whose set also generates the tables at once; over floats the table entries).
template <class Base> class MGeneratorRealParameterOf : public Base
{
public:
    void ApplyNormalized(double x) override;
    bool SetNormalized(double x) override;
    // The generator changed the value: tell the editors and the host.
    void OnGeneratorChanged(MEventPayload*) { this->Update(true, false, true); }

    MSignalGenerator* generator = nullptr;
    bool regenerate = false;
};
using MGeneratorRealParameter = MGeneratorRealParameterOf<MRealParameter>;
using MGeneratorFloatParameter = MGeneratorRealParameterOf<MFloatParameter>;

// A stepped setting bound to a generator value: the step types (lists over the 37 step
// shapes) and "Invert" (an on/off state).
template <class Base> class MGeneratorSteppedParameterOf : public Base
{
public:
    bool SetNormalized(double x) override;
    void ApplyNormalized(double x) override;
    void OnGeneratorChanged(MEventPayload*) { this->Update(true, false, true); }
    MSignalGenerator* generator = nullptr;
};
using MGeneratorListParameter = MGeneratorSteppedParameterOf<MListParameter>;
using MGeneratorSwitchParameter = MGeneratorSteppedParameterOf<MSwitchParameter>;

// A point group over one of the generator's curves: a real-time edit also marks the
// generator for a render.
class MGeneratorCurveParameters : public MGraphPointParameters
{
public:
    MGeneratorCurveParameters() : MGraphPointParameters(nullptr) {}
    void SetValueRealtime(int32_t index, double x) override;
    MSignalGenerator* generator = nullptr;
};

// The block: every parameter beyond the four fixed ones, constructed together; those the
// features leave out are never defined, registered or visited.
struct MShapeParameterSet
{
    MGeneratorRealParameter stepValues[kGeneratorSteps];
    MGeneratorListParameter stepTypes[kGeneratorSteps];
    MGeneratorRealParameter phase, skew, fullSkew, halve;
    MGeneratorSwitchParameter invert;
    MGeneratorRealParameter customSample;
    MGeneratorCurveParameters envelopePoints, transformPoints, amplitudeTransformPoints;
    MGeneratorRealParameter shapeLevels[kGeneratorAddedHarmonics], shapePhases[kGeneratorAddedHarmonics];
    MGeneratorRealParameter scale, offset;
    MGeneratorRealParameter harmonicity, slope, fullness, fundamentalMinimum, sampleRatio;
    MGeneratorRealParameter sharpen, noise, clean, compress, harmonize;
    static constexpr int32_t kTableParameters = 64;
    MGeneratorFloatParameter levels[kTableParameters], phases[kTableParameters];
};

class MGeneratorParameters : public MEventTarget, public MParameterGroup
{
public:
    enum : uint8_t
    {
        SectionGenerator = 1 << 0,         // harmonics generator and post-processor parameters
        SectionPointGroups = 1 << 1,       // the curves' point groups are registered
        SectionPointsAutomatable = 1 << 2, // ... and automatable (with the block flag)
        SectionShapeAutomatable = 1 << 3,  // shape harmonics and post-processing automatable
    };

    MGeneratorParameters();
    ~MGeneratorParameters() override;
    MGeneratorParameters(const MGeneratorParameters&) = delete;
    MGeneratorParameters& operator=(const MGeneratorParameters&) = delete;

    // Takes owner, generator, name and the owner's features; with registerGroup joins the
    // owner's groups. Binds the four fixed parameters, then UpdateShapeParameters.
    void Attach(MHostParameterList* owner, MSignalGenerator* generator, const MString& name,
                bool registerGroup, const MGeneratorFeatures& features = MGeneratorFeatures());
    // Makes or deletes the block as wanted; false only when none is wanted and none existed.
    bool UpdateShapeParameters();
    // Whether any parameter of the set is linked (asked in registration order); with none,
    // the generator's Assignable goes off so that the next update deletes the block.
    bool HasLinkedParameter(MAudioPlugin& root);
    bool HasLinkedParameter(const std::function<bool(const MParameter*)>& isLinked);
    void RegisterParameters(MHostParameterList& list) override;

    MShapeParameterSet* GetBlock() const { return m_block.get(); }
    // Every parameter of the set in registration order (the point groups' while registered).
    void ForEachParameter(const std::function<void(MParameter&, const MString& prefix)>& visit);

    MHostParameterList* owner = nullptr;
    MSignalGenerator* generator = nullptr;
    int32_t groupNumber = 0;
    MGeneratorFeatures features;
    bool fixedAutomatable = false;
    bool blockAutomatable = false;
    MString name;
    uint8_t sections =
        SectionGenerator | SectionPointGroups | SectionPointsAutomatable | SectionShapeAutomatable;
    MGeneratorRealParameter shapeParameter, customMorph, stepSequencer, smoothness;

private:
    void BindBlock(MShapeParameterSet& block);
    void OnStepValue(MValueEventPayload* payload);
    void OnStepType(MValueEventPayload* payload);
    void OnShapeLevel(MValueEventPayload* payload);
    void OnShapePhase(MValueEventPayload* payload);
    void OnTableLevel(MValueEventPayload* payload);
    void OnTablePhase(MValueEventPayload* payload);
    void OnTableEntry(MValueEventPayload* payload, bool levels);
    void OnFixedChanged(MEventPayload* payload);
    void OnShapeChanged(MEventPayload* payload);
    void OnGeneratorChanged(MEventPayload* payload);
    void OnTableChanged(MEventPayload* payload);

    bool m_registered = false;
    bool m_tableHandlers = false;
    std::unique_ptr<MShapeParameterSet> m_block;
};
