#pragma once

// The base class of every control and window of the GUI toolkit. A control lives in a tree:
// its parent owns it, it owns its children and layouts, and every control knows its window
// (the top-level control of its tree). The window system sees the MControlBase part; this
// class adds identity, the state flag bytes, the tree, properties, invalidation and painting,
// and the layout pass.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "graphics/raster/MRect.h"
#include "windowing/framework/MControlBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class MDrawer;
class MStyleBase;
class MLayout;
class MWindowPainter;
class MXMLItem;

class MControl : public MControlBase, public MEventTarget
{
public:
    // Flag bits as (byte << 8) | mask.
    enum Flag : uint16_t
    {
        Root = 0x0001,
        Enabled = 0x0002,
        MayBeShown = 0x0004,
        Visible = 0x0008,
        LayoutPending = 0x0010,
        LaidOut = 0x0020,
        LayoutBusy = 0x0040,
        Native = 0x0080,
        TabStop = 0x0102,
        Collapsable = 0x0120,
        CollapseResizesWindow = 0x0140,
        GrewWidth = 0x0180,
        GrewHeight = 0x0201,
        Managed = 0x0202,
        SaveRatioX = 0x0204,
        SaveRatioY = 0x0208,
        KeepOnDelete = 0x0210,
        StyleApplied = 0x0220,
        AutoMinWidth = 0x0240,
        AutoMinHeight = 0x0280,
        FixedSize = 0x0302,
        MinimalSizeValid = 0x0304,
        ExactWidth = 0x0310,
        ExactHeight = 0x0320,
        SizeFollowsMinimal = 0x0340,
        ChildrenExtendContent = 0x0380,
        LayoutsEnabled = 0x0401,
        ClientWithoutOffset = 0x0402,
        Overlay = 0x0404,
        WindowFrame = 0x0408,
        Plastic = 0x0410,
        PlasticAdapts = 0x0420,
        FollowsParentEnabled = 0x0440,
        SubElement = 0x0504,
        InputTransparent = 0x0508,
        ShowsHover = 0x0510,
        ShowsPressed = 0x0520,
        DarkBackground = 0x0540,
        DarkBackgroundSaved = 0x0580,
        TextShadow = 0x0602,
        OpenGLWindow = 0x0604,
        UseParentHelp = 0x0610,
        HelpRoot = 0x0680,
        LeftPressed = 0x0704,
        Clickable = 0x0720,
        AcceptsInputFlag = 0x0801,
        ChildrenEnabled = 0x0802,
        ExemptFromChildrenEnabled = 0x0804,
        Hovered = 0x0808,
        MoveToScreenCentre = 0x0A01,
        CloseOnDeactivation = 0x0A08,
        AcceptsDroppedFiles = 0x0A20,
        AutoSaveState = 0x0A40,
        ResizableX = 0x0908,
        ResizableY = 0x0910,
        ResizableRequest = 0x0920,
        SaveWindowPosition = 0x0B01,
        SaveWindowSize = 0x0B02,
        UpperCase = 0x0C01,         // captions may be drawn in upper case (the style's EnableUpperCase)
        CaptionUpperCase = 0x0C02,  // the window's caption text may be drawn in upper case
        InvertTemporarily = 0x0C04, // set by list-like controls while they paint a selected row
    };
    enum ControlTypeIndex : int32_t
    {
        TypeEmpty = 0,
        TypeWindow = 2,
        TypePanel = 3,
        TypeControl = 4,
    };
    enum : uint8_t
    {
        StateEnabled = 1,
        StateFocused = 2,
        StateHighlighted = 4,
        StatePressed = 8,
    };

    // parent: a control (the GUI root for a top-level window); never null.
    MControl(MControl* parent, const MString& id);
    ~MControl() override;

    static const MString& DefaultId();

    // Byte 0 is the window system's flag byte of MControlBase (root and native bits included).
    bool Is(Flag flag) const { return (FlagByte(flag >> 8) & (flag & 0xFF)) != 0; }
    void SetFlag(Flag flag, bool on);
    uint8_t FlagByte(int32_t index) const { return index == 0 ? flags : m_flags[index]; }

    // --- tree ---
    void ResetDefaults();
    void SetParent(MControl* newParent);
    bool IsWindow() const { return m_window == this; }
    MControl* GetWindowControl() const { return m_window; }
    MControl* GetParent() const { return m_parent; }
    const std::vector<MControl*>& GetChildren() const { return m_children; }
    const MString& GetId() const { return m_id; }
    void SetId(const MString& id) { m_id = id; }
    MString GetIdPath(int32_t maxLength) const;
    int8_t sortIndex = 0;
    void SortChildren();
    void BuildTabOrder();
    MControl* GetNextInTabOrder() const { return m_nextTab; }
    // Deletes the children from startIndex on (above 0 the keep-flag children stay); true when
    // the focused control was among them.
    bool DeleteChildren(int32_t startIndex);
    int32_t CountDescendants() const;
    void PropagateWindow();
    void PropagateAcceptFiles();
    bool IsVisibleInTree() const;
    bool IsEnabledInTree() const;
    // Called on every child before its parent's destruction begins.
    virtual void PrepareForDestroy() {}

    // --- events ---
    MBareEvent changeEvent;
    MBareEvent destroyEvent;

    // --- focus ---
    bool HasFocus() const;
    MControl* GetFocus() const { return m_window->m_focus; }
    virtual bool CanTakeFocus() const;
    // Gives the keyboard focus to the control (a control that cannot take it refuses).
    bool SetFocus();

    // --- properties ---
    void Enable(bool enabled);
    int32_t SetVisible(bool visible);
    // A plain collapsed value (a link or unset state are not used by the framework's callers).
    void SetCollapsed(bool value);
    bool IsCollapsed() const { return collapsed; }
    virtual void OnCollapsedChanged(bool value) { (void)value; }
    // Joins the collapse ring of another control: a change is passed on around the ring.
    void LinkCollapse(MControl* other);
    void SetCaption(const MString& text, int32_t captionType);
    const MString& GetCaption() const { return caption; }
    int32_t GetCaptionType() const { return m_captionType; }
    void SetCaptionType(int32_t type);
    void SetFont(int32_t index) { m_fontIndex = index; }
    int32_t GetFontIndex() const { return m_fontIndex; }
    void SetHelp(const MString& text);
    const MString& GetHelpText() const { return m_help; }
    // Writes the help text as "info" into the help node; nothing without one.
    virtual bool GetHelp(MXMLItem& node);
    virtual bool HasOwnHelp() const { return false; }
    virtual void ResetToDefault();
    void SetBuddy(MControl* buddy) { m_buddy = buddy; }
    MControl* GetBuddy() const { return m_buddy; }
    int32_t controlType = TypeControl;
    uint8_t captionFlags = 0x1F;
    uint32_t colorize = 0x00808080;
    int32_t layoutRatioX = 100;
    int32_t layoutRatioY = 100;

    // The style in force for this control at its window's display scale (null without one).
    MStyleBase* GetStyleInstance();

    // --- painting and invalidation ---
    MSize GetEffectiveSize() const { return GetCurrentSize(); }
    virtual uint8_t GetVisualState() const;
    // True when the content is to be painted on top of the look.
    virtual bool PaintLook(MDrawer& drawer);
    virtual void PaintContent(MDrawer& drawer) { (void)drawer; }
    void InvalidateRect(const MRect& rect);
    void Invalidate() override;
    void MarkDirty();
    bool AddDirtyRectLocked(const MRect& rect);
    void PerformPaintDispatch() override;
    void ComputePaintAreas(const MRect* area);
    void PaintTree();
    // The window's pending area in window coordinates with exclusive right and bottom edges.
    MRect GetPendingRect() const;
    void SetPainter(std::unique_ptr<MWindowPainter> painter);
    MWindowPainter* GetPainter() const;
    // Laid out by the layout pass: the control's position in its window and its visible part.
    MPoint windowPosition;
    MRect visibleRect;
    MRect clientRect;
    MRect dirtyArea;
    MRect paintRect;
    bool dirtyFlag = false;
    bool paintFlag = false;
    MPoint positionOffset;

    // --- layout (see the layout files) ---
    void RelayoutRequest();
    // The window's layout pass: measure bottom up, then arrange top down. Re-entry returns at
    // once; the in-progress flag is cleared on every path, also when a measure throws. When the
    // window's style instance changes during the pass (a display-scale change), the pass runs
    // again at the new scale.
    virtual void UpdateLayout();
    // Arranges the subtree again from the current sizes (nothing while the window is not laid
    // out).
    void InvalidateLayout();
    void Relayout() override;
    // A new display scale: sizes from descriptions change, so the window measures again.
    void OnDPIChanged(double oldScale, double newScale) override;
    // The measure half for the subtree: the minimal size from the layouts, the client control,
    // free children, the own content and the style.
    void UpdateMinimalSize() override;
    // Measures the subtree again with relayout requests held off; with grow the size becomes
    // at least the new minimal size.
    void RecomputeMinimalSize(bool grow);
    // Arranges this control: its layouts and client control, window position, visible part.
    virtual void UpdatePosition();
    virtual MSize GetContentSize() { return MSize{}; }
    // axis 0: the inner height for an inner width, 1: the inner width for an inner height.
    // Plastic controls implement it; the base throws.
    virtual int32_t ComputePlasticSize(int32_t axis, int32_t length);
    // The outer height a plastic control needs at an outer width, and the reverse.
    int32_t PlasticHeightFor(int32_t width);
    int32_t PlasticWidthFor(int32_t height);
    // Searches a well-proportioned shape for a plastic control; grows the pair to it.
    void AdaptPlasticSize(MSize& size);
    // A hook on the measured minimal size before it is clamped and stored.
    virtual void AdjustMinimalSize(MSize& size) { (void)size; }
    // Places the control in a cell of its parent (inclusive, parent coordinates) by its aspect
    // mode, layout ratios, placement and effective border.
    void SetLayoutRect(const MRect& rect);
    // A new size; a laid-out window lays out again, a managed child re-arranges its parent.
    void SetSize(int32_t width, int32_t height);
    // Fixes the size and the minimal size (no autodetection, not resizable).
    void SetFixedSize(int32_t width, int32_t height);
    // Bit 0: resizable horizontally, bit 1: vertically (the client control, then the layouts).
    virtual uint8_t GetResizable();
    // The effective border: the layout border (the style adds its default for the type).
    virtual void UpdateBorders();
    void AddLayout(std::unique_ptr<MLayout> layout);
    void DeleteLayouts();
    const std::vector<std::unique_ptr<MLayout>>& GetLayouts() const { return m_layouts; }
    MLayout* GetParentLayout() const { return m_parentLayout; }
    void SetParentLayout(MLayout* layout) { m_parentLayout = layout; }
    void SetClientControl(MControl* child);
    MControl* GetClientControl() const { return m_clientControl; }
    // Where a window is kept at its first layout: the work area of its monitor (null: none).
    virtual MRect GetWorkArea();
    // The work area in style units (divided by the display scale, rounded).
    MSize GetWorkAreaSize();
    // The style's scaling of description sizes and its metrics (the built-in defaults of the
    // layout spacings without a style).
    int32_t ScaleX(int32_t n);
    int32_t ScaleY(int32_t n);
    int32_t GetStyleMetric(int32_t index);
    // The window position from the position, the parent's window position and client area.
    void UpdateWindowPosition();
    int32_t layoutSpace = 0; // "space": gap after the child in its run
    int16_t hspan = 1;       // grid columns and rows covered
    int16_t vspan = 1;
    MSize effectiveBorder;
    MRect contentRect;
    MRect fullClientRect;
    // Times the window's pass ran (a scale change during a pass makes it run again).
    int32_t layoutPasses = 0;

    // --- descriptions and the structure dump ---
    // Applies the description node's keys, then creates the element children it names.
    virtual void ReadDescription(MXMLItem& node);
    // Fills the item with the control's attributes, one "layout" item per layout and one
    // "control" item per child.
    void WriteControlStructure(MXMLItem& item);
    // Writes "ControlStructure_<id>.xml" into the user's temporary folder with the window
    // manager in screenshot mode; returns its path. Failures throw (the caller reports them).
    MString SaveControlStructure();
    int32_t layoutBorderX = 0;
    int32_t layoutBorderY = 0;
    // Bit 0 left, bit 1 right, bit 2 top, bit 3 bottom; no bit on an axis: centred.
    int32_t layoutPlacement = 1;
    MSize minimalClientSize;

    // --- GUI root ---
    // The root the GUI module makes: the parent argument of top-level windows.
    static std::unique_ptr<MControl> CreateRoot(MWindowsModule* module);

protected:
    struct RootTag
    {};
    MControl(RootTag, MWindowsModule* module);

private:
    bool InSubtree(const MControl* other) const;
    void MoveFocusAway();
    void ResetInteractionState();
    void RemoveChild(MControl* child);
    void NotifyHidden();
    void ArrangeChildren();
    void ResetSizes();
    bool LayOutOnce(bool last);

    uint8_t m_flags[13] = {};
    MString m_id;
    MControl* m_window = nullptr;
    MControl* m_parent = nullptr;
    std::vector<MControl*> m_children;
    MControl* m_nextTab = nullptr;
    MControl* m_prevTab = nullptr;
    MControl* m_focus = nullptr;
    MControl* m_focusPath = nullptr;
    MControl* m_hover = nullptr;
    MControl* m_capturePath = nullptr;
    MControl* m_buddy = nullptr;
    MControl* m_collapseRing = nullptr;
    MControl* m_clientControl = nullptr;
    std::unique_ptr<MWindowPainter> m_painter;
    std::vector<std::unique_ptr<MLayout>> m_layouts;
    MLayout* m_parentLayout = nullptr;
    MString m_help;
    int32_t m_captionType = 0;
    int32_t m_fontIndex = 0;
    bool m_isRoot = false;
};
