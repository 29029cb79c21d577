// A multiparameter's value as text for every value mode, and typed text back to a value.

#include "modular/macros/MMultiParameter.h"

#include "core/events/MReentryGuard.h"
#include "core/text/MNameSimilarity.h"
#include "core/text/MTextMacros.h"
#include "core/text/MUnitText.h"
#include "modular/macros/MValueModeExpression.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

namespace
{
// Decides whether a bank name can take part in interpolation: its first character must be a digit
// or a sign, so an empty name or ".5" does not qualify.
bool StartsNumeric(const MString& name)
{
    if (name.IsEmpty())
        return false;
    const char16_t c = name[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

MString FromInt(double v)
{
    return MString::FromDouble(v, 0);
}

// The input of a rising or falling curve that gives y, by bisection over lo..hi.
template <class F> double FindInput(F&& curve, double y, double lo, double hi, double ty, double tx)
{
    double ylo = curve(lo);
    while (std::fabs(ylo - y) > ty && lo < hi - tx)
    {
        const double m = (lo + hi) / 2, ym = curve(m);
        if ((y <= ylo) == (y < ym))
        {
            lo = m;
            ylo = ym;
        }
        else
            hi = m;
    }
    return lo;
}

// The multiparameters whose text this thread is making, or whose typed text it is reading: a
// text that comes back to one of them (two macros shown through each other) gives its percent
// instead, and a typed text 0.
using TextScope = MThreadReentry<8>;
[[gnu::tls_model("initial-exec")]] thread_local MThreadReentryStack<8> textsMade, textsRead;

} // namespace

MString MMultiParameter::BankName(int32_t k) const
{
    // BankCount and the stored names are separate, so a bank without a name gives an empty text
    // instead of an index past the end.
    return k >= 0 && size_t(k) < BankNames.size() ? MString(BankNames[size_t(k)]) : MString();
}

MString MMultiParameter::BankNameText(double x) const
{
    const int32_t n = std::max(BankCount, int32_t(1));
    // Rounds to the nearest bank. The modulo handles a span equal to the bank count: with 4 banks
    // and a span of 4, x = 1 gives 4, which is bank 0 again, while a span of 3 gives bank 3. The
    // max keeps a negative x from producing a negative index.
    return BankName(std::max(0, MRoundToInt32(x * BankSpan())) % n);
}

MString MMultiParameter::InterpolatedBankText(double x, bool stepped, bool logarithmic) const
{
    // With this switch on, only an x that ValueText_Locked has snapped to StepCount is
    // interpolated; any other x shows the nearest bank's name.
    if (GUIAllowSteppedContinous && !stepped)
        return BankNameText(x);
    const int32_t n = std::max(BankCount, int32_t(1));
    const double s = x * BankSpan();
    // The clamp keeps k a real bank at the top end: with 4 banks and a span of 3, x = 1 gives k =
    // 3 and f = 0, so the second name, wrapped round to bank 0, has no weight.
    const int32_t k = std::max(std::min(int32_t(s), n - 1), int32_t(0));
    const MString& first = BankName(k % n);
    const MString& second = BankName((k + 1) % n);
    if (!StartsNumeric(first) || !StartsNumeric(second))
        return BankNameText(x);
    const double a = first.ToDouble(), c = second.ToDouble(), f = s - k;
    double v;
    if (logarithmic)
    {
        // Logarithmic interpolation multiplies by equal ratios, so both ends are raised to at
        // least 1e-10 to keep the division and the power defined. Halfway between "100 Hz" and
        // "10000 Hz" this gives 1000, where the linear branch gives 5050.
        const double a1 = std::max(a, 1e-10);
        v = a1 * std::pow(std::max(c, 1e-10) / a1, f);
    }
    else
        v = a + f * (c - a);
    MString out;
    // A plus is written if either name has one and the value is above zero by more than rounding
    // noise. Between "-6 dB" and "+6 dB" at f = 0.75 the value is 3, which gets the plus and then
    // the unit of the first name.
    if (v > 1e-4 && (first[0] == '+' || second[0] == '+'))
        out.Append(MTextRef("+"));
    out.Append(std::fabs(v) >= 1000 ? FromInt(v) : MString::FromDouble(v, std::fabs(v) >= 100 ? 1 : 2));
    // The unit is whatever follows the leading digits, signs and points of the first name, its
    // blank included; the second name's unit is not looked at.
    int32_t unit = 0;
    while (unit < first.Length() && ((first[unit] >= '0' && first[unit] <= '9') || first[unit] == '+' ||
                                     first[unit] == '-' || first[unit] == '.'))
        ++unit;
    if (unit < first.Length())
        out.Append(first.Mid(unit, first.Length() - unit));
    return out;
}

MString MMultiParameter::ValueToText(double x)
{
    // The "Off" tests use the value as passed in, before any snapping to steps, and return before
    // the scope or a lock is taken.
    if ((MinIsOff && x <= 1e-10) || (MaxIsOff && x + 1e-10 >= 1) ||
        (OriginIsOff && std::fabs(Origin - x) < 1e-10))
        return MString("Off");
    const TextScope scope(textsMade, this);
    if (!scope.Entered())
        return FormatPercent(x);
    // The first link's target is asked with nothing held: its text may be another
    // multiparameter's, asked on another thread the other way round. The owner lock is shared:
    // the blocks' own application shares it too, so a host reading texts never makes a block
    // leave its value; readers take turns for the value-mode expression, which keeps its parser.
    int32_t target = -1;
    double h = 0;
    MString text;
    {
        // textLock is taken before the owner lock, here and in TextToValue; keep that order, since
        // the opposite one elsewhere could deadlock.
        const std::lock_guard<std::mutex> turn(textLock);
        const std::shared_lock<MTableLock> guard(lock);
        text = ValueText_Locked(x, target, h);
    }
    // A target of 0 or more means that ValueText_Locked left the text to the link's target. The
    // call is made here because both locks have been released by now.
    return target < 0 ? text : targets->TargetToText(target, h);
}

// Needs textLock and at least a shared hold of the owner lock. Either it returns the finished text
// and leaves target alone, or it returns an empty text with target and h set, for the caller to
// ask the target once the locks are released.
MString MMultiParameter::ValueText_Locked(double x, int32_t& target, double& h)
{
    bool stepped = false;
    if (StepCount >= 2)
    {
        // Snaps to the nearest of StepCount evenly spaced positions: with 5 steps, x = 0.3 becomes
        // 1.2, then 1, then 0.25. StepCount is at least 2 here, so the divisor is never 0.
        x = std::nearbyint(x * (StepCount - 1)) / (StepCount - 1);
        stepped = true;
    }
    // Bank positions index tables: a value from outside 0..1 must not reach them.
    if (Mode == Banks)
        x = MParameterLink::Limit(x);
    const int32_t n = std::max(BankCount, int32_t(1));
    const int32_t span = BankSpan();
    // The modes that show bank names or numbers make sense only with banks; without them they fall
    // back to a percent.
    if (Mode != Banks && ValueMode != SignedPercents && ValueMode != ByFirstParameter &&
        ValueMode != Expression)
        return FormatPercent(x);
    switch (ValueMode)
    {
    case SignedPercents:
        return FormatSignedPercent(2 * x - 1);
    case ByFirstParameter: {
        if (links.empty())
            return FormatPercent(x);
        MParameterLink& link = *links[0];
        const int32_t k = link.targetIndex;
        // A link whose target is not in the list gives an empty text, not a percent.
        if (!targets || k < 0 || k >= targets->GetTargetCount())
            return MString();
        // h is the value that the first link makes of x, so the text describes the target's
        // setting and not the macro's own position.
        h = Mode == Banks ? GetBankValueAt(link, x) : MapThroughFirstLink(x);
        target = k;
        return MString();
    }
    case ByBankName:
        return BankNameText(x);
    case ByBankNamesWithPercents: {
        const double o = x * span;
        int32_t k = int32_t(o);
        // This h is the fraction between two banks and hides the out parameter of that name;
        // target stays negative, so the caller does not read the outer one. With a span of 4, x =
        // 0.3 gives 1.2, so bank 1 is shown with 80% and bank 2 with 20%. Within 0.001 of a bank
        // its name stands alone.
        double h = o - k;
        if (h > 0.999)
        {
            ++k;
            h = 0;
        }
        MString out = BankName(k % n);
        if (h < 0.001)
            return out;
        MString text = FromInt(100 - 100 * h);
        text.Append(MTextRef("% "));
        text.Append(out);
        text.Append(MTextRef(", "));
        text.Append(FromInt(100 * h));
        text.Append(MTextRef("% "));
        text.Append(BankName((k + 1) % n));
        return text;
    }
    case ByBankNameInterpolated:
    case ByBankNameInterpolatedLog:
        return InterpolatedBankText(x, stepped, ValueMode == ByBankNameInterpolatedLog);
    case ByBankNumber:
    case ByBankNumberAndName: {
        // Numbers count from 1 and keep the fraction: with a span of 4, x = 0.3 gives 2.2, which
        // TextToBankValue turns back into 0.3.
        MString text = MString::FromDouble(x * span + 1, 2);
        if (ValueMode == ByBankNumberAndName)
        {
            text.Append(MTextRef(" "));
            text.Append(BankNameText(x));
        }
        return text;
    }
    case Expression:
        // Made on first use. The caller's shared owner lock would let two readers in here
        // together; textLock is what makes this creation and the parser's use exclusive.
        if (!valueExpression)
            valueExpression = std::make_unique<MValueModeExpression>();
        return valueExpression->Format(VMExpression, x, sampleRate);
    default:
        return FormatPercent(x);
    }
}

// Reads a text in the terms of the banks. With found false the result means nothing, and
// ParseValueText_Locked goes on to its general reading. Only ByFirstParameter uses t, the value
// that the link's target read from the text.
double MMultiParameter::TextToBankValue(const MString& text, double t, bool& found)
{
    found = true;
    const int32_t n = std::max(BankCount, int32_t(1));
    // One bank without wrapping has no span: every text names bank 0.
    const double span = std::max(BankSpan(), int32_t(1));
    switch (ValueMode)
    {
    case ByFirstParameter: {
        if (links.empty() || n < 2)
            break;
        MParameterLink& link = *links[0];
        // bankValues are compared as they are before the shape, so the shape is undone on t first.
        if (link.ShapeEnabled && link.segments.IsBuilt())
            t = FindInput([&](double v) { return link.segments.Value(v); }, t, 0, 1, 1e-10, 1e-10);
        // The first neighbouring pair that encloses t wins. With bank values 0.2, 0.6, 0.4 and t =
        // 0.5, the first pair gives f = 0.75 and the result 0.75 / 2 = 0.375, although the second
        // pair encloses t too. The step from the last bank back to the first is not searched.
        for (int32_t k = 0; k + 1 < n; ++k)
        {
            const double b0 = link.bankValues[k], b1 = link.bankValues[k + 1];
            const double lo = std::min(b0, b1), hi = std::max(b0, b1);
            if (lo <= t + 1e-10 && t <= hi + 1e-10)
            {
                // Two equal bank values would divide by zero, so the first of them is taken.
                const double f = std::fabs(lo - hi) < 1e-10 ? 0.0 : (t - b0) / (b1 - b0);
                return std::clamp((k + f) / span, 0.0, 1.0);
            }
        }
        break;
    }
    case ByBankName: {
        int32_t best = 0, bestScore = 0;
        for (int32_t k = 0; k < n; ++k)
        {
            const int32_t score = NameSimilarity(BankName(k), text);
            // The strict comparison keeps the earlier bank on a tie, and bank 0 when no name
            // scores above 0.
            if (score > bestScore)
            {
                best = k;
                bestScore = score;
            }
        }
        return best / span;
    }
    case ByBankNamesWithPercents:
    case ByBankNumber:
    case ByBankNumberAndName:
        return std::clamp((text.ToDouble() - 1) / span, 0.0, 1.0);
    case ByBankNameInterpolated:
    case ByBankNameInterpolatedLog: {
        const double v = text.ToDouble();
        for (int32_t k = 0; k + 1 < n; ++k)
        {
            const double a = BankName(k).ToDouble(), c = BankName(k + 1).ToDouble();
            double f;
            if (ValueMode == ByBankNameInterpolated)
                // Neighbours of (nearly) one number: only that number lies on the segment.
                f = std::fabs(c - a) < 1e-8 ? (v == a ? 0.0 : -1.0) : (v - a) / (c - a);
            else
            {
                const double a1 = std::max(a, 1e-10);
                // The inverse of the logarithmic interpolation: for names 100 and 10000 a typed
                // 1000 gives ln 10 / ln 100 = 0.5. A falling pair works as well, because both
                // logarithms are then negative.
                const double range = std::log(std::max(c, 1e-10) / a1);
                f = range == 0 ? (std::fabs(std::max(v, 1e-10) - a1) < 1e-10 ? 0.0 : -1.0)
                               : std::log(std::max(v, 1e-10) / a1) / range;
            }
            // The small tolerance accepts a number that lies on a bank but misses the segment by
            // rounding. A number on no segment ends with found false and is read as a percent.
            if (f + 1e-10 >= 0 && f <= 1.0000000001)
                return std::clamp((k + f) / span, 0.0, 1.0);
        }
        break;
    }
    default:
        break;
    }
    found = false;
    return 0;
}

double MMultiParameter::TextToValue(const MString& text)
{
    const TextScope scope(textsRead, this);
    if (!scope.Entered())
        return 0;
    // The first link's target reads the text with nothing held (as in ValueToText). A reader
    // shares the owner lock, as ValueToText does, and takes its turn for the value-mode
    // expression's parser.
    double t = 0;
    if (ValueMode == ByFirstParameter)
    {
        int32_t k;
        {
            const std::shared_lock<MTableLock> guard(lock);
            // Only the index is copied under the lock; the target itself is asked after the lock
            // is released.
            k = links.empty() ? -1 : links[0]->targetIndex;
        }
        if (targets && k >= 0 && k < targets->GetTargetCount())
            t = targets->TextToTarget(k, text);
    }
    const std::lock_guard<std::mutex> turn(textLock);
    const std::shared_lock<MTableLock> guard(lock);
    // A text that reads as no finite number keeps the value.
    const double r = ParseValueText_Locked(text, t);
    return std::isfinite(r) ? r : GetValue();
}

double MMultiParameter::ParseValueText_Locked(const MString& text, double t)
{
    if (Mode == Banks)
    {
        bool found;
        const double r = TextToBankValue(text, t, found);
        if (found)
            return r;
    }
    if (ValueMode == Expression)
    {
        if (!valueExpression)
            valueExpression = std::make_unique<MValueModeExpression>();
        return valueExpression->ParseText(VMExpressionToValue, text, sampleRate);
    }
    // Searches for the macro position at which MapThroughFirstLink gives t, undoing what
    // ValueText_Locked does for this mode.
    if (ValueMode == ByFirstParameter && !links.empty())
        return FindInput([&](double m) { return MapThroughFirstLink(m); }, t, 0, 1, 1e-10, 1e-10);
    const double number = text.ToDouble();
    // Undoes 2 * x - 1 in percent: a typed -50 gives 0.25 and 0 gives 0.5. A plain percent of 25
    // gives 0.25.
    return ValueMode == SignedPercents ? number * 0.005 + 0.5 : number * 0.01;
}

MString MMultiParameter::GetHelpText() const
{
    MString t = Info;
    // In these two editor modes only the part of Info from the first "<" on is help; without one
    // there is no help.
    if (GUIEditorMode == 31 || GUIEditorMode == 32)
    {
        const int32_t lt = t.FindNoCase(MTextRef("<"), 0);
        if (lt < 0)
            return MString();
        t = t.Mid(lt, t.Length() - lt);
    }
    // A leading "#" makes the rest of the text a macro to expand from namedTexts; without that
    // table the help is empty.
    if (!t.IsEmpty() && t[0] == '#')
        t = namedTexts ? MTextMacros::Expand(*namedTexts, t.Mid(1, t.Length() - 1)) : MString();
    const int32_t open = t.FindNoCase(MTextRef("<"), 0);
    // A "<" with a ">" after it marks the text as already formatted, so its line breaks stay;
    // otherwise each becomes a paragraph tag.
    if (open >= 0 && t.FindNoCase(MTextRef(">"), open) > open)
        return t;
    t.ReplaceAll('\n', MTextRef("<p>"));
    return t;
}

MString MMultiParameter::GetGroupTitle() const
{
    const int32_t hash = Group.FindNoCase(MTextRef("#"), 0);
    // Everything up to the first "#" is left out of the title: "2#Filter" gives "Filter".
    return hash < 0 ? Group : Group.Mid(hash + 1, Group.Length() - hash - 1);
}

MString MMultiParameterValue::GetDisplayName(bool withGroup) const
{
    const MString& name = multi.Name;
    const MString& group = multi.Group;
    if (name.IsEmpty())
        return MString();
    MString out;
    if (withGroup)
    {
        if (group.IsEmpty())
            return name;
        out = group;
        out.Append(MTextRef(" -> "));
        out.Append(name);
        return out;
    }
    // A leading "*" hides the name in this form only; with withGroup set it is still shown.
    if (name[0] == '*')
        return MString();
    out = name;
    if (!group.IsEmpty())
    {
        out.Append(MTextRef(" ("));
        out.Append(group);
        out.Append(MTextRef(")"));
    }
    return out;
}

bool MMultiParameterValue::HasName() const
{
    return !multi.Name.IsEmpty();
}

MMultiParameter::SelectorItems MMultiParameter::GetSelectorItems()
{
    SelectorItems items;
    const double x = SteppedValue();
    if (Mode != Banks)
    {
        // Fewer than 3 steps still give the two ends, so n - 1 is never 0. ValueToText takes the
        // locks itself, so this branch must not hold them.
        const int32_t n = StepCount < 3 ? 2 : StepCount;
        for (int32_t i = 0; i < n; ++i)
            items.texts.push_back(ValueToText(double(i) / (n - 1)));
        items.index = MRoundToInt32(x * (n - 1));
        items.defaultIndex = MRoundToInt32((n - 1) * DefaultValue);
        return items;
    }
    // The bank branch reads the name tables directly and so holds the lock itself; it must not
    // call ValueToText while doing so.
    const std::shared_lock<MTableLock> guard(lock);
    const int32_t n = std::max(BankCount, int32_t(1));
    for (int32_t k = 0; k < n; ++k)
    {
        const MString check =
            size_t(k) < BankNameChecks.size() ? MString(BankNameChecks[size_t(k)]) : MString();
        items.texts.push_back(ValueMode == ByBankNumber ? MString::FromDouble(k + 1, 0)
                              : check.IsEmpty()         ? BankName(k)
                                                        : check);
    }
    items.index = std::max(0, MRoundToInt32(BankSpan() * x)) % n;
    items.defaultIndex = MRoundToInt32((n - 1) * DefaultValue);
    return items;
}

MMultiParameter::ValueHelper MMultiParameter::GetValueHelper()
{
    const MString text = ValueToText(GetValue());
    int32_t blank = -1;
    // Keeps the last blank, so the unit is the final word even if the text has several.
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] == ' ')
            blank = i;
    if (blank < 0)
        return ValueHelper::None;
    const MString unit = text.Mid(blank + 1, text.Length() - blank - 1);
    if (text.Length() >= 4 && CompareNoCase(unit, MTextRef("ms")) == 0)
        return ValueHelper::NoteToFrequencyPanel;
    // "kHz" qualifies with any number, "Hz" only above 19.
    if (CompareNoCase(unit, MTextRef("kHz")) == 0 ||
        (CompareNoCase(unit, MTextRef("Hz")) == 0 && text.ToDouble() > 19))
        return ValueHelper::NoteToFrequencyWindow;
    return ValueHelper::None;
}
