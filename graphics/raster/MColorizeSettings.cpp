/*
 * Moves the recolouring settings between memory and an item's attributes, and sums them up as a
 * cache key. Saving leaves out values equal to their defaults and loading puts the same defaults
 * back for absent attributes, so the fallbacks in both halves of Read must agree with each other
 * and with the member initialisers. HasAdjustment applies the same tolerance as saving, and both
 * IsActive and GetKey build on it.
 */
#include "graphics/raster/MColorizeSettings.h"

#include "core/containers/MNameTable.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
// The position is the number MColor::Colorize switches on, and the text is what gets stored:
// reordering changes the effect, and a renamed entry makes older data load as algorithm 0.
const char* const kAlgorithmNames[] = {"Full brightness", "Linear brightness", "Brightness only saturated"};
const MNameTable<3> kAlgorithms(kAlgorithmNames);

// Each name is spelled twice, as text and as input to its hash; change both together.
const MXMLKey kEnable("ColorizeEnable", HashNoCaseConst("ColorizeEnable"));
const MXMLKey kColour("Colorize", HashNoCaseConst("Colorize"));
const MXMLKey kBrightness("AdjustBrightness", HashNoCaseConst("AdjustBrightness"));
const MXMLKey kContrast("AdjustContrast", HashNoCaseConst("AdjustContrast"));
const MXMLKey kSaturation("AdjustSaturation", HashNoCaseConst("AdjustSaturation"));
const MXMLKey kHue("AdjustHue", HashNoCaseConst("AdjustHue"));
const MXMLKey kColourizeSaturation("ColorizeSaturation", HashNoCaseConst("ColorizeSaturation"));
const MXMLKey kColourizeBrightness("ColorizeBrightness", HashNoCaseConst("ColorizeBrightness"));
const MXMLKey kAlgorithm("ColorizeAlgorithm", HashNoCaseConst("ColorizeAlgorithm"));

constexpr double kEpsilon = 1e-10;
const MColor kDefaultColour = MColor::FromRGBA(128, 0, 0, 255);

bool Differs(double value, double fallback)
{
    // NaN compares false, so it counts as the default and is not stored.
    return std::fabs(value - fallback) >= kEpsilon;
}

void StoreBool(MXMLItem& item, const MXMLKey& key, bool value)
{
    if (value)
        item.SetAttributeInt(key, 1);
}

void StoreDouble(MXMLItem& item, const MXMLKey& key, double value, double fallback)
{
    if (Differs(value, fallback))
        item.SetAttributeDouble(key, value);
}

bool LoadBool(MXMLItem& item, const MXMLKey& key)
{
    // GetAttribute takes no key: it relies on the HasAttribute call just before it, so no other
    // lookup may come between them.
    return item.HasAttribute(key) && item.GetAttribute().ToInt() != 0;
}

double LoadDouble(MXMLItem& item, const MXMLKey& key, double fallback)
{
    return item.HasAttribute(key) ? item.GetAttribute().ToDouble() : fallback;
}
} // namespace

const char* MColorizeSettings::AlgorithmName(int32_t algorithm)
{
    // Any number out of range gets the first name, so an algorithm of 7 is saved as "Full
    // brightness" and loads as 0.
    return algorithm >= 0 && algorithm < 3 ? kAlgorithmNames[algorithm] : kAlgorithmNames[0];
}

void MColorizeSettings::Read(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    if (context.IsSaving())
    {
        StoreBool(item, kEnable, enable);
        StoreBool(item, kColourizeSaturation, colourizeSaturation);
        StoreBool(item, kColourizeBrightness, colourizeBrightness);
        if (colour != kDefaultColour)
            item.SetAttributeText(kColour, MColor::ToHex(colour));
        StoreDouble(item, kBrightness, brightness, 0);
        StoreDouble(item, kContrast, contrast, 1);
        StoreDouble(item, kSaturation, saturation, 0);
        StoreDouble(item, kHue, hue, 0);
        if (algorithm != 0)
            item.SetAttributeText(kAlgorithm, MString::FromCString(AlgorithmName(algorithm)));
        return;
    }
    enable = LoadBool(item, kEnable);
    colourizeSaturation = LoadBool(item, kColourizeSaturation);
    colourizeBrightness = LoadBool(item, kColourizeBrightness);
    colour = item.HasAttribute(kColour) ? MColor::FromHex(item.GetAttribute().ToString()) : kDefaultColour;
    brightness = LoadDouble(item, kBrightness, 0);
    contrast = LoadDouble(item, kContrast, 1);
    saturation = LoadDouble(item, kSaturation, 0);
    hue = LoadDouble(item, kHue, 0);
    // Non-finite numbers from a file would poison every pixel: they keep the default.
    if (!std::isfinite(brightness))
        brightness = 0;
    if (!std::isfinite(contrast))
        contrast = 1;
    if (!std::isfinite(saturation))
        saturation = 0;
    if (!std::isfinite(hue))
        hue = 0;
    const MString name = item.GetAttributeText(kAlgorithm, MString());
    const int32_t found = name.IsEmpty() ? 0 : kAlgorithms.Find(name);
    // Results below 1 all become 0, whether the name was not found or is the first one.
    algorithm = found < 1 ? 0 : found;
}

bool MColorizeSettings::HasAdjustment() const
{
    return Differs(brightness, 0) || Differs(contrast, 1) || Differs(saturation, 0) || Differs(hue, 0);
}

bool MColorizeSettings::IsActive() const
{
    // A colour with alpha 0 tints nothing, so then only an adjustment counts. The default colour
    // is opaque, so enable alone is enough.
    return enable && (colour.a != 0 || HasAdjustment());
}

MString MColorizeSettings::GetKey() const
{
    MString key = MColor::ToHex(colour);
    // While disabled the other settings have no effect, so they stay out of the key.
    if (!enable)
        return key;
    if (HasAdjustment())
        for (double v : {brightness, contrast, saturation, hue})
            key.Append(MString::FromDouble(v, 4));
    // Both flags are written once either is set, so that "01" and "10" stay distinct: the default
    // colour with only colourizeBrightness gives "800000FF01".
    if (colourizeSaturation || colourizeBrightness)
    {
        key.Append(MString(colourizeSaturation ? "1" : "0"));
        key.Append(MString(colourizeBrightness ? "1" : "0"));
    }
    if (algorithm != 0)
        key.Append(MString::FromInteger(algorithm, 10, 0, u' '));
    return key;
}
