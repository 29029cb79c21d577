/*
 * Turns a text template with expressions in braces into display text, and a typed number back into
 * a value. Format parses the template only when it changes, then evaluates each placeholder and
 * inserts the results into the remaining literal text. ParseText caches its reverse expression the
 * same way. Both directions share one variable table, so each call fills x and SR before it
 * evaluates.
 */
#include "modular/macros/MValueModeExpression.h"

#include "core/containers/MNameTable.h"
#include "core/errors/MException.h"
#include "core/text/MUnitText.h"
#include "params/curves/MExpression.h"

#include <algorithm>
#include <cmath>

namespace
{
// The position in this list is the kind number FormatKind switches on: "volume" is 2 and gives
// decibels. Keep both in the same order.
const char* const KindList[] = {"",      "percents",  "volume", "panorama", "time",
                                "phase", "frequency", "note",   "cents",    "noteandcents"};
const MNameTable<10> KindNames(KindList);

MString FormatKind(int32_t kind, int32_t digits, double w)
{
    switch (kind)
    {
    case 1:
        return FormatPercent(w);
    case 2:
        return FormatDecibel(w);
    case 3:
        return FormatPan(w);
    case 4:
        return FormatMilliseconds(w);
    case 5:
        return FormatPhase(w);
    case 6:
        return FormatFrequency(w);
    case 7:
        // Values below 1 are raised to 1, here and in the next two kinds.
        return FormatNoteOfFrequency(std::max(w, 1.0));
    case 8:
        return FormatCents(std::max(w, 1.0));
    case 9:
        return FormatNoteWithCents(std::max(w, 1.0));
    default:
        // 0 rounds to an integer, 1 to 9 are decimals in fixed notation, 10 is ten significant
        // digits (the placeholder's digits are 0 to 10).
        return std::isfinite(w) ? MString::FromDouble(w, int8_t(std::clamp(digits, 0, 10))) : MString("?");
    }
}

bool IsDigitsFormat(const MString& format)
{
    for (int32_t i = 0; i < format.Length(); ++i)
        if (!(format[i] == '-' || (format[i] >= '0' && format[i] <= '9')))
            return false;
    return true;
}
} // namespace

MValueModeExpression::MValueModeExpression() : variables(std::make_unique<MExpressionVariables>())
{
    // Both names must be in the table before an expression that uses them is compiled.
    xCell = variables->Add(MString("x"), 0);
    srCell = variables->Add(MString("SR"), 0);
}

MValueModeExpression::~MValueModeExpression() = default;

void MValueModeExpression::Parse(const MString& pattern)
{
    // The source is recorded before parsing, so a malformed template is not parsed again on every
    // call; its error message stays as the literal.
    templateSource = pattern;
    parsed = true;
    placeholders.clear();
    MString work = pattern;
    std::vector<Placeholder> found;
    try
    {
        int32_t p = 0;
        for (;;)
        {
            int32_t open = p;
            while (open < work.Length() && work[open] != '{')
                ++open;
            if (open >= work.Length())
                break;
            int32_t close = open;
            while (close < work.Length() && work[close] != '}')
                ++close;
            if (close >= work.Length())
                throw MException(MString("MValueModeExpression::Parse"), MString("Missing '}'"));
            MString content = work.Mid(open + 1, close - open - 1);
            // Cutting the placeholder out makes its position an index into the literal:
            // "A{x}B{SR}" leaves "AB" with positions 1 and 2.
            work.Remove(open, close - open + 1);
            Placeholder h;
            int32_t semicolon = 0;
            while (semicolon < content.Length() && content[semicolon] != ';')
                ++semicolon;
            if (semicolon < content.Length())
            {
                const MString format = content.Mid(semicolon + 1, content.Length() - semicolon - 1);
                // A number outside the range is limited, so 12 becomes 10. A negative result of
                // the name search becomes kind 0, a plain number with the default two decimals.
                if (IsDigitsFormat(format))
                    h.digits = std::clamp(int32_t(format.ToDouble()), int32_t(0), int32_t(10));
                else
                    h.kind = std::max(KindNames.Find(format), int32_t(0));
                content = content.Mid(0, semicolon);
            }
            h.expression.reset(MExpression::Compile(content, *variables));
            h.position = open;
            found.push_back(std::move(h));
            p = open;
        }
    }
    catch (const MException& e)
    {
        literal = e.GetMessage();
        return;
    }
    // Inserting from the back leaves the earlier positions valid. Two placeholders at one position
    // also come out in the right order, as the later one is inserted first and then pushed along.
    std::reverse(found.begin(), found.end());
    placeholders = std::move(found);
    literal = work;
}

MString MValueModeExpression::Format(const MString& pattern, double x, double sampleRate)
{
    if (!parsed || CompareNoCase(pattern, templateSource) != 0)
        Parse(pattern);
    // Either the template is plain text or the literal holds the parse error; no evaluation is
    // needed.
    if (placeholders.empty())
        return literal;
    *srCell = sampleRate;
    *xCell = x;
    MString out = literal;
    for (const Placeholder& h : placeholders)
    {
        const MString text = FormatKind(h.kind, h.digits, h.expression->Evaluate(*variables));
        out.Replace(std::min(h.position, out.Length()), 0, text);
    }
    return out;
}

double MValueModeExpression::ParseText(const MString& reverse, const MString& text, double sampleRate)
{
    if (!reverseParsed || CompareNoCase(reverse, reverseSource) != 0)
    {
        reverseSource = reverse;
        reverseParsed = true;
        // Dropping the old expression first means that a reverse text that fails to compile leaves
        // none, and the typed number is returned unlimited.
        reverseExpression.reset();
        if (!reverse.IsEmpty())
        {
            try
            {
                reverseExpression.reset(MExpression::Compile(reverse, *variables));
            }
            catch (const MException&)
            {}
        }
    }
    const double number = text.ToDouble();
    if (!reverseExpression)
        return number;
    *srCell = sampleRate;
    *xCell = number;
    const double r = reverseExpression->Evaluate(*variables);
    // NaN fails both comparisons and gives 0.
    return r >= 1 ? 1.0 : (r > 0 ? r : 0.0);
}
