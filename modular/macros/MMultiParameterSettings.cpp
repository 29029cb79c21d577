// The stored form of a multiparameter, its reset to the initial state, and its place in the
// plug-in's host parameter list.

#include "modular/macros/MMultiParameter.h"

#include "core/containers/MNameTable.h"
#include "dsp/store/MStoreAttributes.h"
#include "plugin/MAudioPluginBase.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// The position of a text is the number kept in Mode, and the text itself is what gets stored.
// Renaming an entry makes older settings load as entry 0, and reordering must go together with the
// enum.
const char* const ModeList[] = {"Normal", "Switch", "Trigger", "Banks", "Meter"};
const MNameTable<MMultiParameter::ModeCount> ModeNames(ModeList);

const char* const ValueModeList[] = {"Percents",
                                     "Percents (-100% to 100%)",
                                     "By first parameter",
                                     "By bank name",
                                     "By bank names with percents",
                                     "By bank name interpolated",
                                     "By bank name interpolated log",
                                     "By bank number",
                                     "By bank number and name",
                                     "Expression"};
const MNameTable<MMultiParameterSettings::ValueModeCount> ValueModeNames(ValueModeList);

// Other code here uses positions in this list as plain numbers: 1 for "Big", 9 to 15 for
// "Check-boxes" up to "Selector (big)", 18 and 20 for XY pads and 22 for "Spacer". An entry
// inserted before the end shifts them, so new ones belong after "Order big".
const char* const EditorModeList[] = {"Normal",
                                      "Big",
                                      "Button",
                                      "Button (label next to it)",
                                      "Button (label aligned)",
                                      "Slider",
                                      "Slider (label next to it)",
                                      "Slider (label aligned)",
                                      "Check-box",
                                      "Check-boxes",
                                      "Check-boxes horiz",
                                      "Check-boxes horiz below",
                                      "Switcher",
                                      "Switcher (no arrows)",
                                      "Selector",
                                      "Selector (big)",
                                      "Title button",
                                      "Title enable button",
                                      "XY-pad 1",
                                      "XY-pad 2",
                                      "XY-pad 3",
                                      "XY-pad 4",
                                      "Spacer",
                                      "Delimiter",
                                      "Meter up horizontal",
                                      "Meter down horizontal",
                                      "Meter up",
                                      "Meter down",
                                      "Bars start",
                                      "Bars start horizontal",
                                      "Bars end",
                                      "Order",
                                      "Order big"};
const MNameTable<MMultiParameterSettings::EditorModeCount> EditorModeNames(EditorModeList);

const char* const PanelTypeList[] = {"Panel 1",   "Panel 2",   "Panel 3",   "Panel no title",
                                     "Control 1", "Control 2", "Control 3", "Control no title",
                                     "Display 1", "Display 2", "Display 3", "Display no title",
                                     "Edit 1",    "Edit 2",    "Edit 3",    "Edit no title",
                                     "Color",     "Rectangle", "None"};
const MNameTable<MMultiParameterSettings::PanelTypeCount> PanelTypeNames(PanelTypeList);

constexpr int32_t SpacerEditorMode = 22;

MXMLKey Key(MStoreKey key)
{
    return key.Copy();
}

const MXMLAttribute* Find(const MStoreContext& context, MStoreKey key)
{
    return context.Item->FindAttribute(key.Lookup());
}

// Leading and trailing characters with codes 32 and below removed.
MString Trimmed(const MString& text)
{
    int32_t begin = 0, end = text.Length();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    // For two spaces, "ab" and one space, begin is 2 and end is 4, giving Mid(2, 2). A text of
    // blanks only ends with begin equal to end and gives an empty one.
    return begin == 0 && end == text.Length() ? text : text.Mid(begin, end - begin);
}

// Written when not empty, absent loads empty.
void StoreLoadText(const MStoreContext& context, MStoreKey key, MString& text)
{
    if (context.IsSaving())
    {
        if (!text.IsEmpty())
            context.Item->SetAttributeText(Key(key), text);
        return;
    }
    text = context.Item->GetAttributeText(key.Lookup(), MString());
}

// Goes through a temporary MString, which selects the overload above. The result is copied back
// only when loading, so saving leaves the text as it was.
void StoreLoadText(const MStoreContext& context, MStoreKey key, MString4& text)
{
    MString held(text);
    StoreLoadText(context, key, held);
    if (!context.IsSaving())
        text = held;
}

// Bridges a byte state to the bool that StoreLoadSwitch takes. The byte is written back in both
// directions, so any nonzero state becomes exactly 1 even when saving.
void StoreLoadState(const MStoreContext& context, MStoreKey key, uint8_t& state, bool defaultValue)
{
    bool on = state != 0;
    StoreLoadSwitch(context, key, on, defaultValue);
    state = on ? 1 : 0;
}

// A table name: written always (or unless 0 when always is off); absent, empty or unknown
// texts select entry 0.
template <int N>
void StoreLoadName(const MStoreContext& context, MStoreKey key, int32_t& value, const MNameTable<N>& names,
                   bool always)
{
    if (context.IsSaving())
    {
        // A value outside the table is stored under the name of entry 0, so GetName is not asked
        // for an index it does not have.
        if (always || value != 0)
            context.Item->SetAttributeText(
                Key(key), MString::FromCString(names.GetName(value >= 0 && value < N ? value : 0)));
        return;
    }
    const MXMLAttribute* a = Find(context, key);
    const int32_t found = a ? names.Find(a->value.ToString()) : -1;
    value = found >= 0 ? found : 0;
}

// Colours as eight hexadecimal digits RRGGBBAA; six digits read with alpha 255.
MString ColorToHex(uint32_t argb)
{
    // Rotates left by eight bits to move alpha from the top byte to the bottom: 0xFF102030 becomes
    // 0x102030FF and is written as "102030FF".
    const uint32_t rgba = (argb << 8) | (argb >> 24);
    char text[9];
    for (int i = 0; i < 8; ++i)
        text[i] = "0123456789ABCDEF"[(rgba >> (28 - 4 * i)) & 15];
    text[8] = 0;
    return MString::FromCString(text);
}

// Reads up to eight digits and stops at the first character that is not hexadecimal. Only a full
// eight carry alpha: "102030FF" is rotated back to 0xFF102030. Anything shorter is taken as a
// low-aligned opaque colour, so "1F" gives 0xFF00001F and an empty text gives 0xFF000000.
uint32_t ColorFromHex(const MString& text)
{
    uint32_t v = 0;
    int32_t digits = 0;
    for (; digits < 8 && digits < text.Length(); ++digits)
    {
        const char16_t c = text[digits];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0)
            break;
        v = (v << 4) | uint32_t(d);
    }
    if (digits == 8)
        return (v >> 8) | (v << 24);
    return v | 0xFF000000u;
}

void StoreLoadColor(const MStoreContext& context, MStoreKey key, uint32_t& color)
{
    if (context.IsSaving())
    {
        // A colour with alpha 0 is replaced by the default, in memory too, and the default is not
        // written. A fully transparent colour therefore does not survive saving.
        if ((color >> 24) == 0)
            color = MMultiParameterSettings::DefaultColor;
        if (color != MMultiParameterSettings::DefaultColor)
            context.Item->SetAttributeText(Key(key), ColorToHex(color));
        return;
    }
    const MXMLAttribute* a = Find(context, key);
    color = a ? ColorFromHex(a->value.ToString()) : MMultiParameterSettings::DefaultColor;
}

// The first "#" of a group at a position after its first character: the group is a tab set.
bool IsTabGroup(const MString& group)
{
    // Only the first "#" counts: "Main#A" is a tab set, while "#A" and "#A#B" are not, because
    // theirs stands at position 0.
    for (int32_t i = 0; i < group.Length(); ++i)
        if (group[i] == '#')
            return i > 0;
    return false;
}

// The editor mode of elements written before "GUIEditorMode2".
int32_t LegacyEditorMode(const MStoreContext& context, bool sameRow)
{
    if (const MXMLAttribute* a = Find(context, "GUIEditorMode"))
    {
        const MString text = a->value.ToString();
        if (text.IsEmpty())
            return 0;
        if (text.Length() >= 2 && text[0] == 'X' && text[1] == 'Y')
        {
            const int32_t n = std::min(text.Length(), int32_t(10));
            return CompareNoCase(text, MTextRef("XY-pad big"), n) == 0 ? 20 : 18;
        }
        return std::max(EditorModeNames.Find(text), int32_t(0));
    }
    // Without either switch the row setting decides: sameRow gives 0 ("Normal"), otherwise size
    // stays on and gives 1 ("Big"). Check boxes win over size and give 9.
    bool checkBoxes = false, size = !sameRow;
    StoreLoadSwitch(context, "GUICheckBoxes", checkBoxes, false);
    StoreLoadSwitch(context, "GUISize", size, !sameRow);
    return checkBoxes ? 9 : size ? 1 : 0;
}

std::string Numbered(const char* key, int32_t k)
{
    return key + std::to_string(k);
}
} // namespace

void MMultiParameter::ResetBanks()
{
    BankCount = 4;
    BankNames.assign(4, MString4());
    BankNameChecks.assign(4, MString4());
    CyclicMode = false;
}

// Brings both name vectors to BankCount entries. Names below the new count are kept, added ones
// are empty, and names beyond it are lost.
void MMultiParameter::ResizeBanks()
{
    BankNames.resize(size_t(BankCount));
    BankNameChecks.resize(size_t(BankCount));
}

void MMultiParameter::Reset()
{
    links.clear();
    // Assigns only the settings base class, so every stored setting returns to its default while
    // the parameter objects and the index stay in place. The value and the switch state are
    // outside that base and are reset separately below.
    static_cast<MMultiParameterSettings&>(*this) = MMultiParameterSettings();
    applied = 0.5;
    SetBoth(0.5);
    transitionActive = false;
    switchPosition = 0;
    transitionDirection = 0;
    lastTriggerPosition = 0;
    Value.flags0 |= MParameter::F0CutsBlocks;
    EnabledParameter.flags0 &= uint8_t(~MParameter::F0TopLevel);
    VisibleParameter.flags0 &= uint8_t(~(MParameter::F0TopLevel | MParameter::F0Automatable));
    // The three setting parameters exist only after an extended registration, so there may be
    // nothing to adjust.
    if (SettingParameters* settings = settingParameters.get())
        for (MParameter* p : {&settings->speed, &settings->switchTime, &settings->stepCount})
            p->flags0 &= uint8_t(~MParameter::F0TopLevel);
    UpdateParameterNames();
}

void MMultiParameter::UpdateParameterNames()
{
    // Names count from 1 while index counts from 0, so index 0 is shown as "Param 1".
    const MString name = MString::FromCString(("Param " + std::to_string(index + 1)).c_str());
    Value.displayName = name;
    Value.shortId = name;
}

void MMultiParameter::RegisterParameters(MAudioPluginBase& plugin, const MMultiParameterRegistration& options)
{
    // The order base applies only when it is positive and this index has reached orderFirst;
    // otherwise c is 0 and the max() calls below fall back to their fixed minimums.
    const int32_t c = options.orderBase > 0 && index >= options.orderFirst ? options.orderBase : 0;
    const int32_t wide = options.wideOrder ? 30 : 0;
    UpdateParameterNames();
    // Indexes below publicLimit get a negative group, -1 with a parent and -2 without. The others
    // get the larger of the two orders: with orderBase 200 in effect and wideOrder set, max(200,
    // 30) gives 200.
    Value.groupIndex = index < options.publicLimit ? (options.hasParent ? -1 : -2) : std::max(c, wide);
    plugin.AddParameter(&Value, MString());
    const MString prefix = MString::JoinWithDash(MString("MultiParameters"), MString(Value.displayName));
    const int32_t l = std::max(c, options.wideOrder ? 30 : 3);
    plugin.AddParameterInGroup(&EnabledParameter, prefix, std::max(l, int32_t(100500)), 0, true);
    plugin.AddParameterInGroup(&VisibleParameter, prefix, 0, -1, true);
    RegisterLinkParameters(plugin, prefix);
    if (!options.extended)
        return;
    // Created on the first extended registration and reused afterwards, so the addresses handed to
    // the plug-in below stay the same if this runs again.
    if (!settingParameters)
        settingParameters = std::make_unique<SettingParameters>(*this);
    SettingParameters& settings = *settingParameters;
    plugin.AddParameterInGroup(&settings.switchTime, prefix, l, 0, true);
    plugin.AddParameterInGroup(&settings.speed, prefix, std::max(c, int32_t(80501)), 0, true);
    plugin.AddParameterInGroup(&settings.stepCount, prefix, std::max(c, int32_t(100400)), 0, true);
}

// Clamps first, so the result stays within the range, then rounds if the target is an integer. In
// the default rounding mode halves go to the even number: with range 1 to 1000, x = 0.5 gives
// 500.5 and then 500.
double MMultiParameterSetting::FromNormalized(double x) const
{
    const double v = minimum + std::clamp(x, 0.0, 1.0) * (maximum - minimum);
    return integer ? std::nearbyint(v) : v;
}

// Compares the converted values, not the normalized ones, so a small move that rounds to the same
// integer returns false and sends no notification. The notification is queued after the new value
// is in place. Infinities and NaN are refused before any conversion.
bool MMultiParameterSetting::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    const double v = FromNormalized(x);
    if (integer ? *integer == int32_t(v) : *real == v)
        return false;
    if (integer)
        *integer = int32_t(v);
    else
        *real = v;
    QueueChangeNotification(x);
    return true;
}

// Inverse of FromNormalized apart from rounding. It divides by the range, so maximum must differ
// from minimum.
double MMultiParameterSetting::GetNormalized() const
{
    return ((integer ? double(*integer) : *real) - minimum) / (maximum - minimum);
}

MString MMultiParameterSetting::NormalizedToText(double x) const
{
    return MString::FromDouble(FromNormalized(x), integer ? 0 : 3);
}

double MMultiParameterSetting::TextToNormalized(const MString& text) const
{
    const double v = text.ToDouble();
    // Text that converts to a non-finite number leaves the setting at its current position; finite
    // numbers outside the range are pulled to its ends.
    return std::isfinite(v) ? std::clamp((v - minimum) / (maximum - minimum), 0.0, 1.0) : GetNormalized();
}

// Resolves the links first, because the flags below are looked up by the target index of each
// link. A randomizing trigger is marked discrete whatever its links point to; otherwise the value
// collects the flags of all targets reached by enabled links.
void MMultiParameter::AttachLinks()
{
    std::lock_guard<MTableLock> guard(lock);
    for (auto& link : links)
        link->ResolveTarget(targets);
    uint8_t bits = 0;
    if (Mode == Trigger && Randomizer)
        bits = MParameter::F0Discrete;
    else
    {
        // With no target table the count is 0, so no index passes the test and targets is not
        // dereferenced.
        const int32_t count = targets ? targets->GetTargetCount() : 0;
        for (auto& link : links)
            if (link->ParameterEnabled && link->targetIndex >= 0 && link->targetIndex < count)
                bits |= targets->GetTargetFlags(link->targetIndex) & MParameter::F0TakenFromTargets;
    }
    // Replaces only the bits that come from targets, clearing old ones first so that a removed
    // link leaves nothing behind. The other flags, such as the one set in Reset, are kept unless
    // they belong to that mask.
    Value.flags0 = uint8_t((Value.flags0 & ~MParameter::F0TakenFromTargets) | bits);
}

bool MMultiParameter::HasEnabledLink() const
{
    return std::any_of(links.begin(), links.end(), [](const auto& l) { return l->ParameterEnabled; });
}

bool MMultiParameter::HasLinkExpression() const
{
    return std::any_of(links.begin(), links.end(), [](const auto& l) {
        return l->ParameterEnabled && l->ParameterExpressionEnabled && l->Expression;
    });
}

// Decides whether there is anything worth storing: an ordinary multiparameter with no name, no
// dependents and no enabled link is left out. dependentCount is read under its own mutex, which is
// released before the links are looked at.
bool MMultiParameter::IsStored() const
{
    if (GUIEditorMode == SpacerEditorMode || Mode == Meter || !Name.IsEmpty())
        return true;
    {
        std::lock_guard<std::mutex> guard(dependentsLock);
        if (dependentCount > 0)
            return true;
    }
    return HasEnabledLink();
}

// Banks count as stepped only with editor modes 9 to 15, from "Check-boxes" to "Selector (big)",
// where one bank is picked. With other controls, such as "Normal" or "Slider", they stay
// continuous.
bool MMultiParameter::IsContinuous() const
{
    if (Mode == Switch || Mode == Trigger)
        return false;
    return !(Mode == Banks && GUIEditorMode >= 9 && GUIEditorMode <= 15);
}

// One routine serves both directions so that keys and defaults cannot drift apart. It works on s
// and v, not on the members, and takes only sameRowDefault from this object. The order matters:
// later keys depend on Mode, ValueMode, Group and DefaultValue, which must already be known.
void MMultiParameter::StoreLoadSettings(const MStoreContext& context, MMultiParameterSettings& s,
                                        double& v) const
{
    const bool saving = context.IsSaving();
    StoreLoadText(context, "Name", s.Name);
    s.Name = Trimmed(s.Name);
    StoreLoadState(context, "GUIEnabled", s.Enabled, true);
    StoreLoadText(context, "Group", s.Group);
    s.Group = Trimmed(s.Group);
    StoreLoadText(context, "Info", s.Info);
    s.Info = Trimmed(s.Info);
    StoreLoadName(context, "Mode", s.Mode, ModeNames, true);
    if (s.Mode != Trigger)
        s.Randomizer = s.ActLikeRandomizer = false;
    // These are the same values that the Banks branch below uses as defaults, so leaving Banks
    // mode and coming back starts from the defaults.
    if (s.Mode != Banks)
    {
        s.XYPad4Banks = false;
        s.XYRatioPower = 3;
        s.BankValuePower = 1;
    }
    if (s.Mode == Trigger)
    {
        StoreLoadSwitch(context, "Randomizer", s.Randomizer, false);
        StoreLoadSwitch(context, "ActLikeRandomizer", s.ActLikeRandomizer, false);
    }
    if (s.Mode == Banks)
    {
        StoreLoadSwitch(context, "XYPad4Banks", s.XYPad4Banks, false);
        StoreLoadReal(context, "BankValuePower", s.BankValuePower, 1);
        StoreLoadReal(context, "XYRatioPower", s.XYRatioPower, 3);
    }
    StoreLoadName(context, "ValueMode", s.ValueMode, ValueModeNames, true);
    StoreLoadSwitch(context, "MinIsOff", s.MinIsOff, false);
    StoreLoadSwitch(context, "MaxIsOff", s.MaxIsOff, false);
    StoreLoadSwitch(context, "OriginIsOff", s.OriginIsOff, false);
    if (s.ValueMode != Expression)
        s.VMExpression = s.VMExpressionToValue = MString();
    else
    {
        StoreLoadText(context, "VMExpression", s.VMExpression);
        StoreLoadText(context, "VMExpressionToValue", s.VMExpressionToValue);
    }
    StoreLoadReal(context, "SwitchTime", s.SwitchTime, 0);
    StoreLoadInteger(context, "StepCount", s.StepCount, 1);
    StoreLoadReal(context, "Speed", s.Speed, 0.2);
    // Limits what a file can bring in: a Speed of 25 becomes 10 and a StepCount of 0 becomes 1.
    s.SwitchTime = std::clamp(s.SwitchTime, 0.0, 60.0);
    s.StepCount = std::clamp(s.StepCount, int32_t(1), int32_t(1000));
    s.Speed = std::clamp(s.Speed, 0.0, 10.0);
    StoreLoadReal(context, "DefaultValue", s.DefaultValue, 0.5);
    StoreLoadReal(context, "Origin", s.Origin, 0);
    // DefaultValue serves as the default here, so it has to be read before this line.
    StoreLoadReal(context, "Value", v, s.DefaultValue);
    // Saving uses the newer key alone, with the index clamped to the table. Loading prefers that
    // key and turns to the older attributes only if it is absent.
    if (saving)
        context.Item->SetAttributeText(Key("GUIEditorMode2"),
                                       MString::FromCString(EditorModeNames.GetName(
                                           std::clamp(s.GUIEditorMode, 0, EditorModeCount - 1))));
    else if (Find(context, "GUIEditorMode2"))
        StoreLoadName(context, "GUIEditorMode2", s.GUIEditorMode, EditorModeNames, true);
    else
        s.GUIEditorMode = LegacyEditorMode(context, sameRowDefault);
    // The call below takes no default, so the starting value has to be put in place beforehand
    // when loading.
    if (!saving)
        s.GUISameRow = sameRowDefault;
    StoreLoadSwitchAlways(context, "GUISameRow", s.GUISameRow);
    StoreLoadSwitch(context, "GUISeparateCollapse", s.GUISeparateCollapse, false);
    StoreLoadState(context, "GUIVisible", s.Visible, true);
    StoreLoadSwitch(context, "GUICollapsed", s.GUICollapsed, false);
    StoreLoadSwitch(context, "GUIResizable", s.GUIResizable, true);
    StoreLoadSwitch(context, "GUIResizableY", s.GUIResizableY, false);
    StoreLoadSwitch(context, "GUIShowName", s.GUIShowName, true);
    StoreLoadSwitch(context, "GUIAllowSteppedContinous", s.GUIAllowSteppedContinous, false);
    StoreLoadSwitch(context, "GUIFineControl", s.GUIFineControl, false);
    StoreLoadSwitch(context, "GUIAdvanced", s.GUIAdvanced, false);
    StoreLoadSwitch(context, "GUIRandomizable", s.GUIRandomizable, true);
    StoreLoadSwitch(context, "GUIFuncDisabled", s.GUIFuncDisabled, false);
    StoreLoadSwitch(context, "MachineLearningEnable", s.MachineLearningEnable, true);
    StoreLoadSwitch(context, "Storable", s.Storable, true);
    StoreLoadSwitch(context, "StorableInPresets", s.StorableInPresets, true);
    StoreLoadSwitch(context, "ControlsMPs", s.ControlsMPs, false);
    StoreLoadSwitch(context, "GenerateDoc", s.GenerateDoc, true);
    StoreLoadColor(context, "GUIColor", s.GUIColor);
    StoreLoadColor(context, "GUIGroupColor", s.GUIGroupColor);
    // The selected tab has a meaning only for a tab set, so this relies on Group having been read
    // and trimmed above. When loading any other group it goes back to 0.
    if (IsTabGroup(s.Group))
        StoreLoadInteger(context, "GUISelectedTab", s.GUISelectedTab, 0);
    else if (!saving)
        s.GUISelectedTab = 0;
    StoreLoadName(context, "GUIPanelType", s.GUIPanelType, PanelTypeNames, false);
    if (s.Mode == Banks || s.Mode == Meter)
    {
        StoreLoadInteger(context, "BankCount", s.BankCount, 4);
        // Each link holds MaxBanks bank values, and bank positions divide by the count.
        s.BankCount = std::clamp(s.BankCount, int32_t(1), MParameterLink::MaxBanks);
        // Both vectors must have BankCount entries before the loop indexes them, in either
        // direction.
        s.BankNames.resize(size_t(s.BankCount));
        s.BankNameChecks.resize(size_t(s.BankCount));
        StoreLoadSwitch(context, "CyclicMode", s.CyclicMode, false);
        for (int32_t k = 0; k < s.BankCount; ++k)
        {
            // Keys count from 0, as in "BankName0". The temporary string behind c_str() lives
            // until the end of the whole statement, so the built key is valid during the call but
            // must not be kept.
            StoreLoadText(context, MStoreKey::Built(Numbered("BankName", k).c_str()), s.BankNames[size_t(k)]);
            StoreLoadText(context, MStoreKey::Built(Numbered("BankNameCheck", k).c_str()),
                          s.BankNameChecks[size_t(k)]);
        }
    }
    else if (!saving)
    {
        s.BankCount = 4;
        s.BankNames.assign(4, MString4());
        s.BankNameChecks.assign(4, MString4());
        s.CyclicMode = false;
    }
    StoreLoadSwitch(context, "ParameterRangesEnabled", s.ParameterRangesEnabled, true);
    // Ranges are turned off on loading when the item holds no link at all, even if the attribute
    // says otherwise.
    if (!saving && s.ParameterRangesEnabled && !context.Item->FindSubItem(MTextRef("Parameter")))
        s.ParameterRangesEnabled = false;
}

namespace
{
// The bank values of a link in a Banks or Meter multiparameter of count banks.
void StoreLoadBanks(MParameterLink& link, const MStoreContext& context, int32_t count)
{
    MXMLItem& item = *context.Item;
    bool interpolate = link.Interpolate;
    StoreLoadSwitch(context, "Interpolate", interpolate, true);
    if (context.IsSaving())
    {
        // Saving writes eight-byte values and marks them with "ExtRes". Data without that mark is
        // read below as four-byte floats, so the mark must be written each time.
        bool wide = true;
        StoreLoadSwitchAlways(context, "ExtRes", wide);
        uint8_t bytes[MParameterLink::MaxBanks * 8];
        for (int32_t k = 0; k < count; ++k)
        {
            const double v = std::as_const(link.bankValues)[k];
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            // Lowest byte first, independent of the machine's byte order: 1.0 has the bits
            // 0x3FF0000000000000 and is stored as six zero bytes, F0 and 3F. The buffer has room
            // for MaxBanks values, so count must not exceed that.
            for (int b = 0; b < 8; ++b)
                bytes[k * 8 + b] = uint8_t(bits >> (8 * b));
        }
        item.SetValueData(bytes, int64_t(count) * 8, false);
        return;
    }
    link.Interpolate = interpolate;
    bool wide = false;
    StoreLoadSwitch(context, "ExtRes", wide, false);
    const int32_t size = wide ? 8 : 4;
    // A short block leaves the missing banks at 0.
    uint8_t bytes[MParameterLink::MaxBanks * 8] = {};
    item.GetValueData(bytes, count * size, false, 2);
    for (int32_t k = 0; k < count; ++k)
    {
        uint64_t bits = 0;
        for (int b = 0; b < size; ++b)
            bits |= uint64_t(bytes[k * size + b]) << (8 * b);
        double v;
        if (wide)
            std::memcpy(&v, &bits, 8);
        else
        {
            // Older data is widened from float: the bytes 00 00 00 3F form 0x3F000000, which is
            // 0.5.
            const uint32_t narrow = uint32_t(bits);
            float f;
            std::memcpy(&f, &narrow, 4);
            v = f;
        }
        // NaN is caught first because std::clamp would pass it through. Infinities end up at 0 or
        // 1 like any other value out of range.
        link.bankValues[k] = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
    }
}

void StoreLoadLink(MParameterLink& link, const MStoreContext& context, MLinkTargets* targets, int32_t mode,
                   int32_t bankCount)
{
    link.StoreLoad(context, targets);
    // Relies on Banks and Meter being the last modes. For Normal, Switch and Trigger the link's
    // bank values are dropped, when saving as well as when loading.
    if (mode < MMultiParameter::Banks)
    {
        link.bankValues.Reset();
        link.Interpolate = true;
        return;
    }
    // The clamp keeps the count within the fixed byte buffers of StoreLoadBanks.
    StoreLoadBanks(link, context, std::clamp(bankCount, int32_t(1), MParameterLink::MaxBanks));
}
} // namespace

// Uses the current Mode and BankCount of this object, while StoreLoad passes the freshly read ones
// for its new links.
void MMultiParameter::StoreLink(MParameterLink& link, const MStoreContext& context)
{
    StoreLoadLink(link, context, targets, Mode, BankCount);
}

void MMultiParameter::StoreLoad(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    if (context.IsSaving())
    {
        // Storing also drops the settings that the mode does not use, as loading does.
        double v = GetValue();
        StoreLoadSettings(context, *this, v);
        StoreParameterLinks(context);
        return;
    }
    // Loads into copies first: nothing changes unless every key and link was read.
    MMultiParameterSettings s;
    double v = 0.5;
    StoreLoadSettings(context, s, v);
    std::vector<std::unique_ptr<MParameterLink>> loaded;
    MXMLSubItemIterator it;
    it.Start(item, MString("Parameter"));
    while (it.Next())
    {
        auto link = std::make_unique<MParameterLink>();
        // Takes the mode and bank count from s, since the members still hold the old settings at
        // this point and would misread the bank values.
        StoreLoadLink(*link, MStoreContext{context.Flags, it.GetCurrent()}, targets, s.Mode, s.BankCount);
        loaded.push_back(std::move(link));
    }

    // Taken only after all reading is done, so the lock covers just the exchange of settings,
    // links and value, and others holding it see either the old state or the new one.
    std::lock_guard<MTableLock> guard(lock);
    static_cast<MMultiParameterSettings&>(*this) = std::move(s);
    links = std::move(loaded);
    SetValue(v);
    // Read back through GetValue, so that applied matches what SetValue actually kept.
    applied = GetValue();
}

void MMultiParameter::StoreLinks(const MStoreContext& context)
{
    StoreParameterLinks(context);
    if (context.IsSaving())
        return;
    std::lock_guard<MTableLock> guard(lock);
    // Ends any running transition after links were loaded and puts the switch at rest on the side
    // of the current value: 0.5 gives position 1, 0.49 gives 0.
    transitionActive = false;
    applied = GetValue();
    switchPosition = applied >= 0.5 ? 1 : 0;
}

bool MMultiParameter::UpdateLinkParameters()
{
    // Copied before the base class call, so that the base works with the current setting.
    parameterRangesEnabled = ParameterRangesEnabled;
    return MParameterLinkOwner::UpdateLinkParameters();
}

bool MMultiParameter::IsReadByOthers() const
{
    if (ControlsMPs)
        return true;
    std::lock_guard<std::mutex> guard(dependentsLock);
    return dependentCount > 0;
}

// Differs from IsStored in what counts: a name or the spacer mode is not enough here, but
// ControlsMPs is. The braces release the mutex before the links are checked.
bool MMultiParameter::IsInUse() const
{
    if (Mode == Meter || ControlsMPs)
        return true;
    {
        std::lock_guard<std::mutex> guard(dependentsLock);
        if (dependentCount > 0)
            return true;
    }
    return HasEnabledLink();
}
