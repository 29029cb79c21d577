/*
 * Sets, ramps, saves and loads the numbers, list choices and switch states behind the parameters,
 * and converts some of them to and from text. A real parameter holds its number twice:
 * SetNormalized changes the value, ApplyNormalized the processing copy, and loading or
 * SyncProcessingValue brings the two together. The gain kinds build their ramps from the
 * processing copy and remember in rampStart where the last one ended. Saving leaves out most
 * states that equal the default, so loading reads a missing attribute as the default and then
 * limits what it got to the permitted range.
 */
#include "params/kinds/MParameterKinds.h"

#include "core/system/ProcessorLevel.h"
#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "params/kinds/MRangeFrequencyParameter.h"
#include "params/modulation/MModulationParameters.h"
#include "params/modulation/MParameterModulation.h"
#include "params/store/MParameterStore.h"
#include "params/store/MStoreJournal.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
// The value of the named attribute of the context's item, or null.
const MVariant* FindStored(const MStoreContext& context, const MXMLKey& key)
{
    // Needs a context whose Item is not null. The pointer handed out refers into the item's own
    // attribute, so it must not outlive it.
    const MXMLAttribute* attribute = context.Item->FindAttribute(key);
    return attribute ? &attribute->value : nullptr;
}

const MVariant* FindStored(const MStoreContext& context, const MString& name)
{
    return FindStored(context, MXMLKey(name));
}

// On/off states are stored as 8-bit integers.
void StoreInt8(const MStoreContext& context, const MXMLKey& key, int32_t state)
{
    MVariant v;
    v.SetInt8(int8_t(state));
    context.Item->SetAttribute(key, v);
}

void StoreInt8(const MStoreContext& context, const MString& name, int32_t state)
{
    StoreInt8(context, MXMLKey(name), state);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MValueParameter

MValueParameter::~MValueParameter()
{
    MParameterModulation* m = modulation;
    // Cleared before the delete, so that anything the modulation's destructor runs finds no
    // modulation here instead of a half-destroyed one.
    modulation = nullptr;
    delete m;
}

void MValueParameter::EnableModulation(MParameterModulation* object)
{
    // Takes ownership of the object: a different former one is deleted, while passing the present
    // one again keeps it alive.
    if (modulation != object)
        delete modulation;
    modulation = object;
    flags2 |= F2Modulated;
}

// ---------------------------------------------------------------------------------------------
// MRealKind

template <class V> MRealKind<V>::MRealKind()
{
    // Ramp start and processing copy begin at the value's number, so the first ramp has no
    // distance to cover.
    rampStart = value.GetNumber();
    processingStorage = value.GetNumber();
}

template <class V> double MRealKind<V>::Clamped(double v) const
{
    // No number (a log range starting at 0 maps every position to NaN) keeps the value's own
    // number, which is always finite.
    if (std::isnan(v))
        v = double(value.GetNumber());
    // Written so that an inverted range ends at min, as the value's own clamp does.
    if (v > double(value.max))
        v = double(value.max);
    // Tested last on purpose: with min 10 and max 5, the number 7 first becomes 5 and then 10.
    if (v < double(value.min))
        v = double(value.min);
    return v;
}

template <class V> void MRealKind<V>::ApplyNormalized(double x)
{
    // A host position that is no number, or a range that maps it to none, must not reach the
    // processing copy.
    const double v = std::isfinite(x) ? value.NormalizedToValue(x) : std::nan("");
    if (!std::isnan(v))
    {
        *processingValue = Number(Clamped(v));
        processingChanged = true;
    }
    // Listeners are told even when the position was rejected and the processing copy kept its
    // number.
    NotifyChanged();
}

template <class V> bool MRealKind<V>::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    // The processing copy is not touched here; it follows through ApplyNormalized,
    // SyncProcessingValue or a load.
    const bool changed = value.SetNormalized(x);
    // Queued even when the value did not change, unlike in MInt32Parameter::SetNormalized.
    QueueChangeNotification(x);
    return changed;
}

template <class V> double MRealKind<V>::GetProcessingNormalized() const
{
    // A range whose ends are equal has no width to measure a position against, so it reports 0.
    if (value.max == value.min)
        return 0;
    return value.ValueToNormalized(double(*processingValue));
}

template <class V> void MRealKind<V>::SyncProcessingValue()
{
    *processingValue = value.GetNumber();
    processingChanged = true;
    // Moving the ramp start along makes the next GetRamp hold the new number steadily instead of
    // gliding to it from the old one.
    rampStart = value.GetNumber();
}

template <class V> double MRealKind<V>::GetDefaultNormalized() const
{
    if (value.max == value.min)
        return 0;
    return value.ValueToNormalized(double(value.defaultValue));
}

template <class V> bool MRealKind<V>::GetRamp(int32_t, double& start, double& step, double)
{
    // A kind with no gain meaning offers no ramp; the decibel kinds and MSquareGainRampParameter
    // supply their own.
    start = 0;
    step = 0;
    return false;
}

template <class V> void MRealKind<V>::SetNumber(double v)
{
    value.SetNumber(v);
    // The copy is read back from the value rather than taken from v, so both hold the same number
    // whatever the value made of v.
    SyncProcessingValue();
}

template <class V> inline void MRealKind<V>::LoadNumber(double v)
{
    // Sets value and processing copy together but leaves rampStart alone, so a gain kind glides
    // from its old level to the loaded one. SyncProcessingValue is the way to jump.
    v = Clamped(v);
    *processingValue = Number(v);
    processingChanged = true;
    value.SetChanged(true);
    value.Number() = Number(v);
}

template <class V> void MRealKind<V>::StoreLoad(const MStoreContext& context, bool always)
{
    if (!MPassesStoreGate(*this, context))
        return;
    if (context.IsSaving())
    {
        const double number = double(value.GetNumber());
        // A number within 1e-10 of the default is left out unless always is set, which relies on
        // loading to put the default back.
        if (always || std::fabs(number - double(value.defaultValue)) >= 1e-10)
        {
            // Saving asks for the short names, while loading lets the context decide which names
            // the item holds.
            const ReferenceKeyForms key = GetReferenceKeyForms(true, always);
            context.Item->SetAttributeDouble(key.key, key.node, ValueToStored(number));
        }
    }
    else
        LoadNumber(LoadedNumber(FindStored(context, GetReferenceKey(UsesShortNames(context), always))));
    // Runs for saving and loading alike, after the number itself, and only where a modulation
    // object exists.
    if (MParameterModulation* m = ModulationIfAny())
        m->StoreLoad(context, GetReferenceName(true, always));
}

template <class V> inline double MRealKind<V>::LoadedNumber(const MVariant* stored) const
{
    double v = double(value.defaultValue);
    if (stored)
    {
        // A stored NaN or infinity falls back to the default.
        const double s = StoredToValue(stored->ToDouble());
        if (std::isfinite(s))
            v = s;
    }
    return v;
}

template <class V> void MRealKind<V>::NoteState(MStoreJournal& journal)
{
    // The modulation object keeps more than the number: the whole stored form is noted.
    if (ModulationIfAny())
        MParameter::NoteState(journal);
    else
        journal.NoteNumber(*this, double(value.GetNumber()));
}

template <class V>
void MRealKind<V>::StoreLoadInWalk(const MStoreContext& context, bool always, MStoreJournal& journal)
{
    // Modulated parameters take the full road because the modulation object has to be loaded too;
    // for the others the journal looks up the single number.
    if (ModulationIfAny())
        StoreLoad(context, always);
    else
        LoadNumberInWalk(context, always, journal);
}

template <class V> bool MRealKind<V>::NoteAndLoadInWalk(const MStoreContext& context, MStoreJournal& journal)
{
    // False means that nothing was noted and nothing was loaded.
    if (ModulationIfAny())
        return false;
    // The old number must be noted before the load below overwrites it.
    journal.NoteNumber(*this, double(value.GetNumber()));
    LoadNumberInWalk(context, false, journal);
    return true;
}

template <class V>
inline void MRealKind<V>::LoadNumberInWalk(const MStoreContext& context, bool always, MStoreJournal& journal)
{
    if (MPassesStoreGate(*this, context))
        LoadNumber(
            LoadedNumber(journal.Find(context, GetReferenceKeyForms(MUsesShortNames(context), always))));
}

template <class V> void MRealKind<V>::RestoreNumber(double number)
{
    // Written without Clamped, so a noted number comes back exactly as it was, even if it lies
    // outside the present range.
    value.Number() = Number(number);
    *processingValue = Number(number);
    processingChanged = true;
    value.SetChanged(true);
}

template <class V>
void MRealKind<V>::SetupReal(MParameterOwner* newOwner, const MString& display,
                             const MString& shortIdentifier, const MString& help)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 &= uint8_t(~F0Discrete);
    realFlags &= uint8_t(~RealClearedBySetup);
    // Only the ramp start and the processing copy take the default here; the value keeps its
    // number, which SetupFloat then sets for its own kind.
    rampStart = value.defaultValue;
    *processingValue = value.defaultValue;
    processingChanged = true;
}

// The keyed form works without the store gate, compares with the default passed in rather than the
// value's own, and leaves modulation out.
template <class V>
void MRealKind<V>::StoreLoad(const MStoreContext& context, const MString& key, double defaultValue)
{
    if (!context.Item)
        return;
    if (context.IsSaving())
    {
        const double number = double(value.GetNumber());
        if (std::fabs(number - defaultValue) >= 1e-10)
            context.Item->SetAttributeDouble(MXMLKey(key), ValueToStored(number));
        return;
    }
    double v = defaultValue;
    if (const MVariant* stored = FindStored(context, key))
    {
        const double s = StoredToValue(stored->ToDouble());
        if (std::isfinite(s))
            v = s;
    }
    // Guards against a defaultValue that is no finite number. Without it Clamped would keep the
    // present number for NaN and go to max for positive infinity.
    if (!std::isfinite(v))
        v = double(value.min);
    LoadNumber(v);
}

template <class V> void MRealKind<V>::StoreLoadByName(const MStoreContext& context)
{
    // The short identifier is the key; the display name steps in when there is none, so renaming
    // such a parameter changes its key.
    StoreLoad(context, shortId.IsEmpty() ? MString(displayName) : MString(shortId),
              double(value.defaultValue));
}

// The member definitions live in this source, so a value type used with MRealKind elsewhere needs
// an explicit instantiation here or its users will not link.
template class MRealKind<MRealValue>;
template class MRealKind<MPercentValue>;
template class MRealKind<MTimeValue>;
template class MRealKind<MTimeMinTextValue>;
template class MRealKind<MTimeMinTextSquareValue>;
template class MRealKind<MFrequencyMinTextValue>;
template class MRealKind<MFrequencyMaxTextValue>;
template class MRealKind<MSquareGainValue>;
template class MRealKind<MCompressionRatioValue>;
template class MRealKind<MRealMaxTextValue>;
template class MRealKind<MLinkedPercentValue>;
template class MRealKind<MFloatValue>;
template class MRealKind<MSignedRealValue>;

// ---------------------------------------------------------------------------------------------
// Gain kinds

namespace
{
// The factor is ln(10) / 20, so 20 dB give exp(2.302585) = 10.
double DecibelToGain(double db)
{
    // 0 dB, where most levels sit, is exactly unity: no exponential every block.
    return db == 0 ? 1.0 : std::exp(db * 0.11512925464970228);
}

// The shared ramp rule: from the last ramp's end r to the processing number c.
bool Ramp(double r, double c, int32_t count, double& start, double& step, double (*gainOf)(double),
          double gain, double& rampStart)
{
    // The ramp is linear in gain, not in decibels. From 0 dB to 20 dB with gain 1 and count 90,
    // start is 1, end is 10 and step is 0.1.
    if (std::fabs(c - r) >= 1e-10)
    {
        // The outer gain multiplies both ends, so a change of that gain between two calls is not
        // smoothed here.
        start = gain * gainOf(r);
        const double end = gain * gainOf(c);
        // A count of zero or less is treated as 1 to keep the division valid.
        step = (end - start) / double(count > 0 ? count : 1);
        // The next call starts from this number and reports no ramp until the processing number
        // moves again.
        rampStart = c;
        return true;
    }
    // Without a ramp, start still carries the steady gain, so callers can use it even when the
    // result is false.
    start = gain * gainOf(c);
    step = 0;
    return false;
}

double Square(double x)
{
    return x * x;
}
} // namespace

template <class V> bool MDecibelKind<V>::ScaleBy(double factor)
{
    // ln of zero, a negative or a non-finite factor is no gain change.
    if (!(factor > 0) || !std::isfinite(factor))
        return false;
    // The constant is 20 / ln(10): a factor of 2 adds 0.6931 * 8.6859 = 6.02 dB, so -10 dB becomes
    // -3.98 dB.
    const double v = this->Clamped(double(this->value.GetNumber()) + std::log(factor) * 8.685889638065037);
    this->LoadNumber(v);
    return true;
}

template <class V> bool MDecibelKind<V>::GetRamp(int32_t count, double& start, double& step, double gain)
{
    return Ramp(this->rampStart, *this->processingValue, count, start, step, DecibelToGain, gain,
                this->rampStart);
}

template class MDecibelKind<MRealValue>;
template class MDecibelKind<MRealMaxTextValue>;

bool MSquareGainRampParameter::ScaleBy(double factor)
{
    // Zero is accepted here, unlike in decibels, because it simply gives the number 0. Writing the
    // test as a negation also turns NaN away.
    if (!(factor >= 0) || !std::isfinite(factor))
        return false;
    // The gain is the square of the number, so the number grows by the root of the factor. With
    // factor 4, a number of -0.5 becomes 2 * 0.5 = 1, and the gain goes from 0.25 to 1.
    LoadNumber(Clamped(std::sqrt(factor) * std::fabs(value.GetNumber())));
    return true;
}

bool MSquareGainRampParameter::GetRamp(int32_t count, double& start, double& step, double gain)
{
    // rampStart is passed twice, once by value as the point to start from and once by reference to
    // receive the new end.
    return Ramp(rampStart, *processingValue, count, start, step, Square, gain, rampStart);
}

// ---------------------------------------------------------------------------------------------
// Log10 storage, texts of particular kinds

template <class Base> double MLog10Stored<Base>::ValueToStored(double v) const
{
    // Stored as the exponent, so 1000 is written as 3.
    return std::log10(v);
}

template <class Base> double MLog10Stored<Base>::StoredToValue(double s) const
{
    const double f = std::pow(10.0, s);
    // Results within 1e-4 of an end snap to it, so rounding in the logarithm and back does not
    // leave a frequency just beside its limit: with max 20000, 19999.99995 loads as 20000. Numbers
    // beyond an end land on it too.
    if (f < this->value.min + 1e-4)
        return this->value.min;
    if (f > this->value.max - 1e-4)
        return this->value.max;
    return f;
}

template class MLog10Stored<MFrequencyMinTextParameter>;
template class MLog10Stored<MFrequencyMaxTextParameter>;
template class MRealKind<MRangeFrequencyValue>;
template class MLog10Stored<MRangeFrequencyKind>;

void MFloatParameter::SetupFloat(MParameterOwner* newOwner, const MString& display,
                                 const MString& shortIdentifier, const MString& help)
{
    SetupReal(newOwner, display, shortIdentifier, help);
    // SetupReal does not set the value's own number, so it is put to the default here.
    value.Number() = value.defaultValue;
    value.SetChanged(true);
}

MString MFloatParameter::NormalizedToText(double x) const
{
    return FormatPercent(value.NormalizedToValue(x));
}

double MFloatParameter::TextToNormalized(const MString& text) const
{
    double v = 0;
    // Unreadable text gives the present position back, so a typing mistake leaves the parameter
    // where it was.
    if (!MValueText::ReadReal(text, v))
        return GetNormalized();
    // The text is a percentage, so "25" stands for the value 0.25 before it is turned into a
    // position.
    return value.ValueToNormalized(v * 0.01);
}

MString MFourthRootTextParameter::NormalizedToText(double x) const
{
    MFormatter f("{0;.2}");
    // Position 0 shows 20 and position 1 shows 0.05; 0.0625 has the fourth root 0.5 and shows 20 -
    // 9.975 = 10.025. Negative positions count as 0, because their root would be NaN.
    f.Arg(20.0 - 19.95 * std::sqrt(std::sqrt(x > 0 ? x : 0.0)));
    return f.GetResult();
}

double MFourthRootTextParameter::TextToNormalized(const MString& text) const
{
    double v = 0;
    if (!MValueText::ReadReal(text, v))
        return GetNormalized();
    // Numbers above 20 would give a positive y whose fourth power lands at the far end.
    v = std::max(std::min(v, 20.0), 0.05);
    const double y = (v - 20.0) / 19.95;
    // The inverse of NormalizedToText: 10.025 gives y = -0.5 and 0.0625 after the fourth power,
    // which also drops the sign.
    const double p = (y * y) * (y * y);
    // Rounding at the 0.05 end could push p slightly above 1.
    return p < 1 ? p : 1.0;
}

MString Log10FrequencyText(double x)
{
    // The number is the base 10 logarithm of the frequency, so 3 is shown as 1000 Hz.
    return FormatFrequency(std::pow(10.0, x));
}

MString MLog10FrequencyParameter::NormalizedToText(double x) const
{
    return Log10FrequencyText(value.NormalizedToValue(x));
}

double MLog10FrequencyParameter::TextToNormalized(const MString& text) const
{
    const double f = ParseFrequency(text);
    // Zero, negative and non-finite frequencies have no usable logarithm and give position 0,
    // rather than keeping the present one as the other text readers here do.
    if (!(f > 0) || !std::isfinite(f))
        return 0;
    return value.ValueToNormalized(std::log10(f));
}

// ---------------------------------------------------------------------------------------------
// MInt32Parameter

double MInt32Parameter::PositionOf(int32_t n) const
{
    // Each term becomes a double before the subtraction, so a range as wide as int32_t cannot
    // overflow. In the range 1..5 the number 2 gives 0.25.
    const double f = (double(n) - double(value.min)) / (double(value.max) - double(value.min));
    // Written as a negation so that the NaN from 0 / 0, when the range has no width, also ends at
    // 0.
    if (!(f > 0))
        return 0;
    return f < 1 ? f : 1;
}

double MInt32Parameter::GetNormalized() const
{
    return PositionOf(value.GetNumber());
}
double MInt32Parameter::GetDefaultNormalized() const
{
    return PositionOf(value.defaultValue);
}

bool MInt32Parameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    double v = double(value.min) + x * (double(value.max) - double(value.min));
    // Limited before the conversion, because casting a double that does not fit int32_t is
    // undefined.
    v = std::max(std::min(v, double(value.max)), double(value.min));
    // In the range 1..5, position 0.6 gives 3.4 and so 3. Halves go to the even neighbour under
    // the default rounding mode: 2.5 becomes 2.
    const int32_t n = int32_t(std::nearbyint(v));
    // Small movements that stay on the same integer end here and queue no notification.
    if (n == value.GetNumber())
        return false;
    value.SetChanged(true);
    value.Number() = n;
    QueueChangeNotification(x);
    return true;
}

void MInt32Parameter::Randomize()
{
    if (!(options & IntRandomizable))
        return;
    // The new number is marked as changed, but no notification is queued here.
    value.Number() = RandomInt(value.min, value.max);
    value.SetChanged(true);
}

void MInt32Parameter::StoreLoad(const MStoreContext& context, bool always)
{
    if (!PassesStoreGate(context))
        return;
    if (context.IsSaving())
    {
        if (always || value.GetNumber() != value.defaultValue)
            context.Item->SetAttributeInt(GetReferenceKey(true, always), value.GetNumber());
        return;
    }
    int32_t n = value.defaultValue;
    if (const MVariant* stored = FindStored(context, GetReferenceKey(UsesShortNames(context), always)))
        n = stored->ToInt();
    value.SetChanged(true);
    value.Number() = n;
    // Clamped after assignment, so a number stored under a wider range is pulled into the present
    // one.
    value.Clamp();
}

void MInt32Parameter::Setup(MParameterOwner* newOwner, const MString& display, const MString& shortIdentifier,
                            const MString& help, int32_t initial)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
    options = uint8_t((options & IntKeptBySetup) | IntSetUp);
    // The initial number becomes both default and current number without a clamp, so the caller
    // must pass one inside the range.
    value.defaultValue = initial;
    value.SetChanged(true);
    value.Number() = initial;
}

void MInt32Parameter::StoreLoad(const MStoreContext& context, const MString& key, int32_t defaultValue)
{
    if (!context.Item)
        return;
    if (context.IsSaving())
    {
        if (value.GetNumber() != defaultValue)
            context.Item->SetAttributeInt(MXMLKey(key), value.GetNumber());
        return;
    }
    const MVariant* stored = FindStored(context, key);
    value.Number() = stored ? stored->ToInt() : defaultValue;
    // Like every other stored number, a keyed one is pulled into the range.
    value.Clamp();
}

// ---------------------------------------------------------------------------------------------
// MListParameter

bool MListParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    const int32_t index = value.IndexOfPosition(x);
    // Positions that fall on the item already chosen change nothing and queue no notification.
    if (index == value.GetIndex())
        return false;
    value.SetChanged(true);
    value.Index() = index;
    value.Clamp();
    QueueChangeNotification(x);
    return true;
}

void MListParameter::StoreLoad(const MStoreContext& context, bool always)
{
    if (!PassesStoreGate(context))
        return;
    const bool byName = (listOptions & ListStoresNames) != 0;
    if (context.IsSaving())
    {
        // Limited even when saving, so that the comparison and the stored text or number below
        // work with an index inside the list.
        value.Clamp();
        if (!always && value.GetIndex() == value.defaultIndex)
            return;
        const MString name = GetReferenceName(true, always);
        if (byName)
            context.Item->SetAttributeText(MXMLKey(name), value.GetStoredText());
        else
            context.Item->SetAttributeInt(MXMLKey(name), value.GetIndex());
        return;
    }
    const int32_t last = value.GetItemCount() - 1;
    // With five items, 9 becomes 4 and -2 becomes 0. An empty list has last = -1, and the inner
    // max still yields 0 rather than a negative index.
    auto limited = [last](int32_t i) { return i < 0 ? 0 : i > last ? std::max(last, 0) : i; };
    const MString name = GetReferenceName(UsesShortNames(context), always);
    int32_t index = value.defaultIndex;
    if (UsesShortNames(context))
    {
        if (const MVariant* stored = FindStored(context, name))
            index = byName ? value.FindItem(stored->ToString()) : limited(stored->ToInt());
    }
    else
    {
        MString enumName = name;
        enumName.Append("Enum");
        // Under long names a list stored by name is looked up with the "Enum" suffix first; a
        // number under the plain name is the second choice.
        const MVariant* stored = byName ? FindStored(context, enumName) : nullptr;
        if (stored)
            index = value.FindItem(stored->ToString());
        else if ((stored = FindStored(context, name)) != nullptr)
            index = limited(stored->ToInt());
    }
    value.SetChanged(true);
    value.Index() = index;
    value.Clamp();
}

void MListParameter::StoreLoad(const MStoreContext& context, const MString& key)
{
    if (!context.Item)
        return;
    const bool byName = (listOptions & ListStoresNames) != 0;
    if (context.IsSaving())
    {
        value.Clamp();
        if (value.GetIndex() == value.defaultIndex)
            return;
        if (byName)
            context.Item->SetAttributeText(MXMLKey(key), value.GetStoredText());
        else
            context.Item->SetAttributeInt(MXMLKey(key), value.GetIndex());
        return;
    }
    const int32_t last = std::max(value.GetItemCount() - 1, 0);
    int32_t index = value.defaultIndex;
    if (const MVariant* stored = FindStored(context, key))
    {
        if (byName)
        {
            const int32_t found = value.FindItem(stored->ToString());
            // A stored text that matches no item leaves the default index in place.
            if (found >= 0)
                index = found;
        }
        else
            index = std::max(std::min(stored->ToInt(), last), 0);
    }
    value.SetChanged(true);
    value.Index() = index;
    value.Clamp();
}

void MListParameter::SetupChoice(MParameterOwner* newOwner, const MString& display,
                                 const MString& shortIdentifier, const MString& help, int32_t index)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
    value.SetChanged(true);
    value.Index() = index;
    value.Clamp();
    value.defaultIndex = index;
    // Set-up turns on storing by name, so saved choices follow their text even if items are later
    // added or moved.
    listOptions = uint8_t((listOptions & ListKeptBySetup) | ListSetUpMarks | ListStoresNames);
    listWord = 0;
}

// ---------------------------------------------------------------------------------------------
// Switch and on/off parameters

bool MStateParameter::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    // Exactly 0.5 counts as on, in line with how TextToNormalized treats numbers.
    const uint8_t on = x >= 0.5 ? 1 : 0;
    if (GetState() == on)
        return false;
    // The atomic store lets another thread read the state atomically at the same time. Relaxed
    // order promises nothing about other memory, including the changed mark set next.
    std::atomic_ref<uint8_t>(*valuePtr).store(on, std::memory_order_relaxed);
    changed = 1;
    QueueChangeNotification(x);
    // Some parameters notify at once in addition to the queued notification.
    if (NotifiesOnSet())
        NotifyChanged();
    return true;
}

double MStateParameter::TextToNormalized(const MString& text) const
{
    MString t = text;
    t.TrimLeft();
    t.TrimRight();
    if ((t.Length() == 3 && CompareNoCase(t, "off") == 0) || (t.Length() == 1 && t[0] == '0'))
        return 0;
    double v = 0;
    if (MValueText::HoldsNumber(t) && MValueText::ReadReal(t, v))
        return v >= 0.5 ? 1 : 0;
    // Any text left over, neither "off" nor a readable number, counts as on.
    return 1;
}

void MStateParameter::StoreLoad(const MStoreContext& context, const MString& key, bool defaultValue)
{
    if (!context.Item)
        return;
    if (context.IsSaving())
    {
        if ((*valuePtr != 0) != defaultValue)
            StoreInt8(context, key, int8_t(*valuePtr));
        return;
    }
    const MVariant* stored = FindStored(context, key);
    const int32_t n = stored ? stored->ToInt() : int32_t(defaultValue);
    // The state is on or off; any other stored number is pulled to one of the two.
    *valuePtr = n != 0 ? 1 : 0;
}

MSwitchParameter::~MSwitchParameter()
{
    MParameterAttachment* a = attached;
    // Cleared before the delete for the same reason as the modulation in ~MValueParameter.
    attached = nullptr;
    delete a;
}

void MSwitchParameter::StoreLoad(const MStoreContext& context, bool always)
{
    if (!PassesStoreGate(context))
        return;
    if (context.IsSaving())
    {
        // Both sides are reduced to on or off before comparing, so two different non-zero bytes
        // count as equal.
        if (always || (*valuePtr != 0) != (defaultState != 0))
            StoreInt8(context, GetReferenceKey(true, always), *valuePtr);
        return;
    }
    const MVariant* stored = FindStored(context, GetReferenceKey(UsesShortNames(context), always));
    const int32_t n = stored ? stored->ToInt() : int32_t(defaultState);
    *valuePtr = n != 0 ? 1 : 0;
    changed = 1;
}

void MSwitchParameter::Setup(MParameterOwner* newOwner, const MString& display,
                             const MString& shortIdentifier, const MString& help, bool state,
                             int32_t optionValue, bool optionFlag)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
    defaultState = state;
    *valuePtr = state;
    changed = 1;
    switchFlags = uint8_t((switchFlags & SwitchKeptBySetup) | SwitchSetUp |
                          (optionFlag ? SwitchOptionFlag : SwitchNoOptionFlag));
    switchOption = optionValue;
    switchWord = 0;
}

MBoolParameter::~MBoolParameter()
{
    MSwitchAttachment* a = attached;
    attached = nullptr;
    delete a;
}

void MBoolParameter::Execute()
{
    if (attached)
        attached->Randomize();
}

void MBoolParameter::StoreLoad(const MStoreContext& context, bool always)
{
    if (!PassesStoreGate(context))
        return;
    const bool showsState = (onOffFlags & OnOffShowsState) != 0;
    const bool collapsible = (onOffCode & CodeCollapsible) != 0;
    // A button with no state, no collapsing and no attachment has nothing to keep.
    if (!showsState && !collapsible && !attached)
        return;
    MString name = GetReferenceName(context.IsSaving() ? true : UsesShortNames(context), always);
    MString collapsedName = name;
    collapsedName.Append("Collapsed");
    if (context.IsSaving())
    {
        if (showsState && (always || (*valuePtr != 0) != (defaultState != 0)))
            StoreInt8(context, name, *valuePtr ? 1 : 0);
        // The open state 0 must be written when collapsed is the default, because a missing
        // attribute would then load as -1.
        if (collapsible && (onOffExtra != 0 || (onOffCode & CodeCollapsedByDefault)))
            StoreInt8(context, collapsedName, onOffExtra);
    }
    else
    {
        if (showsState)
        {
            const MVariant* stored = FindStored(context, name);
            const int32_t n = stored ? stored->ToInt() : int32_t(defaultState);
            *valuePtr = n != 0 ? 1 : 0;
            changed = 1;
        }
        // Loading from inside a preset tree leaves the collapsed state as it is, although saving
        // writes it there as well.
        if (collapsible && !IsInPresetTree(context))
        {
            // Any stored number is reduced to its sign: 5 becomes 1 and -3 becomes -1.
            if (const MVariant* stored = FindStored(context, collapsedName))
                onOffExtra = int8_t(stored->ToInt() != 0 ? (stored->ToInt() < 0 ? -1 : 1) : 0);
            else
                onOffExtra = (onOffCode & CodeCollapsedByDefault) ? -1 : 0;
        }
    }
    if (attached)
    {
        MString managerName = name;
        managerName.Append("PresetManager");
        // The sub-item is created even while loading if it is absent, which is why the clean-up
        // below runs in both directions.
        MXMLItem* sub = context.Item->GetOrAddSubItem(managerName);
        // A copy of the context keeps its direction and options; only the item differs.
        MStoreContext subContext = context;
        subContext.Item = sub;
        attached->StoreCurrentPreset(subContext);
        // A manager with nothing to keep leaves no empty item behind.
        if (sub->GetParent() == context.Item && sub->GetAttributeCount() == 0 && sub->GetSubItemCount() == 0)
            sub->Delete();
    }
}

void MBoolParameter::DetachControl()
{
    MParameter::DetachControl();
    // The base class lets go of its own control; the second pointer belongs to this class and
    // would otherwise dangle.
    secondControl = nullptr;
}

bool MBoolParameter::UpdateControlState()
{
    MParameterView* control = GetControl();
    if (!control)
        return false;
    // A button that does not show its state gets no check mark, but is still enabled and shown or
    // hidden below.
    if (onOffFlags & OnOffShowsState)
        control->SetChecked(*valuePtr != 0);
    control->Enable((flags1 & F1Enabled) != 0);
    return control->SetVisible((flags4 & F4Visible) != 0);
}

void MBoolParameter::RefreshControl()
{
    UpdateControlState();
    if (attached)
        attached->UpdatePresetCaption();
}

void MBoolParameter::SetupCommon(MParameterOwner* newOwner, const MString& display,
                                 const MString& shortIdentifier, const MString& help)
{
    // Set-up overwrites the code and the extra state, so bits a caller wants there have to be set
    // after this call.
    onOffCode = 0x50;
    onOffFlags &= OnOffKeptBySetup;
    flags2 &= uint8_t(~F2Spare1);
    onOffExtra = 0;
    // Only the low byte is replaced; the high byte survives repeated set-ups.
    optionWord = uint16_t((optionWord & 0xFF00) | 2);
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
}

void MBoolParameter::SetupSwitch(MParameterOwner* newOwner, const MString& display,
                                 const MString& shortIdentifier, const MString& help, bool option, bool state)
{
    // Must come first, since it resets the flags that the next line builds on.
    SetupCommon(newOwner, display, shortIdentifier, help);
    onOffFlags = uint8_t((onOffFlags & OnOffKeptBySetup) | OnOffShowsState | (option ? OnOffOption : 0));
    defaultState = state;
    *valuePtr = state;
    changed = 1;
}

void MBoolParameter::SetupSwitchOff(MParameterOwner* newOwner, const MString& display,
                                    const MString& shortIdentifier, const MString& help, bool option)
{
    SetupCommon(newOwner, display, shortIdentifier, help);
    // OnOffShowsState is not added here; without it StoreLoad skips the on/off state and
    // UpdateControlState sets no check mark.
    onOffFlags = uint8_t((onOffFlags & OnOffKeptBySetup) | (option ? OnOffOption : 0));
    defaultState = 0;
    *valuePtr = 0;
    changed = 1;
    flags0 |= F0StartsOff;
}

template class MRealKind<MModulationAmountValue>;
template class MRealKind<MModulationDepthValue>;
template class MRealKind<MCurvedPercentValue>;
