// Colour schemes stored as presets, their preview, and the scheme source of the style.

#include "gui/styles/MStyleSettingsPresets.h"

#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/MTexturedStyle.h"

#include <algorithm>

namespace
{
// Numbers run from 0, so the five colours lie under "MainColor0" to "MainColor4". Saving and
// reading both build their keys here and so stay in step.
MString MainColorKey(int32_t i)
{
    return MStyleNumbered("MainColor", i);
}
} // namespace

MStyleSettingsPresets::MStyleSettingsPresets() = default;

MStyleSettingsPresets::~MStyleSettingsPresets() = default;

void MStyleSettingsPresets::SetStyleName(const MString& name)
{
    // The set's name becomes a file name: ASCII letters and digits only.
    MString kept;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        // Other characters are dropped, not replaced: "Dark Blue 2" selects the set
        // "StyleSettings_DarkBlue2".
        const char16_t c = name[i];
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            kept.Append(MTextRef(&c, 1));
    }
    SetPresetDirectory(this, MStyleConcat(MString("StyleSettings_"), kept), nullptr, MString());
}

void MStyleSettingsPresets::ReadColors(const MXMLItem& preset, MColor colours[5])
{
    for (int32_t i = 0; i < 5; ++i)
    {
        const MVariant* value = MStyleKeys::Find(preset, MainColorKey(i));
        colours[i] = value ? MColor::FromHex(value->ToString()) : MColor{255, 255, 255, 255};
    }
}

bool MStyleSettingsPresets::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                       const MString& name)
{
    // The base class writes its part first. Without a style the result is false even though that
    // part has already run.
    if (!MPresetClient::SavePreset(preset, index, parent, quiet, name) || !style)
        return false;
    // The colours as set are stored, not those in force, because the inversion has its own key and
    // would otherwise be applied twice after loading.
    for (int32_t i = 0; i < 5; ++i)
        preset.SetAttributeText(MXMLKey(MainColorKey(i)), MColor::ToHex(style->mainColorsAsSet[i]));
    preset.SetAttributeInt(MXMLKey(MString("InvertColors")), style->invertColors ? 1 : 0);
    preset.SetAttributeInt(MXMLKey(MString("EnableUpperCase")), style->enableUpperCase ? 1 : 0);
    return true;
}

bool MStyleSettingsPresets::LoadPreset(MXMLItem& tree, MParameterView* control)
{
    (void)control;
    // Checked before anything is read, so a failed load changes nothing.
    if (!style)
        return false;
    MColor colours[5];
    ReadColors(tree, colours);
    // Both the colours as set and in force; the inversion is applied when the style is read again.
    std::copy(colours, colours + 5, style->mainColorsAsSet);
    std::copy(colours, colours + 5, style->mainColors);
    style->invertColors = MStyleKeys::Int(tree, "InvertColors", 0) != 0;
    // The two switches have opposite defaults: a preset without these keys turns inversion off and
    // upper case on.
    style->enableUpperCase = MStyleKeys::Int(tree, "EnableUpperCase", 1) != 0;
    return true;
}

void MStyleSettingsPresets::MakePreview(const MXMLItem& preset, MBitmap& bitmap) const
{
    MColor colours[5];
    ReadColors(preset, colours);
    // A zero or negative preview size still gives one pixel per swatch, so the bitmap is never
    // empty.
    const int32_t w = std::max(1, previewWidth), h = std::max(1, previewHeight);
    bitmap.SetSize(MSize{5 * w, h});
    MColor* pixels = bitmap.GetPixels();
    for (int32_t k = 0; k < 5; ++k)
    {
        MColor c = colours[k];
        c.a = uint8_t(((c.a + 1) * 255) / 256);
        // Rows follow each other without padding, 5 * w pixels apart. With w = 24, swatch k = 2
        // fills columns 48 to 71 of each row. The 64-bit product keeps the row offset from
        // overflowing.
        for (int32_t y = 0; y < h; ++y)
            std::fill(pixels + int64_t(y) * 5 * w + k * w, pixels + int64_t(y) * 5 * w + (k + 1) * w, c);
    }
}

bool MStyleSettingsPresets::MakePresetPreview(const MXMLItem& preset, MControl* list, MBitmap& out)
{
    (void)list;
    MakePreview(preset, out);
    return true;
}

bool MStyleSettingsPresets::GetPresetName(const MXMLItem& preset, MString& caption, MParameterView* control)
{
    // The list shows the scheme's name beside its preview (MakePresetPreview).
    MPresetClient::GetPresetName(preset, caption, control);
    return true;
}

void MStyleSettingsPresets::InstallSchemeProvider()
{
    MStyle::schemeProvider = [](const MString& styleName, int32_t index, MXMLItem& into) {
        // A temporary object serves each call: the name must select the set before LoadPresets
        // fills it, and only then can the tree be fetched. Its style pointer stays null, since the
        // lambda hands over the tree and leaves applying it to the caller.
        MStyleSettingsPresets presets;
        presets.SetStyleName(styleName);
        presets.LoadPresets();
        presets.GetPresetTree(index, into);
    };
}
