/*
 * Exercises the link between a signal generator and the host parameters that stand for it. Attach
 * binds a parameter set to a generator; registration then hands the parameters to a host list,
 * which a recording double captures in order. From there values travel both ways: parameter writes
 * land in the generator's edited or rendering copies, and generator events carry edited values to
 * the rendering copy. The pendingChange and regenerateHarmonics flags are shared state that the
 * tests reset or inspect between steps. The last test covers when the optional parameter block is
 * kept and when it is dropped.
 */
#include "modulation/generators/MGeneratorParameters.h"

#include "modulation/generators/MGeneratorShapes.h"
#include "plugin/MAudioPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Converts with a plain char cast per character, which is enough for the ASCII names and value
// texts compared here.
std::string Narrow(const MString& text)
{
    std::string s;
    for (int32_t i = 0; i < text.Length(); ++i)
        s.push_back(char(text[i]));
    return s;
}

// A host list that records the full names in the order they come.
class RecordingList : public MHostParameterList
{
public:
    // Both vectors grow together, so index i in names and in parameters means the same parameter;
    // Find depends on that. A prefix "LFO 1" with the name "Shape" is stored as "LFO 1 - Shape".
    void AddHostParameter(MParameter* parameter, const MString& prefix) override
    {
        names.push_back(Narrow(prefix) + " - " + Narrow(parameter->GetName(false)));
        parameters.push_back(parameter);
    }
    void AddParameterGroup(MParameterGroup* group) override { groups.push_back(group); }
    void RemoveParameterGroup(MParameterGroup* group) override { std::erase(groups, group); }

    std::vector<std::string> names;
    std::vector<MParameter*> parameters;
    std::vector<MParameterGroup*> groups;
};

// Returns the first exact match, or null when there is none. Callers use the result without a null
// check, so the name must include the full prefix and the " - " separators.
MParameter* Find(const RecordingList& list, const std::string& name)
{
    for (size_t i = 0; i < list.names.size(); ++i)
        if (list.names[i] == name)
            return list.parameters[i];
    return nullptr;
}

bool Automatable(const MParameter* p)
{
    return (p->flags0 & MParameterBase::F0Automatable) != 0;
}
} // namespace

TEST(MGeneratorParameters, RegistrationOrderNamesAndFlags)
{
    // The generator and the list are declared before the set because locals are destroyed in
    // reverse order: the set, which was given pointers to both, goes first.
    MSignalGenerator g;
    RecordingList list;
    MGeneratorParameters set;
    set.blockAutomatable = true;
    set.Attach(&list, &g, MString("LFO 1"), true);
    // ASSERT rather than EXPECT, since the next line indexes groups[0] and must not run on an
    // empty list. Attach adds the group; the names arrive once RegisterParameters is called.
    ASSERT_EQ(list.groups.size(), 1u);
    list.groups[0]->RegisterParameters(list);
    EXPECT_EQ(g.parameterLink, &set);
    EXPECT_EQ(list.names, (std::vector<std::string>{
                              "LFO 1 - Shape",
                              "LFO 1 - Custom morph",
                              "LFO 1 - Step sequencer",
                              "LFO 1 - Smoothness",
                              "LFO 1 - Custom sample",
                              "LFO 1 - Transformations - Phase",
                              "LFO 1 - Transformations - Skew",
                              "LFO 1 - Transformations - Full skew",
                              "LFO 1 - Transformations - Halve",
                              "LFO 1 - Transformations - Invert",
                              "LFO 1 - Shape post-processing - Scale",
                              "LFO 1 - Shape post-processing - Offset",
                              "LFO 1 - Generator - Harmonicity",
                              "LFO 1 - Generator - Slope",
                              "LFO 1 - Generator - Fullness",
                              "LFO 1 - Generator - Fundamental minimum",
                              "LFO 1 - Generator - Sample ratio",
                              "LFO 1 - Post-processor - Sharpen",
                              "LFO 1 - Post-processor - Noise",
                              "LFO 1 - Post-processor - Clean",
                              "LFO 1 - Post-processor - Compress",
                              "LFO 1 - Post-processor - Harmonize",
                          }));
    EXPECT_FALSE(Automatable(Find(list, "LFO 1 - Shape")));                 // fixed flag off
    EXPECT_FALSE(Automatable(Find(list, "LFO 1 - Custom sample")));         // never
    EXPECT_TRUE(Automatable(Find(list, "LFO 1 - Transformations - Skew"))); // block flag
    EXPECT_EQ(Find(list, "LFO 1 - Transformations - Invert")->groupIndex, 150000);
    EXPECT_EQ(Find(list, "LFO 1 - Custom sample")->groupIndex, 130300);
    EXPECT_EQ(Find(list, "LFO 1 - Shape post-processing - Scale")->groupIndex, 110500);

    // Every feature on: the step sequencer, the three point groups, the shape harmonics and
    // the first 64 harmonic-table entries join in their places.
    MSignalGenerator h;
    RecordingList all;
    MGeneratorParameters full;
    full.groupNumber = 100;
    full.blockAutomatable = true;
    full.sections &= uint8_t(~MGeneratorParameters::SectionShapeAutomatable);
    full.Attach(&all, &h, MString("X"), false, {true, true, true, true, true});
    full.RegisterParameters(all);
    // The sum is 612. The plain parameters 4 + 1 + 5 + 2 + 10 are the 22 names of the first list,
    // and the rest comes from the features. The offsets below follow from it: 5 names come first,
    // 64 step entries end at 69, five transformations end at 74, and three groups of 128 point
    // values end at 458, where the shape harmonics begin.
    EXPECT_EQ(all.names.size(), size_t(4 + 1 + 64 + 5 + 3 * 128 + 14 + 2 + 10 + 128));
    EXPECT_EQ(all.names[5], "X - Step sequencer - Value 1");
    EXPECT_EQ(all.names[37], "X - Step sequencer - Shape 1");
    EXPECT_EQ(all.names[74], "X - Custom shape - Point 1 X");
    EXPECT_EQ(all.names[74 + 128], "X - Shape transformation - Point 1 X");
    EXPECT_EQ(all.names[74 + 256], "X - Shape amplitude transformation - Point 1 X");
    EXPECT_EQ(all.names[458], "X - Shape harmonics - Level 1");
    EXPECT_EQ(all.names[459], "X - Shape harmonics - Phase 1");
    EXPECT_EQ(all.names.back(), "X - Harmonics - Phase 64");
    EXPECT_EQ(Find(all, "X - Step sequencer - Value 3")->groupIndex, 100); // the larger number
    EXPECT_EQ(Find(all, "X - Custom shape - Point 1 Y")->groupIndex, 90000);
    EXPECT_TRUE(Automatable(Find(all, "X - Custom shape - Point 5 smoothness")));
    EXPECT_FALSE(Automatable(Find(all, "X - Custom shape - Point 6 X")));
    EXPECT_FALSE(Automatable(Find(all, "X - Shape harmonics - Level 2"))); // section bit 3 off
    EXPECT_EQ(Narrow(Find(all, "X - Step sequencer - Shape 1")->GetValueText()), GetShapeName(16));
}

TEST(MGeneratorParameters, ParametersWriteTheGeneratorAndFollowIt)
{
    MSignalGenerator g;
    MGeneratorParameters set;
    // Has to come before Attach, because the parameter takes its default from the generator at
    // binding. Skew runs from -1 to 1, so 0.25 normalises to (0.25 + 1) / 2 = 0.625.
    g.edited.Skew = 0.25;
    set.Attach(nullptr, &g, MString("LFO"), false, {true, true, false, false, true});
    MShapeParameterSet& b = *set.GetBlock();
    EXPECT_DOUBLE_EQ(b.skew.value.defaultValue, 0.25); // the generator's value when bound
    EXPECT_DOUBLE_EQ(b.skew.GetNormalized(), 0.625);

    // The host's set writes the edited copy and the rendering copy; the real-time road only the
    // rendering copy. Either marks the generator for a render.
    g.pendingChange = false;
    b.skew.SetNormalized(0.75);
    EXPECT_DOUBLE_EQ(g.edited.Skew, 0.5);
    EXPECT_DOUBLE_EQ(g.shape.Skew, 0.5);
    EXPECT_TRUE(g.pendingChange.load());
    // Cleared again so that the next check proves the real-time road sets the mark itself.
    // Normalised 0.25 maps to -0.5, which reaches the rendering copy while the edited copy keeps
    // 0.5.
    g.pendingChange = false;
    b.skew.ApplyNormalized(0.25);
    EXPECT_DOUBLE_EQ(g.edited.Skew, 0.5);
    EXPECT_DOUBLE_EQ(g.shape.Skew, -0.5);
    EXPECT_TRUE(g.pendingChange.load());
    EXPECT_FALSE(g.regenerateHarmonics.load());

    b.stepTypes[3].SetNormalized(0.5);
    EXPECT_EQ(g.StepTypes[3], 18);
    b.invert.SetNormalized(1.0);
    EXPECT_EQ(g.Invert, 1);
    set.shapeParameter.SetNormalized(1.0);
    EXPECT_DOUBLE_EQ(g.edited.value, 15.0);

    // "Slope" regenerates the harmonic tables at once; a table level does not.
    const auto magnitudes = [&g] {
        // Returns a copy of the whole table, so a snapshot taken earlier stays unchanged when the
        // generator rewrites its magnitudes.
        return std::vector<float>(g.editedHarmonics.Magnitudes,
                                  g.editedHarmonics.Magnitudes + kGeneratorHarmonics);
    };
    const std::vector<float> before = magnitudes();
    b.slope.SetNormalized(1.0);
    EXPECT_DOUBLE_EQ(g.editedHarmonics.Slope, 1.0);
    EXPECT_NE(magnitudes(), before);
    EXPECT_TRUE(g.regenerateHarmonics.load());
    std::vector<float> generated = magnitudes();
    b.levels[2].SetNormalized(0.5);
    EXPECT_EQ(g.editedHarmonics.Magnitudes[2], 0.5f);
    EXPECT_EQ(g.harmonics.Magnitudes[2], 0.5f);
    // Patching one entry of the snapshot and comparing whole tables shows that the level edit left
    // the other magnitudes alone.
    generated[2] = 0.5f;
    EXPECT_EQ(magnitudes(), generated);
    // The slope change left this flag true and nothing here resets it, so the level edit itself
    // must clear it.
    EXPECT_FALSE(g.regenerateHarmonics.load());

    // A real-time point edit marks the generator too.
    g.pendingChange = false;
    // Points are stored four values apiece, so index 5 is point 5 / 4 = 1 with remainder 1, its Y.
    // Normalised 0 is the bottom of the range, -1.
    b.envelopePoints.SetValueRealtime(1 * 4 + 1, 0.0); // point 2 Y
    EXPECT_DOUBLE_EQ(g.Envelope.evaluationCopies[1].y, -1.0);
    EXPECT_TRUE(g.pendingChange.load());

    // A table edit beyond the 64 parameters goes straight to the rendering copy.
    g.editedHarmonics.Magnitudes[100] = 0.75f;
    MValueEventPayload payload;
    // The payload carries the table index, not the level; the level is read from the edited table.
    payload.value = 100;
    g.tableEvents[MSignalGenerator::EventHarmonicLevels].ExecuteImmediately(&payload);
    EXPECT_EQ(g.harmonics.Magnitudes[100], 0.75f);
    payload.value = -3; // outside every family: ignored
    g.tableEvents[MSignalGenerator::EventStepValues].ExecuteImmediately(&payload);

    // A change of the generator's value refreshes the parameter (its processing number).
    g.edited.Halve = 0.5;
    // The payload still holds -3 here, yet 0.5 arrives: the setting event takes its value from the
    // edited copy.
    g.settingEvents[MSignalGenerator::EventHalve].ExecuteImmediately(&payload);
    EXPECT_DOUBLE_EQ(g.shape.Halve, 0.5);
}

TEST(MGeneratorParameters, BlockFollowsAssignableAndLinks)
{
    MSignalGenerator g;
    MGeneratorParameters set;
    set.Attach(nullptr, &g, MString("LFO"), false);
    ASSERT_NE(set.GetBlock(), nullptr);
    // Points into the block, so it may be used only until UpdateShapeParameters drops that block
    // further down.
    MParameter* slope = &set.GetBlock()->slope;
    EXPECT_TRUE(set.HasLinkedParameter([slope](const MParameter* p) { return p == slope; }));
    EXPECT_EQ(g.Assignable, 1);
    // The search also records its outcome: a match sets Assignable to 1 and a miss sets it to 0.
    // The block survives the miss until UpdateShapeParameters is called.
    EXPECT_FALSE(set.HasLinkedParameter([](const MParameter*) { return false; }));
    EXPECT_EQ(g.Assignable, 0);
    MAudioPlugin::ProcessOptions().acm = true; // the option keeps every block
    EXPECT_TRUE(set.UpdateShapeParameters());
    EXPECT_NE(set.GetBlock(), nullptr);
    // The option is shared beyond this set, so it must be put back. The checks in between are
    // EXPECTs, which let the test reach this line even when one fails.
    MAudioPlugin::ProcessOptions().acm = false;
    EXPECT_TRUE(set.UpdateShapeParameters());
    EXPECT_EQ(set.GetBlock(), nullptr);
    // The call that drops the block returned true; with no block left the result is false, so true
    // does not mean that a block exists afterwards.
    EXPECT_FALSE(set.UpdateShapeParameters());
    EXPECT_FALSE(set.HasLinkedParameter([](const MParameter*) { return true; })); // not assignable
}
