#pragma once

// The base style: owns the style definition (a resource library: a settings tree and named
// images), the user's colour choices, the eight fonts, the colour table, the 50 metrics, the
// message bitmaps and the cursor images, and answers the geometry questions of controls from
// two operations the textured style supplies (GetCaptionHeight, GetTypeBorders).
//
// Life: construct, set the source (the GUI module), LoadStyle (the user's settings go into
// the definition), ReadElements (everything that depends on the definition and the scale;
// again after every settings or scale change), then the getters on the GUI thread. Fonts,
// icons and bitmaps are returned as pointers into the style, valid until the next
// ReadElements. Without a definition every reader throws "Style resources have not been
// loaded.".

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MCursorImage.h"

#include <cstdint>
#include <functional>
#include <memory>

class MResourceLibrary;
class MStream;
class MStringArray;
struct MFontRequest;

class MStyle : public MStyleBase
{
public:
    enum Metric : int32_t
    {
        XSpaceInMContent,
        YSpaceInMContent,
        XBorderInMContent,
        YBorderInMContent,
        DefLayoutSpace,
        DefGridLayoutSpace,
        ScrollerLayoutSpace,
        LabelSpace,
        DefaultListBoxItemHeight,
        ListBoxItemCheckBoxSize,
        DefaultTreeItemHeight,
        TreeItemCheckBoxSize,
        TabSetLeftSize,
        TabSetRightSize,
        TabSetOverlapSize,
        MenuBarLeftSize,
        MenuBarRightSize,
        MenuBarOverlapSize,
        MaxStdIconSizeX,
        MaxStdIconSizeY,
        MaxStdBitmapSizeX,
        MaxStdBitmapSizeY,
        HSplitterSize,
        VSplitterSize,
        WindowBorderSizeX,
        WindowBorderSizeY,
        NoColor2ForTextAndShapes,
        AutoColorInvertLimit,
        AutoColorInvertPhysical,
        BarMeterLineSize,
        BarMeterAlpha,
        BarMeterBackgroundAlpha,
        BarMeterColorize,
        BarMeterMinLightness,
        SelectorGradient,
        SelectorAlpha,
        ValueButtonAlpha,
        ValueButtonColorize,
        GraphGridAlpha,
        GraphGridSmallAlpha,
        GraphUnitsAlpha,
        PointGraphAlpha,
        PointGraphAxisAlpha,
        UnitAlphaValueButton,
        UnitAlphaSwitcher,
        UnitAlphaTracker,
        UnitAlphaProgressBar,
        UnitColorizeValueButton,
        UnitColorizeSwitcher,
        UnitColorizeTracker,
        kMetricCount
    };
    static constexpr int32_t kFontCount = 8, kIconCount = 138, kStdImageCount = 16, kTypeCount = 25;
    enum StateAlpha : int32_t
    {
        DisabledAlpha,
        FocusedAlpha,
        HighlightedAlpha,
        ClickedAlpha
    };
    // A cursor image: the bitmap (empty until loaded), its hot spot in the bitmap's pixels and
    // the alpha below which the window system makes a pixel transparent.
    using StdImage = MCursorImage;
    // The colour-scheme presets of a style: given the style name and a preset number, the
    // preset item's attributes (style settings keys) merged into `into`; throws MException
    // "Preset hasn't been found." when there is no such preset. The preset store lives in a
    // higher layer, which installs it; without one every scheme counts as missing.
    using SchemeProvider = std::function<void(const MString& styleName, int32_t index, MXMLItem& into)>;
    static SchemeProvider schemeProvider;
    // The largest size factor taken from settings (display scales included).
    static constexpr double kMaxResize = 10.0;
    // The style name used when the settings name none.
    static const char* const kDefaultStyleName;

    MStyle();
    ~MStyle() override;

    // --- the definition ---
    // Throws "Style resources have not been loaded." without one.
    MResourceLibrary& GetDefinition() const;
    bool HasDefinition() const { return m_definition != nullptr; }
    // Replaces the definition by one read from the stream; a stream that holds none leaves
    // the style without definition and passes the exception on.
    void LoadDefinition(MStream& stream);
    // Takes the library (owned from now on).
    void SetDefinition(MResourceLibrary* definition);
    void SaveDefinition(MStream& stream);
    // The resource "mstyle" of the global resource library, else the built-in definition;
    // when both fail, LoadStyle with empty settings.
    void LoadDefaultDefinition();
    // styleFolder when set, else "MStyles" in the all-users data folder (made when missing).
    MString GetStyleFolder() const;
    // The "mstyle" files of the style folder, sorted ignoring case, without folder and
    // extension.
    void GetStyleNames(MStringArray& names) const;
    MString styleFolder;

    // --- user settings (colour scheme) ---
    void LoadStyle(const MXMLItem& settings) override;
    void StoreSettings(MXMLItem& settings) const override;
    bool MatchesSettings(const MXMLItem& settings) const override;
    MStyleBase* Clone() const override;
    void ApplyColorScheme(MXMLItem& settings) const;
    static void ReadMainColors(const MXMLItem& item, MColor colours[5]);
    // Inverts the brightness of a colour (largest channel m becomes 255 - m, hue and
    // saturation kept; black becomes white); alpha unchanged.
    static MColor InvertBrightness(MColor colour);

    // --- reading the definition ---
    void ReadElements(MWindowsModule* source) override;
    // The named image of the definition (TGA, else JPEG); a 1 by 1 transparent bitmap when
    // there is no such resource. Resampled to the style scale when asked and the scale lies
    // outside 0.9999999999 .. 1.5.
    void LoadBitmap(MBitmap& bitmap, const MString& name, bool scaleToStyle);
    void LoadMask(MAlphaMask& mask, const MString& name, bool scaleToStyle);

    // --- what controls ask ---
    MAlphaMask* GetIcon(int32_t index) override;
    MBitmap* GetBitmap(int32_t index) override { return &m_bitmaps[index]; }
    MFont* GetFont(int32_t index, MControlBase* control) override;
    StdImage& GetStdImage(int32_t index);
    MColor GetColor(int32_t index, MControlBase* control, uint8_t state) override;
    MColor GetMainColor() const override;
    MColor GetContrastColor(MColor colour, MControlBase* control, uint8_t state) override;
    int32_t GetMetric(int32_t index) const override { return m_metrics[index]; }
    uint8_t GetTextShadowAlpha(MControlBase* control) const override;
    int32_t ScaleX(int32_t n) const override;
    int32_t ScaleY(int32_t n) const override { return ScaleX(n); }
    int32_t OuterSize(MControlBase* control, bool vertical, int32_t size) override;
    int32_t InnerSize(MControlBase* control, bool vertical, int32_t size) override;
    void GetContentRect(MControlBase* control, MRect& outer, MRect& inner) override;
    bool IsOnCaption(MControlBase* control, MPoint point) override;
    MSize GetOverhang(MControlBase* control) override;
    MSize GetCaptionSize(MControlBase* control) override;
    MSize GetOuterSize(MControlBase* control, MSize size, int32_t kind) override;
    void ApplyCaptionHeight(MControlBase* control, MRect& rect);
    void ClearMinimalSize(MControlBase* control);
    // Both the control's dark-background and temporary-invert flags, exclusive-or-ed.
    virtual bool IsInvertedLook(MControlBase* control, uint8_t state);
    virtual int32_t GetCaptionHeight(int32_t type, int32_t captionType, bool windowFrame) const;
    // kind 0: the outer border of a control type, 1: the border around its content.
    virtual MSize GetTypeBorders(int32_t type, int32_t kind) const;
    // Colours of value controls, selectors and bar meters. The two settings are the control's
    // colourise amount and alpha (-1: the style's metric).
    MColor GetValueControlColor(MControlBase* control, uint8_t state, int16_t amount, int16_t alpha);
    MColor GetSelectorColor(MControlBase* control, uint8_t state, int16_t amount, int16_t alpha);
    MColor GetBarMeterColor(MControlBase* control, uint8_t state);
    // The product of the state alphas that apply to a visual state.
    float StateAlphaFactor(uint8_t state) const;

    // Sets a font to the family the request names, falling back to "Roboto", then "DejaVu
    // Sans", then the first installed font; throws "No fonts are available on the system."
    // only when no font is installed at all.
    static void SetFontWithFallback(MFont& font, const MFontRequest& request);

    // --- state (read by the looks and the painters) ---
    MColor colors[10];
    MColor mainColors[5];
    MColor mainColorsAsSet[5];
    float stateAlphas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool invertColors = false;
    bool enableUpperCase = false;
    double resize = 1.0;
    // The window system's display scale the instance was made for; scale = resize * this.
    double displayScale = 1.0;
    int32_t colorScheme = -1;
    MSize iconSize;
    bool largeIconSet = false;
    uint8_t textShadowAlphas[kTypeCount] = {};

protected:
    // Copies what a scaled or cloned instance shares: the definition (a copy of the tree and
    // resources) and the settings.
    void CopyDefinitionFrom(const MStyle& other);
    void ReadFonts();
    void ReadColorTable();
    bool m_definitionGiven = false;

private:
    void ReadFont(int32_t index, MXMLItem& fonts);
    MResourceLibrary* m_definition = nullptr;
    MFont m_fonts[kFontCount];
    MAlphaMask m_icons[kIconCount];
    MBitmap m_bitmaps[5];
    StdImage m_stdImages[kStdImageCount];
    int32_t m_metrics[kMetricCount] = {};
};
