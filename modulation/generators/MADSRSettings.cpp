// The settings-tree form of the envelope generator and its two preset slots.

#include "core/errors/MException.h"
#include "dsp/store/MStoreAttributes.h"
#include "modulation/generators/MADSR.h"
#include "modulation/generators/MSignalGenerator.h"
#include "modulation/generators/MStoredPreset.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/settings/MXMLItem.h"

#include <memory>

namespace
{
// The position in this array is the number held in TremoloSync: 0 is "Off", 5 is "8" and 6 is "8
// T". GetTremoloSyncName and the name table used by Store both read it, so moving an entry changes
// what an index means in both places.
const char* const kSyncNames[MADSR::kTremoloSyncCount] = {
    "Off",   "32",   "32 T",   "16",   "16 T",   "8",     "8 T",   "4",     "4 T",
    "2",     "2 T",  "1",      "1 T",  "1/2",    "1/2 T", "1/4",   "1/4 T", "1/8",
    "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64",  "1/64 T"};
const MNameTable<MADSR::kTremoloSyncCount> kSyncTable(kSyncNames);
const char* const kQuantizationNames[MADSR::kQuantizationCount] = {"Off",
                                                                   "Straight",
                                                                   "Straight & Triplets (4)",
                                                                   "Straight & Triplets (8)",
                                                                   "Straight & Triplets (16)",
                                                                   "1/16",
                                                                   "1/8",
                                                                   "1/4"};
const MNameTable<MADSR::kQuantizationCount> kQuantizationTable(kQuantizationNames);

// Builds the context for a child item. Only the Save and ShortNames bits are carried over, so the
// child is handled in the same direction as its parent, while any other flag set on the parent is
// dropped.
MStoreContext SubContext(const MStoreContext& context, MXMLItem* item)
{
    MStoreContext sub;
    sub.Flags = uint8_t(context.Flags & (MStoreContext::Save | MStoreContext::ShortNames));
    sub.Item = item;
    return sub;
}

// What a load may change, to put back when it fails.
struct Backup
{
    // The working copy is not held here, because Store assigns it only after the try block has
    // succeeded.
    MADSR::Values settings;
    int32_t TremoloSync, TempoQuantization;
    bool CustomShape, ImmediateRelease, TremoloInDecayStage, TremoloInReleaseStage, TremoloRandomPhase,
        TremoloBySustain;
    MEnvelope AttackShape, ReleaseShape;
};

// Serves both directions, generator to backup and back, because the two types use the same member
// names. A field added to Store also belongs in Backup and in this list, or a failed load would
// leave it changed.
template <class To, class From> void CopyState(To& to, const From& from)
{
    to.settings = from.settings;
    to.TremoloSync = from.TremoloSync;
    to.TempoQuantization = from.TempoQuantization;
    to.CustomShape = from.CustomShape;
    to.ImmediateRelease = from.ImmediateRelease;
    to.TremoloInDecayStage = from.TremoloInDecayStage;
    to.TremoloInReleaseStage = from.TremoloInReleaseStage;
    to.TremoloRandomPhase = from.TremoloRandomPhase;
    to.TremoloBySustain = from.TremoloBySustain;
    to.AttackShape.CopyFrom(from.AttackShape);
    to.ReleaseShape.CopyFrom(from.ReleaseShape);
}
} // namespace

const char* GetTremoloSyncName(int32_t index)
{
    // An index outside the table gives an empty string rather than a null pointer, so callers can
    // show the result directly.
    return index >= 0 && index < MADSR::kTremoloSyncCount ? kSyncNames[index] : "";
}

const char* GetTempoQuantizationName(int32_t index)
{
    return index >= 0 && index < MADSR::kQuantizationCount ? kQuantizationNames[index] : "";
}

// One pass serves both saving and loading, which keeps names and defaults the same in both
// directions. A load that throws puts the backed-up state back and passes the exception on.
void MADSR::Store(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    std::unique_ptr<Backup> backup;
    if (!saving)
    {
        backup = std::make_unique<Backup>();
        CopyState(*backup, *this);
    }
    try
    {
        MXMLItem& item = *context.Item;
        Values& s = settings;
        const Values defaults;
        StoreLoadReal(context, "Attack", s.Attack, defaults.Attack);
        StoreLoadReal(context, "Release", s.Release, defaults.Release);
        StoreLoadSwitch(context, "CustomShape", CustomShape, false);
        StoreLoadSwitch(context, "ImmediateRelease", ImmediateRelease, true);
        // CustomShape has to be read before this test, since it decides which half of the settings
        // the tree holds: two curves, or the staged numbers.
        if (CustomShape)
        {
            const auto shape = [&](const char* name, MEnvelope& curve) {
                MXMLItem empty;
                MXMLItem* sub = saving ? item.GetOrAddSubItem(MString::FromCString(name))
                                       : item.FindSubItem(MTextRef::Narrow(name, MTextLength(name)));
                // A load that finds no sub-item reads from an empty local item, so StoreLoad still
                // runs on the curve and needs no null case.
                curve.StoreLoad(SubContext(context, sub ? sub : &empty), true);
            };
            shape("EnvelopeAttack", AttackShape);
            shape("EnvelopeRelease", ReleaseShape);
        }
        else
        {
            StoreLoadReal(context, "Delay", s.Delay, defaults.Delay);
            StoreLoadReal(context, "Hold", s.Hold, defaults.Hold);
            StoreLoadReal(context, "HoldLevel", s.HoldLevel, defaults.HoldLevel);
            StoreLoadReal(context, "Decay", s.Decay, defaults.Decay);
            StoreLoadReal(context, "AttackShape", s.AttackShape, defaults.AttackShape);
            StoreLoadReal(context, "DecayShape", s.DecayShape, defaults.DecayShape);
            StoreLoadReal(context, "ReleaseShape", s.ReleaseShape, defaults.ReleaseShape);
            StoreLoadReal(context, "Sustain", s.Sustain, defaults.Sustain);
            StoreLoadReal(context, "Smoothing", s.Smoothing, defaults.Smoothing);
            // This form of the tree holds no curves, so a load calls ResetShapes instead, after
            // the numbers above have been read.
            if (!saving)
                ResetShapes();
        }
        StoreLoadReal(context, "Tremolo", s.Tremolo, defaults.Tremolo);
        StoreLoadReal(context, "TremoloRate", s.TremoloRate, defaults.TremoloRate);
        StoreLoadReal(context, "TremoloFadeIn", s.TremoloFadeIn, defaults.TremoloFadeIn);
        StoreLoadSwitch(context, "TremoloInDecayStage", TremoloInDecayStage, false);
        StoreLoadSwitch(context, "TremoloInReleaseStage", TremoloInReleaseStage, false);
        StoreLoadSwitch(context, "TremoloRandomPhase", TremoloRandomPhase, false);
        StoreLoadSwitch(context, "TremoloBySustain", TremoloBySustain, false);
        StoreLoadChoice(context, "TempoSync", TremoloSync, 0, kSyncTable);
        StoreLoadChoice(context, "ADSRTempoSync", TempoQuantization, 0, kQuantizationTable);

        MSignalGenerator& tremolo = GetTremoloGenerator();
        MXMLItem* shape = saving ? item.GetOrAddSubItem("TremoloShape") : item.FindSubItem("TremoloShape");
        MXMLItem empty;
        tremolo.Store(SubContext(context, shape ? shape : &empty));
        // A tremolo shape that wrote nothing leaves no empty item behind. A later load then finds
        // no "TremoloShape" and takes the empty item instead.
        if (saving && shape->GetAttributeCount() == 0 && shape->GetSubItemCount() == 0)
            shape->Delete();
    }
    catch (...)
    {
        if (backup)
            CopyState(*this, *backup);
        // Rethrowing skips everything below, so after a failed load the working copy, the presets
        // and the changed flag are not touched.
        throw;
    }
    working = settings;
    // The preset manager works on a copy, so changes it makes to the context's own fields do not
    // reach the caller's.
    MStoreContext own = context;
    m_presets->StoreCurrentPreset(own);
    if (!saving)
    {
        changed.store(true);
        Update();
    }
}

bool MADSR::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                       const MString& name)
{
    return SaveStoredPreset(*this, preset, index, parent, quiet, name);
}

bool MADSR::LoadPreset(MXMLItem& tree, MParameterView*)
{
    return LoadStoredPreset(*this, tree);
}
