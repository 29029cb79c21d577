// The colour scheme of a style: the user's settings go into the definition (LoadStyle), come
// back out (StoreSettings), are compared (MatchesSettings), and become the colour table.

#include "core/errors/MException.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/resources/MResourceLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
MString MainColorKey(int32_t i)
{
    return MStyleNumbered("MainColor", i);
}

// Tests presence only: an attribute whose value is 0 still counts as given.
bool Has(const MXMLItem& item, const MString& name)
{
    return MStyleKeys::Find(item, name) != nullptr;
}

// The attribute of the settings, or nothing.
void CopyKey(const MXMLItem& from, MXMLItem& to, const MString& name)
{
    // A missing attribute leaves the one in the target as it is, so LoadStyle does not blank a
    // main colour of the definition that the settings omit.
    if (const MVariant* value = MStyleKeys::Find(from, name))
        to.SetAttributeText(MXMLKey(name), value->ToString());
}

// "-" then digits up to the first other character; empty gives 0.
int32_t ParseLeadingInt(const MString& text)
{
    // Wider than the result, so that value * 10 + 9 cannot overflow before the limit is applied;
    // "99999999999" ends at 2147483647. Parsing has no error result: "-12x" gives -12, while "x12"
    // and "+5" give 0.
    int64_t value = 0;
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == '-';
    if (negative)
        i = 1;
    for (; i < text.Length() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 2147483647);
    return int32_t(negative ? -value : value);
}

// Keeps hue and saturation and replaces only the brightness, which lets ReadColorTable bring
// differently bright colours to one level.
MColor HSVWithValue(MColor colour, uint8_t value)
{
    uint8_t h, s, v;
    MColor::ToHSV(colour, h, s, v);
    MColor out = colour;
    MColor::FromHSV(out, h, s, value);
    return out;
}
} // namespace

MColor MStyle::InvertBrightness(MColor c)
{
    // Black is handled apart because m is the divisor below. No channel exceeds m, so each result
    // is at most 255 - m and fits a byte: r 200, g 100, b 50 has m = 200 and becomes 55, 27, 13,
    // fractions dropped.
    const int32_t m = std::max({c.r, c.g, c.b});
    if (m == 0)
        return MColor{255, 255, 255, c.a};
    return MColor{uint8_t(c.b * (255 - m) / m), uint8_t(c.g * (255 - m) / m), uint8_t(c.r * (255 - m) / m), c.a};
}

// Fills all five entries whatever the item holds. The loop must run upwards: a missing colour 4 is
// derived from colour 3, which has its final value by then, and gets that colour's channels with
// alpha 0. Missing colours 0 to 3 become mid grey.
void MStyle::ReadMainColors(const MXMLItem& item, MColor colours[5])
{
    for (int32_t i = 0; i < 5; ++i)
    {
        if (const MVariant* value = MStyleKeys::Find(item, MainColorKey(i)))
            colours[i] = MColor::FromHex(value->ToString());
        else if (i < 4)
            colours[i] = MColor::FromRGBA(127, 127, 127);
        else
            colours[i] = MColor{colours[3].b, colours[3].g, colours[3].r, 0};
    }
}

// Needs the metrics and mainColors to be current, as both are inputs here. Entries 0 and 1 receive
// the bright colour, 5 and 6 its dark counterpart, 2 to 4 and 7 to 9 red, green and blue at two
// brightness levels, so the ten entries are all written.
void MStyle::ReadColorTable()
{
    MResourceLibrary& root = GetDefinition();
    if (GetMetric(NoColor2ForTextAndShapes) != 0)
    {
        colors[0] = colors[1] = MColor::FromRGBA(255, 255, 255);
        colors[5] = colors[6] = MColor::FromRGBA(0, 0, 0);
    }
    else
    {
        const MColor c = mainColors[2];
        const int32_t m = std::max({c.r, c.g, c.b});
        // The counterpart of main colour 2. A bright one (m of 128 or more) keeps black; a dark
        // one is scaled up until its largest channel is 255, so r 60, g 30, b 0 gives 255, 127, 0.
        // Black has nothing to scale and gets white.
        MColor h{0, 0, 0, c.a};
        if (m == 0)
            h = MColor{255, 255, 255, c.a};
        else if (m < 128)
            h = MColor{uint8_t(c.b * 255 / m), uint8_t(c.g * 255 / m), uint8_t(c.r * 255 / m), c.a};
        const bool dark = m < 128;
        colors[0] = colors[1] = dark ? h : c;
        colors[5] = colors[6] = dark ? c : h;
    }
    // Taken from entry 0 after it is final, so that red, green and blue are as bright as the main
    // bright colour: v is 255 with the metric set and at least 128 otherwise.
    const uint8_t v = std::max({colors[0].r, colors[0].g, colors[0].b});
    MXMLItem& table = MStyleKeys::SubItem(root, "colors");
    const char* const names[3] = {"red", "green", "blue"};
    for (int32_t i = 0; i < 3; ++i)
    {
        const MColor read = MColor::FromHex(MStyleKeys::Text(table, names[i]));
        colors[2 + i] = HSVWithValue(read, v);
        colors[7 + i] = HSVWithValue(read, 128);
        colors[7 + i].a = colors[2 + i].a;
    }
    // A missing alpha defaults to 1.0, the neutral value for factors that are multiplied together.
    stateAlphas[DisabledAlpha] = float(MStyleKeys::Double(table, "disabledalpha", 1.0));
    stateAlphas[FocusedAlpha] = float(MStyleKeys::Double(table, "focusedalpha", 1.0));
    stateAlphas[HighlightedAlpha] = float(MStyleKeys::Double(table, "highlightedalpha", 1.0));
    stateAlphas[ClickedAlpha] = float(MStyleKeys::Double(table, "clickedalpha", 1.0));
}

// Expands a scheme number into the preset's attributes, in place. It acts only when
// "SetDefaultColors" is non-zero and "ColorScheme" is present. LoadStyle and MatchesSettings both
// run it on a private copy, so the two see the same colours for the same settings.
void MStyle::ApplyColorScheme(MXMLItem& settings) const
{
    if (MStyleKeys::Int(settings, "SetDefaultColors", 0) == 0 || !Has(settings, MString("ColorScheme")))
        return;
    MString name = MStyleKeys::Text(settings, "Style");
    if (name.IsEmpty())
        name = MString::FromCString(kDefaultStyleName);
    const int32_t index = ParseLeadingInt(MStyleKeys::Text(settings, "ColorScheme"));
    try
    {
        // Thrown only to reach the handler below: having no provider is treated exactly like an
        // unknown preset.
        if (!schemeProvider)
            throw MException(MString(), MString("Preset hasn't been found."));
        // The provider fills a separate item, so one that throws halfway leaves no partial preset
        // in the settings.
        MXMLItem preset(MString("preset"));
        schemeProvider(name, index, preset);
        settings.MergeAttributes(preset);
        settings.CopySubItems(preset);
    }
    catch (const MException&)
    {
        // No such scheme: the definition's own colours apply.
        settings.RemoveAttribute(MXMLKey(MString("InvertColors")));
        for (int32_t i = 0; i < 5; ++i)
            settings.RemoveAttribute(MXMLKey(MainColorKey(i)));
    }
}

// Changes only the definition, colorScheme and m_settings. Members such as resize, invertColors
// and mainColorsAsSet are not touched here and follow with ReadElements.
void MStyle::LoadStyle(const MXMLItem& given)
{
    MResourceLibrary& root = GetDefinition();
    MXMLItem settings(MString("StyleConfiguration"));
    settings.MergeAttributes(given);
    if (const MVariant* value = MStyleKeys::Find(settings, "Resize"))
        root.SetAttributeText(MXMLKey(MString("Resize")), value->ToString());
    else
        root.SetAttributeText(MXMLKey(MString("Resize")), MString("1"));
    // No "ColorScheme": no scheme preset was applied (and none is written back).
    colorScheme = Has(settings, MString("ColorScheme"))
                      ? std::max(-1, ParseLeadingInt(MStyleKeys::Text(settings, "ColorScheme")))
                      : -1;
    // Comes after colorScheme is read, which thus reflects the number the caller gave, and before
    // the colours are copied, so that the preset's values reach the definition.
    ApplyColorScheme(settings);
    root.SetAttributeInt(MXMLKey(MString("InvertColors")), MStyleKeys::Int(settings, "InvertColors", 0));
    root.SetAttributeInt(MXMLKey(MString("EnableUpperCase")), MStyleKeys::Int(settings, "EnableUpperCase", 0));
    for (int32_t i = 0; i < 5; ++i)
        CopyKey(settings, root, MainColorKey(i));
    // The registry part compares these settings to share instances.
    m_settings.Clear();
    // Stores the settings as given, without the preset's attributes, since the expansion above
    // happened in the local copy.
    m_settings.SetName(MString("StyleConfiguration"));
    m_settings.MergeAttributes(given);
}

// Writes the colours as set, the same array MatchesSettings compares. "SetDefaultColors" is not
// written, so when the result is loaded from an item that lacks it, the stored colours apply and
// the scheme number is merely remembered.
void MStyle::StoreSettings(MXMLItem& settings) const
{
    for (int32_t i = 0; i < 5; ++i)
        settings.SetAttributeText(MXMLKey(MainColorKey(i)), MColor::ToHex(mainColorsAsSet[i]));
    settings.SetAttributeInt(MXMLKey(MString("InvertColors")), invertColors ? 1 : 0);
    settings.SetAttributeInt(MXMLKey(MString("EnableUpperCase")), enableUpperCase ? 1 : 0);
    settings.SetAttributeDouble(MXMLKey(MString("Resize")), resize);
    if (colorScheme >= 0)
        settings.SetAttributeInt(MXMLKey(MString("ColorScheme")), colorScheme);
}

// Compares effective values, not texts: the scheme is expanded first and its number is not
// compared. An absent "Resize" counts as 1, as in LoadStyle.
bool MStyle::MatchesSettings(const MXMLItem& given) const
{
    MXMLItem settings(MString("StyleConfiguration"));
    settings.MergeAttributes(given);
    if (std::fabs(MStyleKeys::Double(settings, "Resize", 1.0) - resize) >= 1e-10)
        return false;
    ApplyColorScheme(settings);
    if ((MStyleKeys::Int(settings, "InvertColors", 0) != 0) != invertColors)
        return false;
    if ((MStyleKeys::Int(settings, "EnableUpperCase", 0) != 0) != enableUpperCase)
        return false;
    // A main colour the settings do not name matches whatever the style has; only named colours
    // can cause a mismatch.
    for (int32_t i = 0; i < 5; ++i)
        if (const MVariant* value = MStyleKeys::Find(settings, MainColorKey(i)))
            if (!(MColor::FromHex(value->ToString()) == mainColorsAsSet[i]))
                return false;
    return true;
}
