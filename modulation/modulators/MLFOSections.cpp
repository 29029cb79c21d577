/*
 * Sets up the parameter groups of a modulator: ranges and starting values, links from shape
 * parameters to a signal generator, and the meters and level markers of the follower and envelope
 * sections. Bind connects an MLFOShape to its generator and must come first, since
 * UpdateShapeTransformations creates nothing without one. That method then makes or drops the
 * optional transformation parameters, and ForEachTransformation visits them while they exist. The
 * groups hand out addresses of their own members and keep plain pointers to the generator, so both
 * must stay in place while in use.
 */
#include "modulation/modulators/MLFOSections.h"

#include "modulation/generators/MGeneratorParameters.h"
#include "modulation/generators/MSignalGenerator.h"
#include "plugin/MAudioPlugin.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// The steps are fixed fractions of the span: 20 .. 20000 gives 4.995 and ten times that, 49.95.
void MakeLogRange(MRealValue& value, double minimum, double maximum)
{
    value.SetRange(minimum, maximum);
    value.UpdateRange();
    value.inc = 2.5e-4 * (maximum - minimum);
    value.maxinc = value.inc * 10;
}

} // namespace

MLowBandEdge::MLowBandEdge()
{
    MakeLogRange(value, 20, 20000);
    value.minText.text = "Off";
    value.defaultValue = 20;
    value.Number() = 20;
}

MHighBandEdge::MHighBandEdge()
{
    MakeLogRange(value, 20, 20000);
    value.maxText.text = "Off";
    value.defaultValue = 20000;
    value.Number() = 20000;
}

MModulatorLogFrequency::MModulatorLogFrequency()
{
    // The value is stored as log10 of the frequency, so 1.301 .. 4.301 is 20 Hz .. 20 kHz and the
    // default 2.6435 is 440 Hz.
    value.SetRange(1.3010299956639813, 4.301029995663981);
    value.UpdateRange();
    value.defaultValue = 2.6434526764861874;
    value.Number() = 2.6434526764861874;
    value.inc = 0.00075;
    value.maxinc = 0.0075;
}

// ---------------------------------------------------------------------------------------------

MLFOShape::MLFOShape()
{
    shape.value.SetRange(0, 15);
    shape.value.UpdateRange();
    shape.value.defaultValue = 5;
    shape.value.Number() = 5;
}

MLFOShape::~MLFOShape() = default;

bool MLFOShape::UpdateShapeTransformations()
{
    const bool wanted = generator && (generator->Assignable || MAudioPlugin::ProcessOptions().acm);
    // Nothing to do when the set already matches what is wanted; the caller sees true only when
    // the parameter list has changed.
    if (wanted == (transformations != nullptr))
        return false;
    if (!wanted)
    {
        transformations.reset();
        return true;
    }
    // The set is attached and filled before it is stored, so ForEachTransformation does not meet a
    // half-built one.
    auto set = std::make_unique<MGeneratorParameters>();
    set->Attach(nullptr, generator, prefix, false);
    set->UpdateShapeParameters();
    transformations = std::move(set);
    return true;
}

void MLFOShape::ForEachTransformation(const std::function<void(MParameter&, const MString&)>& visit)
{
    if (!transformations)
        return;
    MGeneratorParameters& set = *transformations;
    // The prefix is assigned again on each visit, so a prefix changed by a later Bind reaches the
    // groups.
    set.name = prefix;
    set.ForEachParameter([&](MParameter& p, const MString& group) {
        // The four fixed parameters are the shape group's own.
        if (&p != &set.shapeParameter && &p != &set.customMorph && &p != &set.stepSequencer &&
            &p != &set.smoothness)
            visit(p, group);
    });
}

// Each parameter is tied to two fields of the generator, one in edited and one in shape. The
// processing value is then copied from shape, so binding takes over the generator's current
// settings instead of imposing the parameter's default.
void MLFOShape::Bind(MAudioPlugin* owner, MSignalGenerator& target, const MString& namePrefix)
{
    plugin = owner;
    generator = &target;
    prefix = namePrefix;
    shape.BindFields(&target.edited.value, &target.shape.value);
    shape.SetupReal(nullptr, MString("Shape"), MString(), MString());
    *shape.processingValue = target.shape.value;
    customMorph.generator = &target;
    stepSequencer.generator = &target;
    smoothness.generator = &target;
    customMorph.BindFields(&target.edited.EnvelopeDepth, &target.shape.EnvelopeDepth);
    customMorph.SetupReal(nullptr, MString("Custom morph"), MString(), MString());
    *customMorph.processingValue = target.shape.EnvelopeDepth;
    stepSequencer.BindFields(&target.edited.StepDepth, &target.shape.StepDepth);
    stepSequencer.SetupReal(nullptr, MString("Step sequencer"), MString(), MString());
    *stepSequencer.processingValue = target.shape.StepDepth;
    smoothness.BindFields(&target.edited.Smoothness, &target.shape.Smoothness);
    smoothness.SetupReal(nullptr, MString("Smoothness"), MString(), MString());
    *smoothness.processingValue = target.shape.Smoothness;
    // numbering is read here once, so it has to be set before Bind; a later change does not reach
    // the four parameters.
    for (MParameter* p : {static_cast<MParameter*>(&shape), static_cast<MParameter*>(&customMorph),
                          static_cast<MParameter*>(&stepSequencer), static_cast<MParameter*>(&smoothness)})
        p->groupIndex = numbering;
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The three sources of a section, named and handed to its set.
void AttachMeters(MLevelMeterSet& set, MMeterSource& level, MMeterSource& output, MMeterSource& audio)
{
    level.Create(MString("Level"), MString("Level"));
    level.Attach(set);
    output.Create(MString("Output"), MString("Output"));
    output.Attach(set);
    audio.Create(MString("Audio"), MString("Audio"));
    audio.Attach(set);
}
} // namespace

MLFOFollower::MLFOFollower()
{
    AttachMeters(meters, levelSource, outputSource, audioSource);
    // The markers receive the addresses of the level values inside this object, so a copied or
    // moved section would leave them pointing at the old one.
    minMarker.Bind(&levelMin.value.Number(), "Level Min", 1);
    maxMarker.Bind(&levelMax.value.Number(), "Level Max", -1);
}

MLFOEnvelope::MLFOEnvelope()
{
    AttachMeters(meters, levelSource, outputSource, audioSource);
    onMarker.Bind(&thresholdOn.value.Number(), "On", 1);
    offMarker.Bind(&thresholdOff.value.Number(), "Off", -1);
}

MLFOPitch::MLFOPitch()
{
    // Default and current value are set together, so a new section starts at its default.
    stabilization.value.defaultValue = 1.0;
    stabilization.value.Number() = 1.0;
    speed.value.centre = 0.5;
    threshold.value.max = 1.0;
    threshold.value.defaultValue = 1.0;
    threshold.value.Number() = 1.0;
}
