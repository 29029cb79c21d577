// The settings-tree form of a signal generator: the generator item, its "Step",
// "Operations", "CustomSample" and "Harmonics" sections, and the two section presets.

#include "audio/flac/MFLACCoding.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "dsp/store/MStoreAttributes.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MIndexedValueLists.h"
#include "modulation/generators/MSignalGenerator.h"
#include "modulation/generators/MStoredPreset.h"
#include "platform/MPlatformText.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/settings/MXMLItem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
// Saves a generator's settings to an item tree and loads them back through the same routines, with
// the context's flag choosing the direction. Mode is handled first, because it decides whether the
// harmonics or the shape, step and operation sections follow. A load first copies the present
// settings, resets them and reads the tree; an exception brings the copy back, and success ends in
// sanitising, committing and rendering. Sections and curves at their defaults are mostly left out
// of a saved tree, so the defaults used on loading have to match those used on saving. The sample
// analysis section can also be loaded alone, followed by its sample file.
const char* const kModeNames[] = {"Normal", "Harmonics"};
const MNameTable<2> kModes(kModeNames);
// The order follows the numbers AnalyzeSamplePitch switches on: 0 stretches whole samples, 1 uses
// the crossing found, 2 the detected pitch.
const char* const kDetectionModeNames[] = {"Quick", "Accurate by detection", "Accurate by pitch"};
const MNameTable<3> kDetectionModes(kDetectionModeNames);

// The generator keeps kSize points: a stored custom sample longer than that is refused by the
// decoder (from its stream information, before anything is decoded) rather than decoded.
constexpr int32_t kMaxCustomSampleDecode = MSignalGenerator::kSize + 1;

MStoreContext SubContext(const MStoreContext& context, MXMLItem* item)
{
    MStoreContext sub;
    // Just the direction and the short-name choice pass down to a section; other flags of the
    // parent are dropped.
    sub.Flags = uint8_t(context.Flags & (MStoreContext::Save | MStoreContext::ShortNames));
    sub.Item = item;
    return sub;
}

// A section's item: added on a save; on a load the stored one, or the empty stand-in (a load
// never changes the tree it reads).
MXMLItem* Section(const MStoreContext& context, const char* name, MXMLItem& empty)
{
    if (context.IsSaving())
        return context.Item->GetOrAddSubItem(MString::FromCString(name));
    MXMLItem* found = context.Item->FindSubItem(MTextRef::Narrow(name, MTextLength(name)));
    return found ? found : &empty;
}

bool IsEmptyItem(const MXMLItem& item)
{
    // An item's own value is not looked at, so this suits sections that hold attributes and
    // sub-items, such as Step and Operations.
    return item.GetAttributeCount() == 0 && item.GetSubItemCount() == 0;
}

void StoreFlag(const MStoreContext& context, MStoreKey key, uint8_t& value, bool defaultValue)
{
    // Passing through a bool means the byte is 0 or 1 afterwards, on a save as well.
    bool on = value != 0;
    StoreLoadSwitch(context, key, on, defaultValue);
    value = on ? 1 : 0;
}

void StoreFlag(const MStoreContext& context, MStoreKey key, std::atomic<bool>& value, bool defaultValue)
{
    // The switch routine works on a plain bool, so the atomic is read before and written after;
    // the two are not one atomic step.
    bool on = value.load();
    StoreLoadSwitch(context, key, on, defaultValue);
    value.store(on);
}

bool IsDefaultEnvelope(const MEnvelope& envelope)
{
    // A save leaves out an envelope with these points and a load without one calls ResetEnvelope,
    // so the points must stay equal to what that builds.
    static const double kPoints[4][2] = {{0.0, 0.0}, {0.25, 1.0}, {0.75, -1.0}, {1.0, 0.0}};
    if (envelope.GetPointCount() != 4)
        return false;
    for (int32_t i = 0; i < 4; ++i)
    {
        const MEnvelopePoint& p = envelope.GetPoint(i);
        if (std::fabs(p.x - kPoints[i][0]) >= 1e-10 || std::fabs(p.y - kPoints[i][1]) >= 1e-10)
            return false;
    }
    return true;
}

bool IsAlternatingPreset(const double* steps)
{
    // Looks at the whole list, not just the StepItemCount steps in use, because a load of the
    // preset fills the whole list.
    for (int32_t i = 0; i < kGeneratorSteps; ++i)
        if (std::fabs(steps[i] - ((i & 1) ? -1.0 : 1.0)) >= 1e-10)
            return false;
    return true;
}

// A float table as a sub-item's own value: the first count entries, little-endian,
// compressed. A load takes what decodes, zeros for what is missing or undecodable.
void StoreFloatTable(const MStoreContext& context, const char* name, float* table, int32_t count)
{
    if (context.IsSaving())
    {
        // A negative count is stored as an empty table.
        context.Item->GetOrAddSubItem(MString::FromCString(name))
            ->SetValueData(table, int64_t(std::max(count, 0)) * 4, true);
        return;
    }
    // With nothing to read the table keeps what it holds; entries past count are likewise
    // untouched.
    if (count <= 0)
        return;
    const MXMLItem* item = context.Item->FindSubItem(MTextRef::Narrow(name, MTextLength(name)));
    if (!item)
    {
        std::fill(table, table + count, 0.0f);
        return;
    }
    try
    {
        // An undecodable table is replaced by zeros here, so it does not reach Store's handler and
        // undo the whole load.
        item->GetValueData(table, count * 4, true, 2);
    }
    catch (const MException&)
    {
        std::fill(table, table + count, 0.0f);
    }
}

// Everything a load may change, to put back when it fails. The members carry the
// generator's names, so one copy routine serves both directions.
struct SettingsBackup
{
    // A new stored setting needs a member here and a line in CopySettings. Without them a failed
    // load would leave it at its reset value.
    int32_t Mode;
    uint8_t Normalize, Invert, InterpolateShapeChanges, Interpolate10, Assignable;
    MEnvelope Envelope, Transform, AmplitudeTransform;
    uint8_t customSample;
    float customShape[MSignalGenerator::kSize];
    int32_t StepItemCount;
    int32_t StepTypes[kGeneratorSteps];
    uint8_t StepBaseLowest;
    int32_t StepQuantization;
    double Fundamental;
    uint8_t TransformEnable, AmplitudeTransformEnable;
    MGeneratorShapeBlock shape, edited;
    int32_t Count;
    uint64_t Seed;
    double SamplePosition, SampleAveraging;
    int32_t DetectionMode;
    MString SampleFilePath;
    uint8_t SampleAvailable;
    float SampleMagnitudes[kGeneratorHarmonics], SamplePhases[kGeneratorHarmonics];
    MGeneratorHarmonicsBlock harmonics, editedHarmonics;
};

void CopyCurve(MEnvelope& to, const MEnvelope& from)
{
    // The target keeps its own Assignable flag whatever CopyFrom does to it.
    const uint8_t assignable = from.Assignable;
    to.CopyFrom(from);
    to.Assignable = assignable;
}

template <class To, class From> void CopySettings(To& to, const From& from)
{
    to.Mode = from.Mode;
    to.Normalize = from.Normalize;
    to.Invert = from.Invert;
    to.InterpolateShapeChanges = from.InterpolateShapeChanges;
    to.Interpolate10 = from.Interpolate10;
    to.Assignable = from.Assignable;
    // The three curves go through CopyCurve, so their Assignable flags are not part of the backup,
    // unlike the generator's own flag above.
    CopyCurve(to.Envelope, from.Envelope);
    CopyCurve(to.Transform, from.Transform);
    CopyCurve(to.AmplitudeTransform, from.AmplitudeTransform);
    to.customSample = from.customSample;
    std::copy(std::begin(from.customShape), std::end(from.customShape), to.customShape);
    to.StepItemCount = from.StepItemCount;
    std::copy(std::begin(from.StepTypes), std::end(from.StepTypes), to.StepTypes);
    to.StepBaseLowest = from.StepBaseLowest;
    to.StepQuantization = from.StepQuantization;
    to.Fundamental = from.Fundamental;
    to.TransformEnable = from.TransformEnable;
    to.AmplitudeTransformEnable = from.AmplitudeTransformEnable;
    to.shape = from.shape;
    to.edited = from.edited;
    to.Count = from.Count;
    to.Seed = from.Seed;
    to.SamplePosition = from.SamplePosition;
    to.SampleAveraging = from.SampleAveraging;
    to.DetectionMode = from.DetectionMode;
    to.SampleFilePath = from.SampleFilePath;
    to.SampleAvailable = from.SampleAvailable;
    std::copy(std::begin(from.SampleMagnitudes), std::end(from.SampleMagnitudes), to.SampleMagnitudes);
    std::copy(std::begin(from.SamplePhases), std::end(from.SamplePhases), to.SamplePhases);
    to.harmonics = from.harmonics;
    to.editedHarmonics = from.editedHarmonics;
}
} // namespace

void MSignalGenerator::Store(const MStoreContext& context)
{
    // A save needs no backup, as it does not reset the settings first.
    if (context.IsSaving())
        return StoreSettings(context);

    // The backup holds several large tables, so it lives on the heap rather than on the stack.
    auto backup = std::make_unique<SettingsBackup>();
    CopySettings(*backup, *this);
    // Kept beside the backup, because this flag is atomic and CopySettings does not cover it.
    const bool highlight = ShowHighlightPosition.load();
    try
    {
        // Has to follow the backup and precede the reading: whatever the tree does not mention
        // then has its reset value instead of one left over from the previous settings.
        ResetValues();
        StoreSettings(context);
    }
    catch (...)
    {
        // Catches every exception type, puts the old settings back and passes the exception on, so
        // the caller still learns of the failure.
        CopySettings(*this, *backup);
        ShowHighlightPosition.store(highlight);
        throw;
    }
    // The loaded sample and its averaged period belong to the replaced settings. They go only
    // after the tree has been read, so a failed load keeps them.
    analysisSource.Free();
    averagedPeriod.Free();
    // Requests raised under the old settings must not act on the new ones.
    regenerateHarmonics.store(false);
    pendingChange.store(false);
    // Stored numbers may be out of range, so they are corrected before being committed and
    // rendered.
    SanitizeSettings();
    CommitSettings();
    Render();
}

void MSignalGenerator::StoreSettings(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    // Read before the rest, because the branch below depends on the loaded Mode.
    StoreLoadChoice(context, "Mode", Mode, Normal, kModes);
    StoreFlag(context, "Normalize", Normalize, true);
    StoreFlag(context, "Invert", Invert, false);
    StoreFlag(context, "InterpolateShapeChanges", InterpolateShapeChanges, true);
    StoreFlag(context, "ShowHighlightPosition", ShowHighlightPosition, true);
    StoreFlag(context, "Interpolate10", Interpolate10, true);
    StoreFlag(context, "Assignable", Assignable, true);

    MXMLItem empty;
    // Only the current mode's part is written. On a load the other part keeps the values from the
    // reset in Store.
    if (Mode == Harmonics)
    {
        const MStoreContext sub = SubContext(context, Section(context, "Harmonics", empty));
        StoreHarmonics(sub);
        StoreSampleAnalysis(sub);
    }
    else
    {
        StoreLoadReal(context, "value", edited.value, kShapeSelectorSine);
        StoreLoadReal(context, "Smoothness", edited.Smoothness, 0.0);
        // A value from a tree may lie anywhere; on a save the setting is written as it stands.
        if (!context.IsSaving())
            edited.Smoothness = std::clamp(edited.Smoothness, 0.0, 1.0);
        StoreLoadReal(context, "EnvelopeDepth", edited.EnvelopeDepth, 0.0);

        if (context.IsSaving())
        {
            // A default envelope is not written, which the load below answers with ResetEnvelope.
            if (!IsDefaultEnvelope(Envelope))
                Envelope.StoreLoad(SubContext(context, item.GetOrAddSubItem("Envelope")), true);
        }
        else if (MXMLItem* stored = item.FindSubItem("Envelope"))
            Envelope.StoreLoad(SubContext(context, stored), true);
        else
            ResetEnvelope(Envelope);

        MXMLItem emptyStep;
        MXMLItem* step = Section(context, "Step", emptyStep);
        const MStoreContext stepContext = SubContext(context, step);
        StoreLoadInteger(stepContext, "StepItemCount", StepItemCount, 8);
        // The lists hold 32 entries: a stored count beyond them reads no further.
        StepItemCount = std::clamp(StepItemCount, 1, kGeneratorSteps);
        StoreLoadReal(stepContext, "StepDepth", edited.StepDepth, 0.0);
        StoreFlag(stepContext, "StepBaseLowest", StepBaseLowest, true);
        StoreLoadInteger(stepContext, "StepQuantization", StepQuantization, 1);
        static const MXMLKey presetKey("STEPPRESET", HashNoCaseConst("STEPPRESET"));
        if (context.IsSaving())
        {
            // The alternating pattern is one attribute on the generator's item, not in the Step
            // section, and replaces the list of steps. On a load its presence counts, not its
            // number.
            if (IsAlternatingPreset(edited.Steps))
                item.SetAttributeInt(presetKey, 0);
            else
                StoreRealList(stepContext, edited.Steps, StepItemCount, "Item", 0, 1.0);
        }
        else if (item.FindAttribute(presetKey))
        {
            // Even steps are 1 and odd ones -1, the pattern IsAlternatingPreset looks for.
            for (int32_t i = 0; i < kGeneratorSteps; ++i)
                edited.Steps[i] = (i & 1) ? -1.0 : 1.0;
        }
        else
            StoreRealList(stepContext, edited.Steps, StepItemCount, "Item", 0, 1.0);
        // The types are stored with either form of the steps, since the preset covers the depths
        // alone.
        StoreIntList(stepContext, StepTypes, StepItemCount, "Types", 0, 0);
        if (context.IsSaving() && IsEmptyItem(*step))
            step->Delete();

        StoreShape(context);
    }

    // A copy is handed over, so the call cannot change the caller's context.
    MStoreContext own = context;
    m_presets->StoreCurrentPreset(own);
}

void MSignalGenerator::StoreShape(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    MXMLItem empty;
    MXMLItem* operations = Section(context, "Operations", empty);
    const MStoreContext ops = SubContext(context, operations);
    StoreLoadReal(ops, "Phase", edited.Phase, 0.0);
    StoreLoadReal(ops, "Skew", edited.Skew, 0.0);
    StoreLoadReal(ops, "FullSkew", edited.FullSkew, 0.0);
    StoreLoadReal(ops, "Halve", edited.Halve, 0.0);
    StoreFlag(ops, "PostEnable", edited.PostEnable, false);
    StoreFlag(ops, "PostWrap", edited.PostWrap, false);
    StoreLoadReal(ops, "PostScale", edited.PostScale, 1.0);
    StoreLoadReal(ops, "PostAdd", edited.PostAdd, 0.0);
    StoreFlag(ops, "TransformEnable", TransformEnable, false);
    StoreFlag(ops, "AmplitudeTransformEnable", AmplitudeTransformEnable, false);
    // Harmonics 2 to 8 lie at indices 0 to 6, so HarmonicPhase8 goes with HarmonicPhases[6]. The
    // longest key has 14 characters and fits the buffer.
    for (int32_t k = 2; k <= 8; ++k)
    {
        char key[24];
        std::snprintf(key, sizeof key, "Harmonic%d", int(k));
        StoreLoadReal(ops, MStoreKey::Built(key), edited.HarmonicAmplitudes[k - 2], 0.0);
        std::snprintf(key, sizeof key, "HarmonicPhase%d", int(k));
        StoreLoadReal(ops, MStoreKey::Built(key), edited.HarmonicPhases[k - 2], 0.0);
    }
    StoreLoadReal(ops, "Fundamental", Fundamental, 1.0);
    // Handles a curve only when its switch is on, so the two switches must be stored before this
    // is called. A curve switched off is not saved, and on a load it keeps its reset form.
    const auto curve = [&](uint8_t enabled, const char* name, MEnvelope& envelope) {
        if (!enabled)
            return;
        if (context.IsSaving())
            envelope.StoreLoad(SubContext(context, operations->GetOrAddSubItem(MString::FromCString(name))),
                               true);
        else if (MXMLItem* stored = operations->FindSubItem(MTextRef::Narrow(name, MTextLength(name))))
            envelope.StoreLoad(SubContext(context, stored), true);
    };
    curve(TransformEnable, "Transform", Transform);
    curve(AmplitudeTransformEnable, "AmplitudeTransform", AmplitudeTransform);

    static const MXMLKey depthKey("Depth", HashNoCaseConst("Depth"));
    static const MXMLKey flacKey("flac", HashNoCaseConst("flac"));
    if (context.IsSaving())
    {
        if (customSample)
        {
            MXMLItem* sample = item.GetOrAddSubItem("CustomSample");
            sample->SetAttributeDouble(depthKey, edited.Depth);
            // Lends customShape to the encoder without copying it. The rate is a formality: a load
            // looks at the samples and their number, not at the rate.
            MAudioSample borrowed;
            borrowed.SetSampleRate(48000.0);
            borrowed.SetBitsPerSample(32);
            float* channel = customShape;
            borrowed.AttachExternal(&channel, 1, kSize, 0);
            MMemoryStream stream;
            EncodeFLAC(borrowed, stream);
            // The memory belongs to the generator, so it is taken back before borrowed is
            // destroyed.
            borrowed.Detach();
            sample->SetValueData(stream.GetData(), stream.GetSize(), false);
            MVariant on;
            on.SetInt8(1);
            // This mark tells a load that the value is FLAC; without it the value is read as plain
            // floats.
            sample->SetAttribute(flacKey, on);
        }
    }
    else if (MXMLItem* sample = item.FindSubItem("CustomSample"))
    {
        customSample = 1;
        if (const MVariant* depth = sample->FindValue(depthKey))
        {
            const double d = depth->ToDouble();
            // A depth that is infinite or not a number is ignored and the present one stays.
            if (std::isfinite(d))
                edited.Depth = d;
        }
        if (sample->FindAttribute(flacKey))
        {
            MMemoryStream stream;
            sample->WriteValue(stream, true);
            MAudioSample decoded;
            // The decode limit is one above kSize, so a length one too long can still arrive here.
            // The test below accepts exactly kSize samples, and another length gives a silent
            // shape rather than a partly filled one.
            DecodeFLAC(decoded, stream, kMaxCustomSampleDecode, FLACCheck::FramesAndMD5);
            if (decoded.GetLength() == kSize && decoded.GetChannel(0))
                std::copy(decoded.GetChannel(0), decoded.GetChannel(0) + kSize, customShape);
            else
                std::fill(std::begin(customShape), std::end(customShape), 0.0f);
        }
        else
            sample->GetValueData(customShape, kSize * int32_t(sizeof(float)), true, 0);
    }
    else
    {
        // A tree without the item means there is no custom sample, so its depth goes to 0 as well.
        customSample = 0;
        edited.Depth = 0.0;
    }

    // Both blocks are equal from here on, after a save as well as after a load.
    shape = edited;
    // The section is dropped if everything in it was at its default; the pointer must not be used
    // after this.
    if (context.IsSaving() && IsEmptyItem(*operations))
        operations->Delete();
}

void MSignalGenerator::StoreHarmonics(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    StoreLoadIntegerAlways(context, "Count", Count);
    // The tables hold 256 entries: a stored count beyond them reads and writes no further.
    Count = std::clamp(Count, 0, kGeneratorHarmonics);
    // A save writes whole tables. A load without a Magnitudes item reads the other form instead,
    // one attribute series X for the magnitudes and one Y for the phases.
    if (context.IsSaving() || item.FindSubItem("Magnitudes"))
    {
        StoreFloatTable(context, "Magnitudes", editedHarmonics.Magnitudes, Count);
        StoreFloatTable(context, "Phases", editedHarmonics.Phases, Count);
    }
    else
    {
        StoreFloatList(context, editedHarmonics.Magnitudes, Count, "X", 0);
        StoreFloatList(context, editedHarmonics.Phases, Count, "Y", 0);
    }
    harmonics = editedHarmonics;
}

void MSignalGenerator::StoreSampleAnalysis(const MStoreContext& context)
{
    MGeneratorHarmonicsBlock& h = editedHarmonics;
    // These settings are passed without a default, unlike the post-processing amounts further
    // down.
    StoreLoadRealAlways(context, "Harmonicity", h.Harmonicity);
    StoreLoadRealAlways(context, "Slope", h.Slope);
    StoreLoadRealAlways(context, "Fullness", h.Fullness);
    StoreLoadRealAlways(context, "FundamentalMinimum", h.FundamentalMinimum);
    StoreLoadRealAlways(context, "SampleRatio", h.SampleRatio);
    static const MXMLKey seedKey("Seed", HashNoCaseConst("Seed"));
    if (context.IsSaving())
    {
        MVariant seed;
        // The seed travels as a signed number and the cast back restores its bits: 2^64 - 1 is
        // stored as -1 and read as 2^64 - 1 again.
        seed.SetInt64(int64_t(Seed));
        context.Item->SetAttribute(seedKey, seed);
    }
    else if (const MVariant* seed = context.Item->FindValue(seedKey))
        Seed = uint64_t(seed->ToInt64());
    StoreLoadRealAlways(context, "SamplePosition", SamplePosition);
    StoreLoadReal(context, "SampleAveraging", SampleAveraging, 1.0);
    StoreLoadChoice(context, "DetectionMode", DetectionMode, 2, kDetectionModes);
    static const MXMLKey pathKey("SampleFilePath", HashNoCaseConst("SampleFilePath"));
    if (context.IsSaving())
        context.Item->SetAttributeText(pathKey, SampleFilePath);
    else if (const MVariant* path = context.Item->FindValue(pathKey))
        SampleFilePath = path->ToString();
    // Has to come before the tables, which are stored and read only when it is set.
    StoreFlag(context, "SampleAvailable", SampleAvailable, false);
    if (SampleAvailable)
    {
        // Just the first Count entries are kept, with the Count the generator has at this moment.
        StoreFloatTable(context, "SampleMagnitudes", SampleMagnitudes, Count);
        StoreFloatTable(context, "SamplePhases", SamplePhases, Count);
    }
    StoreLoadReal(context, "PostProcess.Sharpen", h.PostProcess.Sharpen, 0.0);
    StoreLoadReal(context, "PostProcess.Noise", h.PostProcess.Noise, 0.0);
    StoreLoadReal(context, "PostProcess.Clean", h.PostProcess.Clean, 0.0);
    StoreLoadReal(context, "PostProcess.Compress", h.PostProcess.Compress, 0.0);
    StoreLoadReal(context, "PostProcess.Harmonize", h.PostProcess.Harmonize, 0.0);
    // Copied here too, because these values were read after StoreHarmonics made its copy and
    // because this routine is also used alone.
    harmonics = editedHarmonics;
}

bool MSignalGenerator::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                  const MString& name)
{
    return SaveStoredPreset(*this, preset, index, parent, quiet, name);
}

bool MSignalGenerator::LoadPreset(MXMLItem& tree, MParameterView*)
{
    return LoadStoredPreset(*this, tree);
}

bool MSignalGenerator::LoadSampleAnalysisPreset(MXMLItem& preset, MAudioSample& sample, MString& error)
{
    MStoreContext context;
    context.Item = &preset;
    // Reads the analysis settings alone, so Count, Mode and the harmonic tables of the generator
    // stay as they are.
    StoreSampleAnalysis(context);
    SanitizeSettings();
    // The settings are already in place by now and stay so when the file cannot be loaded; the
    // result speaks for the file alone.
    return LoadSampleFile(sample, error);
}

bool MSignalGenerator::LoadSampleFile(MAudioSample& sample, MString& error) const
{
    // Both outputs are cleared first, so a failure leaves no earlier sample or message behind.
    error = MString();
    sample.Free();
    // No path is not an error: the result is true with an empty sample, so a caller that needs
    // sound has to check the sample too.
    if (SampleFilePath.IsEmpty())
        return true;
    // A shared preset or state may name anything: only a regular file of a sensible size is opened
    // (a FIFO or a device would block the GUI thread, a huge file exhaust it).
    struct stat info;
    // This asks for the file's details without opening it and follows symbolic links, so a link to
    // a regular file is accepted.
    if (::stat(MPlatformFilePath(SampleFilePath).c_str(), &info) != 0)
    {
        error = MFormatter("The sample file \"{0}\" was not found.").Arg(SampleFilePath).GetResult();
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = MFormatter("The sample file \"{0}\" is not a regular file.").Arg(SampleFilePath).GetResult();
        return false;
    }
    // Comes after the type check, as a size says little about anything but a regular file. A file
    // of exactly the limit is still allowed.
    if (int64_t(info.st_size) > kMaxSampleFileBytes)
    {
        error = MFormatter("The sample file \"{0}\" is too large.").Arg(SampleFilePath).GetResult();
        return false;
    }
    try
    {
        sample.LoadFile(SampleFilePath);
    }
    catch (const MException& e)
    {
        // Drops whatever was read before the failure, so false goes with an empty sample and a
        // message.
        sample.Free();
        error = e.GetMessage();
        return false;
    }
    return true;
}
