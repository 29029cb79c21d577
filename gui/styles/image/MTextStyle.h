#pragma once

// The text look of the image-based controls of the skinned editor. Each such control reads
// its look from its own "control" item of the plug-in definition (optionally completed from a
// sibling font template item "font<T>"), keeps a font built for the editor's zoom, turns raw
// texts (mostly parameter display texts) into what is shown and draws them.
//
// Also here: the attribute readers that every look reader of those controls uses (points,
// colours, the disabled alpha) and the small arithmetic they share.

#include "core/text/MString.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"
#include "graphics/text/MFont.h"

#include <cstdint>

class MDrawer;
class MXMLItem;

// The integer nearest to x, halves to the even neighbour; saturates outside int32.
int32_t MNearest(double x);
// An 8-bit alpha scaled by an 8-bit factor: ((a + 1) * f) >> 8.
constexpr uint8_t MScaleAlpha(int32_t alpha, int32_t factor)
{
    return uint8_t(((alpha + 1) * factor) >> 8);
}

// The disabled alpha: 30, else the parent's "disabledalpha", else the item's own.
int32_t ReadDisabledAlpha(const MXMLItem& item);
// "x,y", else "x;y"; an absent key gives the default, a present one never throws (fields
// that cannot be read are 0).
MPoint ReadPoint(const MXMLItem& item, const char* key, MPoint fallback);
// The same for a required key: a missing one throws the settings tree's required-attribute error.
MPoint ReadRequiredPoint(const MXMLItem& item, const char* key);
// The two integers joined by a comma.
MString WritePoint(MPoint point);
// The hexadecimal colour of the attribute, else the default.
MColor ReadColor(const MXMLItem& item, const char* key, MColor fallback);
// ASCII a..z to A..Z in place; other characters stay.
void MakeUpperCase(MString& text);
// Every occurrence of every character of the set becomes the replacement; returns how many.
int32_t ReplaceCharsWithText(MString& text, const MString& characters, const MString& replacement);

class MTextStyle
{
public:
    enum : uint8_t
    {
        LayoutLeft = 8,
        LayoutCenter = 9,
        LayoutRight = 10,
    };

    MTextStyle();
    MTextStyle(const MTextStyle&) = delete;
    MTextStyle& operator=(const MTextStyle&) = delete;

    // Assigns every key on every call: from the item, else the template, else the default.
    void ReadDescription(const MXMLItem& item);
    // Builds the face when there is none or the scale moved by 1e-10 or more; sets the
    // spacing, shift and line space on every call.
    void UpdateFont(double scaleX, double scaleY);
    // The shown form of a raw text (" # " joins, "^" breaks, case, breaks at the space
    // characters, units and decimals removal).
    MString PrepareText(MString text) const;

    // The colour while enabled, else its alpha scaled by the disabled alpha.
    MColor GetColor(bool enabled) const;
    // The control's area (0, 0, W - 1, H - 1) moved by the text offset at the scale.
    MRect GetTextRect(MSize size, double scaleX, double scaleY) const;
    // The common drawing of a control's text: font at the scale, colour, prepared text (when
    // prepare), shifted area, AlignedTextOut with AlphaBlend.
    void Draw(MDrawer& drawer, MSize size, const MString& raw, bool enabled, double scaleX, double scaleY,
              bool prepare = true);

    uint8_t spaceIsNewline = 0;
    uint8_t upperCase = 0;
    uint8_t removeUnits = 0;
    uint8_t removeDecimals = 0;
    MString spaceChars;
    MString faceName;
    double height = 20.0;
    double width = 0.0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    double spacing = 0.0;
    int32_t verticalShift = 0;
    int32_t verticalSpace = 0;
    MColor color = MColor::FromRGBA(0, 0, 0, 255);
    uint8_t layout = LayoutCenter;
    MPoint offset;
    uint8_t disabledAlpha = 30;
    MPointF cachedScale;
    MFont font;
};
