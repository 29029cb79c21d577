#pragma once

// The look of the image knob, the workhorse of the skinned editor: the knob frames of a
// vertical image strip chosen by the value (optionally cross-faded), meters that reveal one
// image through a filler clip, an arc image swept from the value's centre, a rotated image, a
// highlight segment and a units text inside. The knob control (and the switch and text button
// deriving from it) owns one and hands it the value, the state and the zoom when it paints.
//
// Frame geometry is in pixels of the strip's largest variant; painting picks the variant for
// the visible width and recomputes square frames per variant. Broken looks (no width, a
// frame height of 0, fewer than two frames with blending) never divide by zero or read
// outside a strip.

#include "core/containers/MArray.h"
#include "gui/styles/image/MImageLook.h"
#include "gui/styles/image/MTextStyle.h"

#include <cstdint>

class MDrawer;
class MXMLItem;

class MImageKnobLook
{
public:
    // What the control tells the painter.
    struct State
    {
        MSize size;        // visible size
        double value = 0;  // normalised, quantised to the value's steps
        double centre = 0; // the value's normalised centre
        bool enabled = true;
        bool visible = true;
        bool dragging = false; // this knob or the one it follows is being dragged
        MString unitsText;
        double scaleX = 1.0, scaleY = 1.0;
    };

    MImageKnobLook() = default;
    MImageKnobLook(const MImageKnobLook&) = delete;
    MImageKnobLook& operator=(const MImageKnobLook&) = delete;

    // Reads the look; size gets the control's width and height as they are decided (what was
    // read before an error stays). Sets horizontalDrag from "verticaldragging". Throws
    // MException "Incorrect image size {1} not vertically divisible by ImageHeight {0}." and
    // "Height not available.".
    void Read(MXMLItem& item, MImageSource source, MSize& size, bool& horizontalDrag);
    // True (paint the content instead) only when there is nothing to paint at all.
    bool Paint(MDrawer& drawer, const State& state);
    bool HasAnyImage() const;

    // The filler clip of a value; false when the filler leaves nothing visible.
    bool FillerArea(double value, MSize size, double scaleX, double scaleY, MRect& area) const;
    // True when the value shows only through the filler (one strip frame, no arc, rotated
    // image, highlight or units): two values look the same where their fillers agree.
    bool ShowsValueOnlyByFiller() const;
    // The pixels that differ between two filler areas (either may be empty): the strip between
    // the moved edges when the areas share the others, else both areas.
    static MRect FillerChange(const MRect& before, const MRect& after);
    // The strip frame a value shows without blending (frame count of the variant).
    static int32_t FrameIndex(double value, int32_t frameCount);
    // The arc's start and end angles in radians for a value and its centre.
    void ArcAngles(double value, double centre, int32_t width, double& start, double& end) const;

    MTextStyle text;
    MImageSet strip, stripDisabled;
    MImageSet arc, arcDisabled;
    MImageSet rotated, rotatedDisabled;
    MImageSet highlight, highlightDisabled;
    uint8_t bitmapAlpha = 255;
    double baseAngle = 0;
    int32_t frameHeight = 0;
    int32_t frameCount = 2;
    uint8_t squareFrames = 1;
    uint8_t countFromVariant = 0;
    uint8_t blend = 0;
    uint8_t fillerInverted = 0;
    uint8_t alwaysShowArc = 0;
    MArray<int32_t> fillerX, fillerY;
    MPoint corner;
    uint8_t unitsInside = 0;
    uint8_t unitsOnlyWhileDragging = 0;
    uint8_t unitsDepth = 255;
    MColor unitsColor = MColor::FromRGBA(255, 255, 255, 255);
    MColor unitsBackground = MColor::FromRGBA(255, 255, 255, 255);
    MPoint unitsBorder;

private:
    void PaintStrip(MDrawer& drawer, const State& state, const MImageLook::Choice& choice);
    void PaintHighlight(MDrawer& drawer, const State& state, const MImageLook::Choice& choice);
    void PaintUnits(MDrawer& drawer, const State& state);
};
