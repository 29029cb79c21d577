/*
 * Reads a control's text settings, keeps a font that fits the zoom, and turns raw text into the
 * drawn form. ReadDescription fills the fields through KeySource, which tries the control's item,
 * then its font template, then a default. Draw is the main path: it refreshes the font, then
 * passes the shifted area, prepared text and colour to the drawer. The free functions are the
 * readers and rounding shared with the other looks.
 */
#include "gui/styles/image/MTextStyle.h"

#include "core/containers/MNameTable.h"
#include "core/errors/MException.h"
#include "core/text/MLeadingInteger.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>
#include <limits>

namespace
{
const char* const kLayoutNames[3] = {"Left", "Center", "Right"};
constinit const MNameTable<3> kLayouts(kLayoutNames);

// One key of the look: the item's typed value, else the template's text, else absent.
struct KeySource
{
    const MXMLItem& item;
    const MXMLItem* templ;

    const MVariant* Own(const char* key) const { return MStyleKeys::Find(item, key); }
    const MVariant* Template(const char* key) const
    {
        return templ ? MStyleKeys::Find(*templ, key) : nullptr;
    }

    int32_t Int(const char* key, int32_t fallback) const
    {
        if (const MVariant* v = Own(key))
            return v->ToInt();
        // Template values are parsed from their text, whereas the item's own value is converted by
        // its variant type.
        if (const MVariant* v = Template(key))
            return int32_t(MLeadingIntegerWrapped(v->ToString()));
        return fallback;
    }
    double Double(const char* key, double fallback) const
    {
        if (const MVariant* v = Own(key))
            return v->ToDouble();
        if (const MVariant* v = Template(key))
            return v->ToString().ToDouble();
        return fallback;
    }
    // The text of the key; false when neither item has it.
    bool Text(const char* key, MString& out) const
    {
        const MVariant* v = Own(key);
        if (!v)
            v = Template(key);
        if (!v)
            return false;
        out = v->ToString();
        return true;
    }
};
} // namespace

int32_t MNearest(double x)
{
    // Only NaN differs from itself. It is caught here because both range tests below would be
    // false for it, and casting NaN or an out-of-range double to int32_t is undefined.
    if (!(x == x))
        return 0;
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    const double r = std::nearbyint(x);
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int32_t ReadDisabledAlpha(const MXMLItem& item)
{
    int32_t alpha = 30;
    // The parent's value serves as the default for the item's own key, so one setting on the
    // parent covers its children unless they override it.
    if (const MXMLItem* parent = item.GetParent())
        alpha = MStyleKeys::Int(*parent, "disabledalpha", alpha);
    return MStyleKeys::Int(item, "disabledalpha", alpha);
}

MPoint ReadPoint(const MXMLItem& item, const char* key, MPoint fallback)
{
    const MVariant* v = MStyleKeys::Find(item, key);
    return v ? ParsePointValue(v->ToString()) : fallback;
}

MPoint ReadRequiredPoint(const MXMLItem& item, const char* key)
{
    return ParsePointValue(item.GetRequiredAttribute(MXMLKey(MString::FromCString(key))).ToString());
}

MString WritePoint(MPoint point)
{
    MString out = MString::FromInteger(point.x, 10, 0, u' ');
    out.Append(",");
    out.Append(MString::FromInteger(point.y, 10, 0, u' '));
    return out;
}

MColor ReadColor(const MXMLItem& item, const char* key, MColor fallback)
{
    const MVariant* v = MStyleKeys::Find(item, key);
    return v ? MColor::FromHex(v->ToString()) : fallback;
}

void MakeUpperCase(MString& text)
{
    const int32_t n = text.Length();
    char16_t* c = text.MakeWritable();
    for (int32_t i = 0; i < n; ++i)
        if (c[i] >= u'a' && c[i] <= u'z')
            c[i] = char16_t(c[i] - u'a' + u'A');
}

int32_t ReplaceCharsWithText(MString& text, const MString& characters, const MString& replacement)
{
    int32_t total = 0;
    // Characters are handled one after another on the already changed text, so a replacement
    // containing a later character of the set is itself replaced.
    for (int32_t i = 0; i < characters.Length(); ++i)
        total += text.ReplaceAll(characters[i], replacement);
    return total;
}

MTextStyle::MTextStyle() : spaceChars(" "), faceName("Roboto")
{}

void MTextStyle::ReadDescription(const MXMLItem& item)
{
    const MXMLItem* templ = nullptr;
    // A fonttemplate of "Big" looks for a sibling item named "fontBig". Without the key or a
    // parent, templ stays null and absent keys go straight to their defaults.
    if (const MVariant* name = MStyleKeys::Find(item, "fonttemplate"))
        if (const MXMLItem* parent = item.GetParent())
        {
            MString wanted("font");
            wanted.Append(name->ToString());
            templ = parent->FindSubItem(wanted);
        }
    const KeySource keys{item, templ};
    if (!keys.Text("font", faceName))
        faceName = MString("Roboto");
    height = keys.Double("fontheight", 20.0);
    width = keys.Double("fontwidth", 0.0);
    bold = uint8_t(keys.Int("fontbold", 0));
    italic = uint8_t(keys.Int("fontitalic", 0));
    spacing = keys.Double("fontspacebetweenchars", 0.0);
    verticalShift = keys.Int("fontverticalshift", 0);
    verticalSpace = keys.Int("fontverticalspace", 0);
    MString text;
    offset = keys.Text("fontshift", text) ? ParsePointValue(text) : MPoint{};
    upperCase = uint8_t(keys.Int("uppercase", 0));
    removeUnits = uint8_t(keys.Int("removeunits", 0));
    removeDecimals = uint8_t(keys.Int("removedecimals", 0));
    spaceIsNewline = uint8_t(keys.Int("spaceisnewline", 0));
    if (!keys.Text("spacechars", spaceChars))
        spaceChars = MString(" ");
    layout = LayoutCenter;
    if (keys.Text("fontlayout", text))
    {
        // The name table's order matches the enum, so "Right" at index 2 gives 8 + 2 =
        // LayoutRight. An unknown name keeps the centre layout.
        const int32_t index = kLayouts.Find(text);
        if (index >= 0)
            layout = uint8_t(LayoutLeft + index);
    }
    color = keys.Text("color", text) ? MColor::FromHex(text) : MColor::FromRGBA(0, 0, 0, 255);
    disabledAlpha = uint8_t(ReadDisabledAlpha(templ ? *templ : item));
}

void MTextStyle::UpdateFont(double scaleX, double scaleY)
{
    // Building a face is skipped while the zoom stays the same. The test covers just the face and
    // the zoom, not the family, size or style fields.
    if (!font.GetFace() || std::fabs(scaleX - cachedScale.x) >= 1e-10 ||
        std::fabs(scaleY - cachedScale.y) >= 1e-10)
    {
        cachedScale = MPointF{scaleX, scaleY};
        MFontRequest request;
        request.family = faceName;
        request.bold = bold;
        request.italic = italic;
        request.allowOtherStyle = 1;
        request.height = height * scaleY;
        request.width = width * scaleX;
        try
        {
            font.Set(request);
        }
        catch (const MException&)
        {
            // A family that cannot be set falls back to Roboto with the same size and style. If
            // that fails too, the exception reaches the caller.
            request.family = MString("Roboto");
            font.Set(request);
        }
    }
    // Spacing is held in 64ths, so fractions survive the rounding: 1.5 at zoom 2 becomes 192. The
    // two vertical values are rounded to whole units.
    font.m_spacing = MNearest(double(float(float(scaleX * spacing) * 64.0f)));
    font.m_verticalShift = MNearest(verticalShift * scaleY);
    font.m_verticalSpace = MNearest(verticalSpace * scaleY);
}

MString MTextStyle::PrepareText(MString text) const
{
    // The search resumes after the inserted space, so that space cannot start another match: "a #
    // b" becomes "a b", but "a # # b" becomes "a # b".
    for (int32_t at = text.Find(" # ", 0); at >= 0; at = text.Find(" # ", at + 1))
        text.Replace(at, 3, " ");
    text.ReplaceAll(u'^', "\n");
    if (upperCase)
        MakeUpperCase(text);
    // This runs before the unit removal, which looks for a space, so spaces already turned into
    // line breaks no longer mark where a unit starts.
    if (spaceIsNewline)
        ReplaceCharsWithText(text, spaceChars, MString("\n"));
    if (removeUnits)
    {
        // Everything from the first space on is dropped, so "12.5 dB" becomes "12.5".
        const int32_t space = text.Find(" ", 0);
        if (space >= 0)
            text.Remove(space, text.Length() - space);
    }
    if (removeDecimals)
    {
        const int32_t dot = text.Find(".", 0);
        if (dot >= 0)
        {
            // The cut stops at the next space to keep a unit that is still there: "12.5 dB"
            // becomes "12 dB". Without a space it runs to the end of the text.
            const int32_t space = text.Find(" ", dot);
            text.Remove(dot, (space >= 0 ? space : text.Length()) - dot);
        }
    }
    return text;
}

MColor MTextStyle::GetColor(bool enabled) const
{
    MColor c = color;
    if (!enabled)
        c.a = MScaleAlpha(c.a, disabledAlpha);
    return c;
}

MRect MTextStyle::GetTextRect(MSize size, double scaleX, double scaleY) const
{
    // The area is moved without being shrunk, so it can reach past the control: 100 by 20 with
    // offset 3,-2 at zoom 2 gives 6, -4, 105, 15.
    const int32_t dx = MNearest(offset.x * scaleX), dy = MNearest(offset.y * scaleY);
    return MRect{dx, dy, size.width - 1 + dx, size.height - 1 + dy};
}

void MTextStyle::Draw(MDrawer& drawer, MSize size, const MString& raw, bool enabled, double scaleX,
                      double scaleY, bool prepare)
{
    // The font must match the zoom before its address goes to the drawer, so callers of Draw need
    // no UpdateFont call of their own.
    UpdateFont(scaleX, scaleY);
    drawer.AlignedTextOut(&font, GetTextRect(size, scaleX, scaleY), prepare ? PrepareText(raw) : raw, layout,
                          GetColor(enabled), int32_t(MBlendMode::AlphaBlend));
}
