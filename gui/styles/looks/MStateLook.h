#pragma once

// The building block of every control look of the textured style: a state look holds the
// look of one control kind in seven visual states (normal, focused, hl, focusedhl, clicked,
// clickedhl, disabled). Each state (MStateImage) is a list of images (MLookImage: nine-slice
// bitmaps or frame strips bound to a value) and a shape (outline, fill, gradient) drawn over
// them. Keys written on a look node are the defaults of its states, a state's keys the
// defaults of its images; colourise keys tint images and shape colours towards the scheme's
// main colours when read and towards a control's colourise colour when painted.

#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"
#include "core/text/MString.h"

#include <cstdint>
#include <memory>
#include <vector>

class MControl;
class MDrawer;
class MStyle;
class MXMLItem;

struct MColorizeKeys
{
    uint8_t changeColorToMain[5] = {};
    uint8_t changeRectColorToMain[5] = {};
    int32_t changeColorByColorize = 0;
    int32_t changeRectColorByColorize = 0;
    uint8_t loadSaturation = 0;  // tinting towards the main colours
    uint8_t paintSaturation = 0; // tinting by the control colour
    uint8_t brightness = 0;
    int32_t algorithm = 0;

    static const char* const kAlgorithmNames[3];
    // Reads the keys, each name prefixed (empty for images and states), with defaults.
    static void Read(MColorizeKeys& keys, const MXMLItem& item, const MString& prefix, const MColorizeKeys& defaults);
    // Tints a colour towards main colours 0..4 in turn (outline: the rect strengths).
    static void ColorizeToMainColors(const MColorizeKeys& keys, MColor& colour, const MStyle& style, bool outline);
    // Tints a bitmap towards main colours 0..4 in turn; true when any step ran.
    static bool ColorizeBitmapToMainColors(const MColorizeKeys& keys, MBitmap& bitmap, const MStyle& style);
    // One tint by a colour whose alpha is the strength, with a saturation flag of choice.
    static void Tint(MColor& colour, MColor tint, bool saturation, const MColorizeKeys& keys);
};

// Layout modes of MDrawer::PaintBitmapLayout: 0 Stretch, 1 HPattern, 2 VPattern, 3 Pattern,
// 4 Disabled.
struct MLayoutKeys
{
    int32_t minw = 0, minh = 0, hcorner = 0, vcorner = 0;
    int32_t oversampling = 1;
    uint8_t hfill = 0, vfill = 0, fill = 0;
};

struct MShapeLook
{
    int32_t width = 0, height = 0;
    uint8_t minimalSizeByCorners = 0;
    int32_t cornerSize = 0;
    int32_t lineWidth = 1;
    int32_t op = 1;
    uint8_t alpha = 255;
    MColor color, rectangleColor;
    int32_t rectangleBorderX = 0, rectangleBorderY = 0, rectangleOfsX = 0, rectangleOfsY = 0;
    int32_t gradient = 16;
    int32_t gradientType = 2;
    int32_t cornerType = 1;
    int32_t inversion = 3;

    static const char* const kInversionNames[4];
    // Reads the shape keys with defaults; colours are inverted when the scheme is.
    static void Read(MShapeLook& shape, const MXMLItem& item, const MShapeLook& defaults, const MStyle& style);
};

class MLookImage
{
public:
    MColorizeKeys colorize;
    MLayoutKeys layout;
    MBitmap bitmap;
    // Copies tinted by control colours, most recently used first.
    struct Copy
    {
        uint32_t key;
        std::unique_ptr<MBitmap> bitmap;
    };
    std::vector<Copy> copies;
    static constexpr size_t kMaxCopies = 32;
    // Nine-slice renderings at target sizes (stretching costs far more than a blit; controls of
    // one kind mostly share a few sizes), most recently used first.
    struct Sliced
    {
        MSize size;
        uint64_t key; // 0 for the image itself, else 1 << 32 | the control colour of its copy
        std::unique_ptr<MBitmap> bitmap;
    };
    std::vector<Sliced> sliced;
    static constexpr size_t kMaxSliced = 8;

    // Reads one "image" sub-item with the owning state as defaults: bitmap by "id", frame
    // decoding, inversion, contrast, brightness, saturation and the scheme tint.
    static void Read(MLookImage& image, const MXMLItem& item, MStyle& style, const struct MStateImage& defaults);
    // The bitmap tinted by a control colour (cached).
    const MBitmap& GetColorized(MColor control, const MColorizeKeys& keys);
    // The source (this image's bitmap, key 0, or its copy for a control colour) nine-sliced to
    // a size (cached).
    const MBitmap& GetSliced(const MBitmap& source, uint64_t key, MSize size);
};

struct MStateImage
{
    MColorizeKeys colorize;
    MLayoutKeys layout;
    MShapeLook shape;
    int32_t defined = 0;
    std::vector<std::unique_ptr<MLookImage>> images;
    MSize firstImageSize;
    // Value binding of knob and value looks.
    const double* value = nullptr;
    const double* secondValue = nullptr;
    uint8_t arc = 0;
    uint8_t rotation = 0;
    double baseAngle = 0.0;

    MStateImage() = default;
    MStateImage(const MStateImage& other) { CopyFrom(other); }
    MStateImage& operator=(const MStateImage& other)
    {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const MStateImage& other);

    // Returns the oversampling of the last resized image (1 when none was resized).
    static int32_t Read(MStateImage& state, const MXMLItem& item, MStyle& style, const MStateImage& defaults,
                        int32_t scaleMode);
    static void Finish(MStateImage& state, MStyle& style);
    // Paints the state into rect (inclusive) with the state alpha; valueMode off draws the
    // image fitted, on nine-sliced or as a value frame.
    void Paint(MControl* control, MDrawer& drawer, MRect rect, uint8_t alpha, bool valueMode);
    // Fill and outline colours as shown at a control (tinted by its colourise colour).
    void ColorizeShapeColors(MControl* control, MColor& fill, MColor& outline) const;
    // Size of the normal image: the first image's width, and its height (or the width again
    // when bound to a value), both divided by its oversampling.
    MSize GetImageSize() const;
    // The shape's size (width and height; width twice when bound to a value).
    MSize GetShapeSize() const;
    // Resamples oversampled images to their plain size (knob looks with several images).
    void ReduceOversampledImages();
    void Clear();
};

class MStateLook
{
public:
    enum State : int32_t
    {
        Normal,
        Focused,
        HL,
        FocusedHL,
        Clicked,
        ClickedHL,
        Disabled,
        kStateCount
    };
    MStateImage states[kStateCount];
    uint8_t alphas[kStateCount] = {};
    int32_t borderX = 0, borderY = 0;
    int32_t contentOffsetX = 0, contentOffsetY = 0;
    int32_t defLayoutBorderX = 0, defLayoutBorderY = 0;
    uint8_t invertClicked = 0;

    // scaleMode 0: resize oversampled images only, 1: resize every image to the display
    // scale, -1: never resize images (shape metrics are still scaled).
    static void Read(MStateLook& look, MXMLItem& node, MStyle& style, int32_t scaleMode);
    void Reset();
    // The state image and alpha for a visual state.
    MStateImage& Choose(uint8_t state, uint8_t& alpha);
    void Paint(MControl* control, MDrawer& drawer, MRect rect, uint8_t state, bool valueMode);
    // A quarter turn clockwise (vertical looks from horizontal ones).
    void Rotate();
    void CopyFrom(const MStateLook& other);
    // Size of the normal image (see MStateImage::GetImageSize).
    MSize GetNormalSize() const { return states[Normal].GetImageSize(); }
    // The oversampling of the first normal image, 1 without one.
    int32_t GetNormalOversampling() const;
};
