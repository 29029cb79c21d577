#pragma once

// The composite looks of the textured style, each a set of state looks plus keys of its own:
// frame looks (a body and three caption looks) for windows, panels, controls, displays,
// editors, edit fields and menus; knob looks for knobs and rotators; selector looks for
// trackers and progress bars; button, check, scroll bar and list looks.

#include "gui/styles/looks/MStateLook.h"

class MCaptionLook
{
public:
    MStateLook look;
    uint8_t captionTextColorBW = 1;
    int32_t captionFont = 0;
    int32_t captionHeight = 0;
    int32_t topBorder = 0;
    int32_t captionImageHeight = 0;
    int32_t contentTopBorder = 0, contentBottomBorder = 0, contentLeftBorder = 0, contentRightBorder = 0;
    int32_t captionTextOffset = 0;
    uint8_t backgroundUnderCaption = 0;
    uint8_t paintHighCaption = 1;
    uint8_t centerText = 1;

    // oversampling: that of the body's first normal image.
    static void Read(MCaptionLook& look, MXMLItem& node, MStyle& style, int32_t oversampling);
};

class MFrameLook
{
public:
    MStateLook body;
    MCaptionLook captions[3]; // small, normal, large

    void Reset();
    static void Read(MFrameLook& look, MXMLItem& node, MStyle& style);
    void Paint(MControl* control, MDrawer& drawer, MStyle& style, MRect rect, uint8_t state);
    // Caption types 1..3; null otherwise.
    MCaptionLook* GetCaption(int32_t captionType)
    {
        return captionType >= 1 && captionType <= 3 ? &captions[captionType - 1] : nullptr;
    }
};

class MKnobLook
{
public:
    int32_t enabled = 0;
    MStateLook image, imageCenter, selector, imageArc, imageBackground, valueButton;
    uint8_t hasCenterImage = 0, hasArc = 0, hasBackground = 0, enableValueButton = 0, enablePointer = 0,
            enableMultiImage = 0, centerText = 1, upperCaseName = 1;
    double baseAngle = 0.785398163397448309616;
    double selectorRatio = 0.5;
    int32_t valueButtonOffsetX = 0, valueButtonOffsetY = 0;
    int32_t fontLabel = 1, fontUnits = 0;
    MColorizeKeys label, units;
    int32_t valueAlpha = 255, valueLightness = 0;
    // The normal image's frame size in style units, taken before the images are resampled to
    // the display scale (the painter and the metrics scale it themselves).
    MSize frameSize;
    // Written by the painter before every paint; the bindings of the image looks point here.
    double value = 0.0, arcOrigin = 0.0;

    void Reset();
    static void Read(MKnobLook& look, MXMLItem& node, MStyle& style, bool rotator);
};

class MSelectorLook
{
public:
    uint8_t vertical = 0;
    MStateLook image, selector, valueButton, pointer;
    int32_t selectorOverlay = 0, borderSize = 0, valueBorderSize = 0;
    int32_t resizePointerX = 1, resizePointerY = 1;
    uint8_t enableValueButton = 0, enablePointer = 0;

    struct Layout
    {
        MRect track;
        MRect valueButton{0, 0, -1, -1};
        int32_t p = 0, q = 0; // pixel positions of value 0 and value 1 along the axis
        MSize pointer;
    };
    static constexpr double kNone = 1.7e308;

    void Reset();
    static void Read(MSelectorLook& look, MXMLItem& node, MStyle& style);
    // textWidth: the width the control's value text needs; a horizontal value button grows to
    // it (its look's width is the least), as far as the track keeps most of the control.
    Layout DoLayout(const MStyle& style, MRect rect, bool showsValueButton, int32_t textWidth = 0) const;
    // True when the caller still has to paint the control's content.
    bool Paint(MControl* control, MDrawer& drawer, const MStyle& style, double value, double second,
               MRect rect, uint8_t state, bool showsValueButton, int32_t textWidth = 0);
};

class MButtonLook
{
public:
    MStateLook image;
    int32_t contentMoveX = 0, contentMoveY = 0;
    void Reset() { image.Reset(); }
    static void Read(MButtonLook& look, MXMLItem& node, MStyle& style);
};

class MCheckLook
{
public:
    MStateLook image, on, off, grayed;
    int32_t contentSpace = 2;
    void Reset();
    static void Read(MCheckLook& look, MXMLItem& node, MStyle& style);
};

class MScrollBarLook
{
public:
    MStateLook image, locator, imageDark, locatorDark;
    MSize arrowSize;
    MSize minLocatorSize;
    int32_t barThickness = 12;
    void Reset();
    static void Read(MScrollBarLook& look, MXMLItem& node, MStyle& style);
};

class MListLook
{
public:
    MStateLook image, item, selectedItem;
    void Reset();
    static void Read(MListLook& look, MXMLItem& node, MStyle& style);
};

// Font keywords of "captionfont", "fontlabel" and "fontunits".
int32_t MReadFontKeyword(const MXMLItem& item, const char* name, int32_t fallback);
