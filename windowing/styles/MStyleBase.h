#pragma once

// The base of every style: what the window manager's registry and the window system need of
// one. Styles are large (fonts, images, looks of every control kind); GUI modules with equal
// style settings share one instance, counted in refCount (changed only under the window
// manager's instance lock, with atomic steps), and an instance is copied before one holder
// changes it (MWindows::MakeStyleUnique).
//
// The base keeps its settings item as the style's "base settings": "Style" (the style's name),
// "Resize" (the size factor) and whatever the style set adds; two instances serve the same
// request when these are equal. The textured style of the styles layer derives from it and
// installs itself as the factory (MSetStyleFactory).
//
// Below the registry part sit the questions every control asks of its style (fonts, colours
// by visual state, metrics, borders, content rectangles, look painting). The controls are
// those of the GUI layer; they pass themselves as MControlBase. The answers here are those of
// a style without a definition: nothing added, nothing painted.

#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstdint>

class MAlphaMask;
class MBitmap;
class MControlBase;
class MDrawer;
class MFont;
class MWindowsModule;

class MStyleBase
{
public:
    MStyleBase();
    virtual ~MStyleBase();
    MStyleBase(const MStyleBase&) = delete;
    MStyleBase& operator=(const MStyleBase&) = delete;

    // Takes the settings (name, size factor and the rest) and makes the style from them.
    virtual void LoadStyle(const MXMLItem& settings);
    // Writes "Style" and the base settings.
    virtual void StoreSettings(MXMLItem& settings) const;
    // The same style name and the same base settings.
    virtual bool MatchesSettings(const MXMLItem& settings) const;
    // A new, empty instance of the same style class; the base cannot make one.
    virtual MStyleBase* Clone() const;
    // Reads the style's elements for a GUI module (images, looks).
    virtual void ReadElements(MWindowsModule* module);
    // The instance for a window's display scale; the base serves every scale itself.
    virtual MStyleBase* GetScaledInstance(MControlBase* window) { (void)window; return this; }
    // The veil over an inactive window that takes keys; alpha 0 (the base): no veil.
    virtual MColor GetShadeColor() const { return MColor{}; }

    // The size multiplied by the style scale and rounded, unchanged when the scale is within
    // 0.01 of 1.
    int32_t Scale(int32_t size) const;
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }

    // --- what controls ask (state: the visual state bits 1 enabled, 2 focused, 4 highlighted,
    // 8 pressed) ---
    virtual MAlphaMask* GetIcon(int32_t index) { (void)index; return nullptr; }
    virtual MBitmap* GetBitmap(int32_t index) { (void)index; return nullptr; }
    // Fonts 0..7: normal, bold, italic, small, large1..large4.
    virtual MFont* GetFont(int32_t index, MControlBase* control) { (void)index; (void)control; return nullptr; }
    // Colours 0..4: text, shape, red, green, blue.
    virtual MColor GetColor(int32_t index, MControlBase* control, uint8_t state);
    virtual MColor GetMainColor() const { return MColor{}; }
    virtual MColor GetContrastColor(MColor colour, MControlBase* control, uint8_t state);
    virtual int32_t GetMetric(int32_t index) const { (void)index; return 0; }
    virtual uint8_t GetTextShadowAlpha(MControlBase* control) const { (void)control; return 255; }
    virtual int32_t ScaleX(int32_t n) const { return n; }
    virtual int32_t ScaleY(int32_t n) const { return n; }
    // Size plus (OuterSize) or minus (InnerSize) both borders of one axis.
    virtual int32_t OuterSize(MControlBase* control, bool vertical, int32_t size) { (void)control; (void)vertical; return size; }
    virtual int32_t InnerSize(MControlBase* control, bool vertical, int32_t size) { (void)control; (void)vertical; return size; }
    // The control's content rectangles in its own coordinates: inside the outer borders and
    // below the caption (outer), inside the content borders (inner).
    virtual void GetContentRect(MControlBase* control, MRect& outer, MRect& inner);
    virtual bool IsOnCaption(MControlBase* control, MPoint point) { (void)control; (void)point; return false; }
    virtual MSize GetOverhang(MControlBase* control) { (void)control; return MSize{}; }
    virtual MSize GetCaptionSize(MControlBase* control) { (void)control; return MSize{}; }
    // A content size with borders and caption added.
    virtual MSize GetOuterSize(MControlBase* control, MSize size, int32_t kind) { (void)control; (void)kind; return size; }
    // Called by the measure pass before a control is measured (caption panels are made here).
    virtual int32_t UpdateControlMetrics(MControlBase* control) { (void)control; return 1; }
    // Just before the control is painted: sets whether its content is drawn inverted (its
    // dark-background flag); the base leaves it.
    virtual void PreparePaint(MControlBase* control, uint8_t state)
    {
        (void)control;
        (void)state;
    }
    // The layout border every control of the type keeps around itself at least.
    virtual MSize GetDefaultLayoutBorder(int32_t type) const
    {
        (void)type;
        return MSize{};
    }
    // Paints the control's look; true when the content is to be painted over it.
    virtual bool PaintControl(MControlBase* control, MDrawer& drawer) { (void)control; (void)drawer; return true; }
    // Forgets what the style attached to the control (caption panel and buttons).
    virtual void DetachFromControl(MControlBase* control) { (void)control; }

    std::atomic<int32_t> refCount{0};
    MWindowsModule* module = nullptr;

protected:
    MXMLItem m_settings{MString("StyleConfiguration")};
    double m_scale = 1.0;
};

// The style every start-up makes unless the styles layer installed its own (the framework's
// plain style: base settings only, cloned as itself).
class MBasicStyle : public MStyleBase
{
public:
    MStyleBase* Clone() const override { return new MBasicStyle(); }
};

using MStyleFactory = MStyleBase* (*)();
// The class the window manager makes new style instances of; null restores MBasicStyle.
// Returns the previous factory.
MStyleFactory MSetStyleFactory(MStyleFactory factory);
MStyleBase* MNewStyle();
