/*
 * Turns a macro's position into a value for a linked parameter and keeps the link's settings in
 * the store. StoreLoad reads the fields, resolves the target by name, then rebuilds the shape's
 * segments and the compiled expression, which are derived from the stored data and must follow its
 * changes. ApplyExpression_Locked bends a position by the user's formula, and MapRange spreads a
 * position over the part of the target's range that the link may move. Texts for the range ends go
 * through the target when it is known and are plain numbers otherwise.
 */
#include "modular/macros/MParameterLink.h"

#include "core/errors/MException.h"
#include "dsp/store/MStoreAttributes.h"
#include "params/curves/MExpression.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsX(const MString& text)
{
    return CompareNoCase(text, MString("x")) == 0;
}

// Strips blanks and control characters at both ends and lowers the case. Compile relies on this,
// since it looks for lower-case "p" and "m" only.
MString Prepare(const MString& text)
{
    int32_t begin = 0, end = text.Length();
    while (begin < end && text[begin] <= 32)
        ++begin;
    while (end > begin && text[end - 1] <= 32)
        --end;
    MString out = text.Mid(begin, end - begin);
    out.MakeLower();
    return out;
}

// A stored number clamped to 0..limit; non-finite and absent keep the default.
void LoadClamped(const MStoreContext& context, MStoreKey key, double& value, double defaultValue,
                 double limit)
{
    StoreLoadReal(context, key, value, defaultValue);
    if (!context.IsSaving())
        value = std::clamp(value, 0.0, limit);
}
} // namespace

MString MLinkTargets::TargetToText(int32_t, double value) const
{
    return MString::FromDouble(value, 4);
}

double MLinkTargets::TextToTarget(int32_t index, const MString& text) const
{
    const double v = text.ToDouble();
    // A text that gives no finite number leaves the target at its present value.
    return std::isfinite(v) ? v : GetTarget(index);
}

MParameterExpression::MParameterExpression() : variables(std::make_unique<MExpressionVariables>())
{}

MParameterExpression::~MParameterExpression() = default;

// Returns to the state in which Evaluate hands x back unchanged. xCell and the value pointers in
// the references point into the variables, so they have to go when those are replaced.
void MParameterExpression::Reset()
{
    node.reset();
    invalid = true;
    variables = std::make_unique<MExpressionVariables>();
    references.clear();
    xCell = nullptr;
}

void MParameterExpression::Compile(const MString& text)
{
    const MString work = Prepare(text);
    // The source is remembered even if compiling fails below, so UpdateExpression does not compile
    // the same bad text of an existing expression again.
    source = text;
    Reset();
    // A plain "x" needs no compiled node: the expression stays invalid, and Evaluate then returns
    // its input.
    if (IsX(work))
        return;
    std::vector<Reference> found;
    const int32_t length = work.Length();
    int32_t i = 0;
    while (i < length)
    {
        if (work[i] != 'p')
        {
            ++i;
            continue;
        }
        // At most four characters after "p": an optional "-" and digits.
        int32_t n = 0;
        bool negative = false;
        int32_t v = 0;
        while (n < 4 && i + 1 + n < length)
        {
            const auto c = work[i + 1 + n];
            if (n == 0 && c == '-')
                negative = true;
            else if (c >= '0' && c <= '9')
                v = v * 10 + int32_t(c - '0');
            else
                break;
            ++n;
        }
        if (negative && n == 1)
            n = 0; // a lone "-" is the subtraction after a bare p
        Reference r;
        r.isMultiParameter = i > 0 && work[i - 1] == 'm' ? 1 : 0;
        // Written numbers count from 1, the index from 0: "mp12" gives index 11, starts at the "m"
        // and is 4 characters long, and a bare "p" gives -1.
        r.index = n == 0 ? -1 : (negative ? -v : v) - 1;
        r.start = r.isMultiParameter ? i - 1 : i;
        r.length = n + 1 + r.isMultiParameter;
        const bool listed = std::any_of(found.begin(), found.end(), [&](const Reference& o) {
            return o.index == r.index && o.isMultiParameter == r.isMultiParameter;
        });
        // A reference that occurs several times gets one variable, which all its occurrences
        // share.
        if (!listed)
            found.push_back(r);
        i += 1 + n;
    }
    auto vars = std::make_unique<MExpressionVariables>();
    double* x = vars->Add(MString("x"), 0);
    for (auto& r : found)
        r.value = vars->Add(work.Mid(r.start, r.length), 0);
    node.reset(MExpression::Compile(work, *vars)); // throws: stays reset and invalid
    // Moving the pointer leaves the variables where they are, so x and the value pointers taken
    // above remain valid.
    variables = std::move(vars);
    references = std::move(found);
    xCell = x;
    invalid = false;
}

// Writes x into the shared variables before evaluating, so calls on one expression must take turns
// although the method is const. The references use whatever their cells hold at that moment.
double MParameterExpression::Evaluate(double x) const
{
    if (invalid)
        return x;
    *xCell = x;
    return node->Evaluate(*variables);
}

void MLinkBankValues::Reset()
{
    // With no array yet there is nothing to do, because Made fills a new one with Unset itself.
    if (double* v = values.load(std::memory_order_acquire))
        std::fill(v, v + Count, Unset);
}

// Creates the array on first use without a lock. It is filled before it is published, so no reader
// sees raw memory. If two threads get here together, the first exchange wins; the other thread's
// array is freed by its unique_ptr, and the failed exchange has put the winner's pointer into
// held.
double* MLinkBankValues::Made()
{
    if (double* v = values.load(std::memory_order_acquire))
        return v;
    auto made = std::make_unique<double[]>(size_t(Count));
    std::fill(made.get(), made.get() + Count, Unset);
    double* held = nullptr;
    if (values.compare_exchange_strong(held, made.get(), std::memory_order_acq_rel))
        return made.release();
    return held;
}

MParameterLink::MParameterLink()
{
    ParameterExpression = MString("x");
}

MParameterLink::~MParameterLink() = default;

void MParameterLink::UpdateShape()
{
    // The segments are built from the envelope and do not follow it by themselves, so this has to
    // run after each change of the shape.
    segments.Build(GetShape(), true, true);
}

MEnvelope& MParameterLink::GetShape()
{
    if (!Shape)
    {
        Shape = std::make_unique<MEnvelope>();
        Shape->SetLine(0, 1);
    }
    return *Shape;
}

// Position w runs from 0 to 1, v is the link's base value, r its range and m the far end for mode
// 4. The modes differ in how they fit the range into 0..1.
double MParameterLink::MapRange(int32_t fullRange, double v, double r, double m, bool invert, double w)
{
    // b runs from -1 to 1 for the modes around v, g from 0 to 1 for those that start at v;
    // negating b reverses both.
    double b = 2 * w - 1;
    if (invert)
        b = -b;
    const double g = b / 2 + 0.5;
    const double h = r / 2;
    double t;
    switch (fullRange)
    {
    case 0:
        // Stays centred on v and shrinks to the nearer edge: v = 0.3 and r = 1 give a reach of
        // 0.3, so the result runs from 0 to 0.6.
        t = v + std::min({v, 1 - v, h}) * b;
        break;
    case 1:
        // Keeps the full width and moves the centre instead: v = 0.1 and r = 0.4 move it to 0.2,
        // so the result runs from 0 to 0.4.
        t = h * b + std::max(h, std::min(v, 1 - h));
        break;
    case 2:
        t = v + std::min(r, 1 - v) * g;
        // Goes up from v and stops at 1: v = 0.8 and r = 0.5 give 0.8 to 1. Mode 3 does the same
        // downwards to 0.
        break;
    case 3:
        t = v - std::min(r, v) * g;
        break;
    case 4:
        // Runs from v to m and ignores r; m may lie below v, which makes the movement fall.
        t = v + (m - v) * g;
        break;
    default:
        t = v;
        break;
    }
    return Limit(t);
}

MString MParameterLink::EndToText(MLinkTargets* targets, int32_t target, double v)
{
    if (targets && target >= 0 && target < targets->GetTargetCount())
        return targets->TargetToText(target, v);
    return MString::FromDouble(v, 4);
}

double MParameterLink::TextToEnd(MLinkTargets* targets, int32_t target, const MString& text)
{
    double v;
    if (targets && target >= 0 && target < targets->GetTargetCount())
        v = targets->TextToTarget(target, text);
    else
        v = text.ToDouble();
    // Ends are normalized values: a text beyond the range gives its end, no number keeps 0.
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// False means only that the link has no name and is switched off. A name without a target list
// still returns true, with index -1, so the link keeps its settings and can be resolved again
// later.
bool MParameterLink::ResolveTarget(MLinkTargets* targets)
{
    if (ParameterName.IsEmpty())
    {
        ParameterEnabled = false;
        targetIndex = 0;
        return false;
    }
    targetIndex = targets ? targets->FindTarget(ParameterName) : -1;
    return true;
}

void MParameterLink::UpdateExpression(bool locked)
{
    // locked says that the caller already holds this link's lock, so it must not be taken a second
    // time.
    MSRWLockGuard guard(locked ? nullptr : &lock);
    if (!Expression)
    {
        // Compiled before it is stored, so a text that throws leaves the link without an
        // expression object rather than with a half-made one.
        auto created = std::make_unique<MParameterExpression>();
        created->Compile(ParameterExpression);
        Expression = std::move(created);
        return;
    }
    // Case is ignored because Compile lowers it anyway; an unchanged text keeps its compiled node.
    if (CompareNoCase(ParameterExpression, Expression->GetSource()) != 0)
        Expression->Compile(ParameterExpression);
}

double MParameterLink::ApplyExpression_Locked(double w)
{
    if (ParameterExpressionEnabled && Expression && Expression->IsValid())
        w = Expression->Evaluate(w);
    // A formula can return anything, so the result is limited even when the input was in range.
    return Limit(w);
}

void MParameterLink::StoreLoad(const MStoreContext& context, MLinkTargets* targets)
{
    MXMLItem& item = *context.Item;
    const bool saving = context.IsSaving();
    StoreLoadSwitch(context, "ParameterEnabled", ParameterEnabled, true);
    static const MXMLKey nameKey("ParameterName", HashNoCaseConst("ParameterName"));
    if (saving)
        item.SetAttributeText(nameKey, ParameterName);
    else
    {
        ParameterName = item.GetAttributeText(nameKey, MString());
        // A nameless link ends the load here; the fields below keep the values they had.
        if (!ResolveTarget(targets))
            return;
    }
    static const MXMLKey labelKey("Name", HashNoCaseConst("Name"));
    if (saving && !Name.IsEmpty())
        item.SetAttributeText(labelKey, Name);
    else if (!saving)
        Name = item.GetAttributeText(labelKey, MString());
    LoadClamped(context, "Value", Value, 0.5, 1);
    LoadClamped(context, "MaxValue", MaxValue, 1, 1);
    LoadClamped(context, "Range", Range, 1, 1);
    static const MXMLKey rangeKey("FullRange", HashNoCaseConst("FullRange"));
    if (saving)
        item.SetAttributeInt(rangeKey, FullRange);
    else
    {
        // Kept as stored, as a controller link keeps it: a mode outside 0..4 maps to Value.
        FullRange = 0;
        StoreLoadIntegerAlways(context, "FullRange", FullRange);
    }
    StoreLoadSwitch(context, "Invert", Invert, false);
    StoreLoadSwitch(context, "UseFirstRange", UseFirstRange, false);
    StoreLoadSwitch(context, "ParameterExpressionEnabled", ParameterExpressionEnabled, false);
    StoreLoadSwitch(context, "ParameterExpressionPostProcess", ParameterExpressionPostProcess, false);
    static const MXMLKey expressionKey("ParameterExpression", HashNoCaseConst("ParameterExpression"));
    // The default "x" is not written, and a load without the attribute puts it back.
    if (saving && !IsX(ParameterExpression))
        item.SetAttributeText(expressionKey, ParameterExpression);
    else if (!saving)
        ParameterExpression = item.GetAttributeText(expressionKey, MString("x"));
    if (saving)
    {
        StoreLoadSwitch(context, "ShapeEnabled", ShapeEnabled, false);
        if (ShapeEnabled)
            GetShape().StoreLoad(MStoreContext{context.Flags, item.GetOrAddSubItem(MString("Shape"))}, false);
        return;
    }
    if (MXMLItem* shape = item.FindSubItem(MString("Shape")))
    {
        StoreLoadSwitch(context, "ShapeEnabled", ShapeEnabled, false);
        if (ShapeEnabled)
        {
            GetShape().StoreLoad(MStoreContext{context.Flags, shape}, true);
            // The envelope has just been replaced, so its segments are built anew before anything
            // maps through them.
            UpdateShape();
        }
    }
    // Comes last because compiling can throw: by then the other fields have been taken from the
    // item. The call takes the link's lock, so a caller must not hold it during a load.
    if (ParameterExpressionEnabled)
        UpdateExpression(false);
}
