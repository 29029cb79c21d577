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
#include "windowing/framework/MInputEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct MCursorImage;
class MBitmap;
class MCaptionButton;
class MCaptionRef;
class MKnob;
class MTypedValue;
class MDrawer;
class MGUIServices;
class MStyleBase;
class MLayout;
struct MManualContext;
class MStringArray;
class MWindowPainter;
class MXMLItem;

// The payload of the raw input event: a copy of the record.
struct MInputEventPayload : MEventPayload
{
    MInputEvent event;
};

class MControl;

// Tells whether a control still exists: an answer that arrives later (a question, a menu, a
// dialog) checks the control that asked before it acts. Copies share the one token.
class MControlWatch
{
public:
    MControlWatch() = default;
    explicit MControlWatch(std::shared_ptr<MControl*> token) : m_token(std::move(token)) {}
    MControl* Get() const { return m_token ? *m_token : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::shared_ptr<MControl*> m_token;
};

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
        ShownAsWindow = 0x0104,
        ActiveWindow = 0x0108,
        CloseOnEscape = 0x0110,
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
        CaptionBarPart = 0x0440,
        SubElement = 0x0504,
        InputTransparent = 0x0508,
        ShowsHover = 0x0510,
        ShowsPressed = 0x0520,
        DarkBackground = 0x0540,
        DarkBackgroundSaved = 0x0580,
        TextShadow = 0x0602,
        OpenGLWindow = 0x0604,
        UseParentHelp = 0x0610,
        HelpKeys = 0x0608,
        HelpRoot = 0x0680,
        LeftPressed = 0x0704,
        MiddlePressed = 0x0708,
        RightPressed = 0x0710,
        Clickable = 0x0720,
        ClicksWhenInactive = 0x0740,
        AskBeforeClosing = 0x0780,
        AcceptsInputFlag = 0x0801,
        ChildrenEnabled = 0x0802,
        ExemptFromChildrenEnabled = 0x0804,
        Hovered = 0x0808,
        FrameDrag = 0x0810,
        NoAutoCapture = 0x0820,
        PluginWindow = 0x0840,
        ShownNonModally = 0x0880,
        EmbeddedWindow = 0x0901,
        Moving = 0x0902,
        WindowShown = 0x0904,
        ResizableX = 0x0908,
        ResizableY = 0x0910,
        ResizableRequest = 0x0920,
        Movable = 0x0940,
        MoveByCaptionOnly = 0x0980,
        MoveToScreenCentre = 0x0A01,
        ActivateOnClick = 0x0A02,
        ChildOfOwner = 0x0A04,
        CloseOnDeactivation = 0x0A08,
        AcceptsDroppedFiles = 0x0A20,
        AutoSaveState = 0x0A40,
        SaveOnlyWhenAccepted = 0x0A80,
        SaveWindowPosition = 0x0B01,
        SaveWindowSize = 0x0B02,
        EnableSaveState = 0x0B04,
        SaveChildStates = 0x0B08,
        StateLoadAttempted = 0x0B10,
        StateApplied = 0x0B20,
        UpperCase = 0x0C01,         // captions may be drawn in upper case (the style's EnableUpperCase)
        CaptionUpperCase = 0x0C02,  // the window's caption text may be drawn in upper case
        InvertTemporarily = 0x0C04, // set by list-like controls while they paint a selected row
        // Help pages: a window or panel that lists its parts' help, and a child container whose
        // parts its container's page lists in place of its own text.
        CollectsWindowHelp = 0x0C80,
        WindowHelpDescends = 0x0702,
        // The manual: a section of its own (panels, splitters, some editors); children and the
        // inline page are on unless these are set; caption-bar panels stay out of it.
        SectionMark = 0x0C08,
        ManualSkipsChildren = 0x0C10,
        ManualNotInline = 0x0C20,
        ExcludedFromManual = 0x0C40,
    };
    // captionFlags bit: the help button; a control with it is listed on its window's help page.
    static constexpr uint8_t CaptionHelp = 0x08;
    // The control kinds a style paints and measures by (the description's type names, in order).
    enum ControlTypeIndex : int32_t
    {
        TypeEmpty = 0,         // "empty"
        TypeNoBackground = 1,  // "nobackground"
        TypeWindow = 2,        // "window"
        TypePanel = 3,         // "panel"
        TypeControl = 4,       // "control"
        TypeDisplay = 5,       // "display"
        TypeEditor = 6,        // "editor"
        TypeStatic = 7,        // "static"
        TypeButton = 8,        // "button"
        TypeCaptionButton = 9, // "captionbutton"
        TypeCheckBox = 10,     // "checkbox"
        TypeTracker = 11,      // "tracker"
        TypeVTracker = 12,     // "vtracker"
        TypeRotator = 13,      // "rotator"
        TypeKnob = 14,         // "knob"
        TypeHScrollBar = 15,   // "hscrollbar"
        TypeVScrollBar = 16,   // "vscrollbar"
        TypeEdit = 17,         // "edit"
        TypeSwitcher = 18,     // "switcher"
        TypeValue = 19,        // "value"
        TypeSelector = 20,     // "selector"
        TypeProgressBar = 21,  // "progressbar"
        TypeTabSet = 22,       // "tabset"
        TypeMenu = 23,         // "menu"
        TypeMenuBar = 24,      // "menubar"
        TypeCount = 25,
    };
    // Cursor kinds of GetCursor (-1: no opinion, ask the control beneath), the style's cursor images.
    enum CursorKind : int32_t
    {
        CursorArrow = 0,
        CursorWait = 1,
        CursorCross = 2,
        CursorText = 3,
        CursorLink = 4,
        CursorNo = 5,
        CursorPen = 6,
        CursorEraser = 7,
        CursorSelection = 8,
        CursorMove = 9,
        CursorSize = 10,
        CursorArrowUD = 11,
        CursorArrowLR = 12,
        CursorHollow = 13,
        CursorDropAccepted = 14,
        CursorDropRefused = 15,
        CursorCount = 16,
    };
    // Resize border bits of HitTestFrame and the frame drag.
    enum FrameMode : uint8_t
    {
        FrameLeft = 0x01,
        FrameRight = 0x02,
        FrameTop = 0x04,
        FrameBottom = 0x08,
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
    // Whether the window marks its focused control, as desktops do: a press of a mouse button
    // hides the mark (the user sees what was clicked), moving the focus with the keyboard shows
    // it again. The focused state itself is the same either way. A change repaints the focused
    // control.
    bool FocusCuesShown() const { return !m_window->m_focusCuesHidden; }
    void ShowFocusCues(bool shown);

    // --- properties ---
    void Enable(bool enabled);
    int32_t SetVisible(bool visible);
    // A plain collapsed value (a link or unset state are not used by the framework's callers).
    void SetCollapsed(bool value);
    bool IsCollapsed() const { return collapsed; }
    virtual void OnCollapsedChanged(bool value) { (void)value; }
    // What collapsible panels do on a collapse or expansion: post the change event (sender the
    // control), so its handlers run from the GUI timer's queue.
    void FireCollapsedChanged();
    // Joins the collapse ring of another control: a change is passed on around the ring.
    void LinkCollapse(MControl* other);
    void SetCaption(const MString& text, int32_t captionType);
    const MString& GetCaption() const { return caption; }
    int32_t GetCaptionType() const { return m_captionType; }
    // The rich caption (an image, a font, rich text) shown instead of the caption text: shared
    // when the control has one, otherwise a new text caption marked kDerivedCaption in its text
    // layout flags. The control keeps a reference of its own until it goes or gets another.
    static constexpr uint8_t kDerivedCaption = 0x10;
    MCaptionRef GetCaptionContent() const;
    bool HasCaptionContent() const { return m_captionContent != nullptr; }
    // A null reference takes the content away (the caption text shows again).
    void SetCaptionContent(const MCaptionRef& content);
    void SetCaptionType(int32_t type);
    void SetFont(int32_t index) { m_fontIndex = index; }
    int32_t GetFontIndex() const { return m_fontIndex; }
    void SetHelp(const MString& text);
    const MString& GetHelpText() const { return m_help; }
    // Writes the help text as "info" into the help node; nothing without one.
    virtual bool GetHelp(MXMLItem& node);
    // What controls of one kind write into a help node: the kind's name ("controlname") and
    // description ("control"), empty ones not written, and usage lines ("controlitem").
    static void SetHelpKind(MXMLItem& node, const char* name, const char* description = "");
    static void AddHelpItem(MXMLItem& node, const char* line);
    static void AddHelpItem(MXMLItem& node, const MString& line);
    // Whether a descendant (not the control itself) has a help text of its own.
    bool HasHelpInSubtree() const;
    virtual bool HasOwnHelp() const { return false; }
    virtual void ResetToDefault();
    void SetBuddy(MControl* buddy) { m_buddy = buddy; }
    MControl* GetBuddy() const { return m_buddy; }
    int32_t controlType = TypeControl;
    uint8_t captionFlags = 0x1F;
    uint32_t colorize = 0x00808080;
    // The colourise colour as the looks use it: alpha 0 (not colourised) while the switch of
    // the control's group is off (containers: types empty to editor; controls: the rest).
    uint32_t GetColorizeColor() const;
    static bool colorizeContainers;
    static bool colorizeControls;

    // --- built in code with the standard controls (defined with them) ---
    // Appends a caption-bar button definition; the control owns it from now on and its caption
    // bar shows it. A button of colourise alpha 0 takes the control's colourise colour.
    MCaptionButton* AddCaptionButton(MCaptionButton* button);
    // A label with the control's id + "Label" before the control in the container's last layout
    // (a two-column grid is made when there is none); the label follows the control's enabled
    // and visible state. Returns the label.
    static MControl* AddLabeledControl(MControl* container, const MString& labelText, MControl* control);
    // A knob with a label over both columns of the container's last layout (a two-column grid
    // when there is none). ownsValue: the knob deletes the value.
    static MKnob* AddKnob(MControl* container, const MString& label, const MString& id, MTypedValue* value,
                          bool ownsValue);
    // A knob added to the container's last layout, which must exist.
    static MKnob* AddKnobToLastLayout(MControl* container, const MString& label, const MString& id,
                                      MTypedValue* value, bool ownsValue);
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
    // The whole window, in the control tree too: a frame that starts from nothing (a new back
    // bitmap, a back buffer without a framebuffer) must repaint every control, not only the
    // ones that changed.
    void InvalidateWindow() override;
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
    void OnDPIChanged(double oldScale, double newScale) override { RescaleWindow(oldScale, newScale); }
    // The window's sizes follow the scale (newScale / oldScale, truncated); the pointer-over
    // state, the focus and what was measured with the old look are forgotten, the window lays
    // out again and is told of its new size.
    void RescaleWindow(double oldScale, double newScale);
    // Gives the window a style of its own (nothing when it is the style in force already); the
    // looks of the old one are forgotten and the window measures and lays out again.
    void SetStyle(MStyleBase* newStyle);
    // The window uses the style of another control's window (submenus and popups follow the
    // window that opened them); nothing when other is null or both already share it.
    void UseStyleOf(MControl* other);
    // The type of the nearest ancestor that is a window, panel, control, display, editor, edit
    // or menu (window without one): the surroundings a control's look is chosen for.
    int32_t GetStyleGroupType() const;
    // After the style in force changed: the window's state that hangs on the old look (the
    // pointer-over state, the focus, every cached size) is forgotten.
    void ResetForStyleChange() override;
    // After a style change: a window not laid out yet only measures, a laid-out window runs its
    // pass, a visible child measures again and is repainted and re-arranged.
    void RefreshLayout() override;
    // Forgets what the control cached of its look (text images, say); the base keeps nothing.
    virtual void UpdateStyle() {}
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
    // Puts a layout at a place of the list (layouts take their parts in list order); an index
    // past the end appends.
    void InsertLayout(size_t index, std::unique_ptr<MLayout> layout);
    // Deletes the layouts from position first on (all by default).
    void DeleteLayouts(size_t first = 0);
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
    // manager in screenshot mode; returns its path. A failure is reported to the user in the
    // warning box with its message (screenshot mode already ended) and gives an empty path.
    MString SaveControlStructure();
    int32_t layoutBorderX = 0;
    int32_t layoutBorderY = 0;
    // Bit 0 left, bit 1 right, bit 2 top, bit 3 bottom; no bit on an axis: centred.
    int32_t layoutPlacement = 1;
    MSize minimalClientSize;

    // --- input dispatch (MControlInput.cpp) ---
    // Routes one event into the control and its subtree; not 0 when it was handled.
    int32_t DispatchEvent(MInputEvent& event) override;
    // The entry for code outside the dispatch: DispatchEvent on this control.
    int32_t HandleEvent(MInputEvent& event, bool offerToWindow) override;
    // Hands an event to a control of possibly another window (pointer positions rewritten).
    int32_t ForwardEvent(MControl* target, MInputEvent& event);
    int32_t ProcessEvent(MInputEvent& event);
    // Sees the event before the children; not 0 stops it there.
    virtual int32_t PreviewEvent(MControl* child, MInputEvent& event);
    virtual int32_t OnEvent(MInputEvent& event);
    // Offered what nothing else handled, on a window's listeners and the window itself.
    virtual int32_t OnWindowEvent(MInputEvent& event);
    void PreProcessEvent(MInputEvent& event);
    void PostProcessEvent(MInputEvent& event, int32_t result);
    // The first child whose visible rectangle holds the point (window coordinates).
    MControl* FindChildAt(MPoint point, bool enabledOnly) const;
    MControlBase* FindControlAt(MPoint point, bool enabledOnly) override;
    MControl* FindSiblingBelow(MPoint point, bool enabledOnly) const;
    // True when the point (window coordinates) lies in the content rectangle.
    bool ContentContains(MPoint point) const;
    void UpdateHover(MPoint point, MControl* child);
    void BeginHover();
    void ClearHover() override;
    void OnCaptureLost() override;
    void SetMouseCapture();
    void ReleaseMouseCapture();
    void SetCursorAt(MPoint point);
    void UpdateMouseCursor() override;
    // -1: no opinion; a control may hand out a cursor image of its own.
    virtual int32_t GetCursor(MPoint point, MCursorImage** image);
    MPoint GetMousePosition();
    MPoint GetMouseScreenPosition();
    MPoint SetMousePosition(MPoint point, MPoint fallback, bool force);
    // A non-empty size and visible up to the top.
    bool IsShownInTree() const;
    // Whether the style counts the point (window coordinates) as the window's caption.
    bool IsOnCaption(MPoint point);
    // The one-item menu of a control with a help text: "Help" opens the help for it.
    void ShowDefaultContextMenu();
    void FocusNext();
    void FocusPrevious();
    // Gives the focus to the next control along the ring that can take it (back at this
    // control: this one is offered it).
    void FocusAlongRing(bool forward);
    void ShowHelpWindow(int32_t mode, MControl* control);
    // Pointer events (posted; sender the control, value1/value2 the position in the window).
    MTwoValueEvent clickEvent, rightClickEvent, middleClickEvent, pressEvent;
    MTwoValueEvent doubleClickEvent, rightDoubleClickEvent, middleDoubleClickEvent;
    // Runs inside the dispatch with a copy of the record; a handler that sets its type to -1
    // swallows the event.
    MEventOf<MInputEventPayload> rawInputEvent;
    // Keyboard shortcuts: kind 1 the preview phase, 0 after the children.
    MKeyEvent shortcutEvent;
    void AddWindowListener(MControl* listener);
    void RemoveWindowListener(MControl* listener);
    MControl* GetHoverChild() const { return m_hover; }
    MControl* GetCapturePath() const { return m_capturePath; }
    MControl* GetFocusPath() const { return m_focusPath; }

    // --- drag and drop (MControlDragDrop.cpp) ---
    virtual bool DragOver(MControl* source, const MString& payload, MPoint point);
    virtual bool Drop(MControl* source, const MString& payload, MPoint point);
    virtual void DragFinished(MControl* target, const MString& payload, MPoint point, bool accepted);
    virtual bool AcceptFiles(const MStringArray& files);
    void StartDragDrop(const MString& payload);
    void FinishDragDrop(MInputEvent& event);
    bool DropFiles(const MStringArray& files) override;
    static MControl* GetDragSource();

    // --- top-level windows (MControlWindows.cpp) ---
    void CreateWindow(MControl* owner, const MString& title, int32_t windowFlags, MPoint position, MSize size,
                      bool plugIn);
    void CreateNativeWindow(const MString& title, int32_t windowFlags, MPoint position, MSize size,
                            MControl* ownerWindow, bool plugIn);
    bool MakeNativeWindow(int32_t windowFlags, bool plugIn);
    void SetOwner(MControl* owner);
    MControl* GetOwner() const { return m_owner; }
    const std::vector<MControl*>& GetOwnedWindows() const { return m_owned; }
    void SetHostWindow(uintptr_t hostWindow);
    virtual void Show();
    // A nested loop until the window ends: only where no host is (standalone tools, tests).
    // Everything a plug-in editor opens goes through ShowAsync.
    virtual int32_t ShowModal();
    // Shows the window modally with no loop of its own, as a guest in a host's GUI thread must:
    // the windows it blocks take no input while it is shown, the call returns at once, and done
    // runs once, from the window system's queue after the window was hidden, with the result
    // ShowModal would have given. deleteWhenDone: the window deletes itself after done. When its
    // owner goes first the window is closed without done (what asked is gone too).
    void ShowAsync(std::function<void(int32_t result)> done, bool deleteWhenDone = false);
    bool IsAsyncModalRunning() const { return m_asyncRun != nullptr; }
    // The windows this one owns go: one waiting for an answer is closed without it (deleted
    // when it deletes itself), any other is closed. For an editor whose host closes it.
    void CloseOwnedWindows();
    // What a modal run does first (a menu places itself at the pointer) and what it gives (the
    // modal result; 2 when the window was closed otherwise).
    virtual void BeforeModalRun() {}
    virtual int32_t GetModalRunResult() const { return modalResult != 0 ? modalResult : 2; }
    void OnAsyncModalEnd() override;
    MControlWatch Watch();
    void ShowNative();
    void Hide() override;
    void Close() override;
    void EndModal(int32_t result);
    // The close button and Escape: a window marked AskBeforeClosing closes after a yes to "Are
    // you sure you want to close the application?", any other at once.
    void RequestClose();
    virtual void OnHide();
    virtual void OnClosed();
    void ActivateWindow() override;
    // The desktop activated the window: a window blocked by a shown owned window hands the
    // activation on to it.
    void OnNativeActivated() override;
    bool AcceptsInput() override { return IsInputAllowed(); }
    MControl* FindShownOwnedWindow() const;
    bool HasShownOwnedDialog() override { return FindShownOwnedWindow() != nullptr; }
    // Whether the window is owned by this one, directly or further down.
    bool OwnsWindow(const MControlBase* other) const;
    // The innermost shown owned window of the window's owner chain (null: none).
    MControl* FindInnermostShownWindow();
    bool IsInputAllowed();
    // --- services (MGUIServices.h) ---
    // The first services up the parents and the window's owners, else the GUI root's. Throws
    // MException ("The GUI services are not installed.") when there are none.
    MGUIServices& GetServices();
    // A window's own services for what it and its owned windows ask (null: the owner's).
    void SetServices(MGUIServices* services) { m_services = services; }
    // The GUI root's: what the program that started the GUI answers with (null: none).
    static void SetRootServices(MGUIServices* services);
    static MGUIServices* GetRootServices();
    void OnCollapseButton();
    void OnMinimizeButton();
    void OnMaximizeButton();
    void OnCloseButton();
    // Right click on the caption panel, with Ctrl and Shift held and a native window: with Alt
    // as well writes the control structure dump (a developer's tool), otherwise hands the window
    // to the services' SaveScreenshot.
    void OnCaptionPanelRightClick(MTwoValueEventPayload* payload);
    // What a control adds to its window's manual page in manual mode (the base: nothing).
    virtual void WriteSubWindowManual(MManualContext& context) { (void)context; }
    // Shows the window, writes its page (placement as the manual writer takes it) and closes it.
    void WriteManualPage(MManualContext& context, const MString& id, int32_t placement);
    // The picture of this control's window, taken with the wait cursor forced over every window
    // (given back also when the window system throws). False without a window system, without
    // the window on the screen, when its pixels cannot be read back or the picture is empty;
    // why then tells the user which.
    bool TakeScreenshot(MBitmap& target, MString* why = nullptr);
    // Dialog buttons: a push button with the caption that ends the window with result; the
    // default one takes the bold font and the window offers it what nothing else handled
    // (Enter). Added to the last layout. The button class lives above the framework: the
    // services make it.
    MControl* AddDialogButton(const MString& caption, int32_t result, bool isDefault);
    // A new bottom row before the other layouts with "Ok" (result 1) and "Cancel" (2);
    // defaultChoice 0 makes Ok the default, 1 Cancel, anything else neither; empty captions keep
    // "Ok" and "Cancel". Returns Cancel; okButton (may be null) receives Ok.
    MControl* AddOkCancelButtons(int32_t defaultChoice, MControl** okButton, const MString& okCaption,
                                 const MString& cancelCaption);
    // The same row with one default "Close" button (result 1).
    MControl* AddCloseButton(const MString& closeCaption);
    MBareEvent closedEvent;

    // --- window geometry and frame drags (MControlGeometry.cpp) ---
    void ApplyNativeGeometry();
    void ApplyNativeSize(MSize newSize);
    void OnNativeResize(int32_t width, int32_t height) override;
    void FitPositionToMonitor(MPoint point);
    void PlaceNextTo(MControl* anchor, bool below);
    // Embedded into a window of a host (the plug-in editor).
    bool IsInHostWindow() const;
    bool IsResizable(bool both) const;
    bool IsMaximized();
    void MaximizeWindow();
    void RestoreWindow();
    bool CanMinimize();
    uint8_t HitTestFrame(MPoint point);
    virtual void BeginFrameDrag(MPoint point, uint8_t mode);
    void BeginWindowMove(MPoint point);
    bool TrackFrameDrag(MPoint point);
    bool EndFrameDrag(MPoint point);
    void ComputeFrameResize(MPoint point);
    // Computes, constrains and applies the proposed geometry of a running resize.
    void ApplyFrameResize(MPoint point);
    // Windows with a fixed aspect override it; the base keeps the size within the limits.
    virtual MSize ConstrainSize(MSize proposed);
    virtual void OnResize(MSize newSize) { (void)newSize; }
    int32_t GetResizeBorder() const { return resizeBorder; }
    int32_t resizeBorder = 24;
    uint8_t resizeMode = 0;
    MPoint frameDragPoint;
    MSize frameDragSize;

    // --- state persistence (MControlState.cpp) ---
    virtual bool SaveState(MXMLItem& node);
    virtual void LoadState(MXMLItem& node);
    virtual void LoadDefaultState();
    // The toggled caption buttons of a control keep their state with the control's children;
    // the caption buttons live above the framework, which installs these (null: none).
    struct CaptionButtonStates
    {
        bool (*save)(const MControl* owner, MXMLItem& node) = nullptr; // true when it wrote
        void (*load)(const MControl* owner, MXMLItem& node) = nullptr;
    };
    static CaptionButtonStates captionButtonStates;
    bool SavePreset(MXMLItem& item);
    bool LoadPreset(MXMLItem& item);
    MString GetWindowStateFileName() const;
    int32_t SaveWindowStateFile();
    int32_t LoadWindowStateFile();
    virtual void Actualise() {}

    // --- GUI root ---
    // The root the GUI module makes: the parent argument of top-level windows.
    static std::unique_ptr<MControl> CreateRoot(MWindowsModule* module);

protected:
    struct RootTag
    {};
    MControl(RootTag, MWindowsModule* module);

private:
    // Dialog button rows: a new bottom side layout, then moved before the other layouts.
    void BeginButtonRow();
    void EndButtonRow();
    bool InSubtree(const MControl* other) const;
    void MoveFocusAway();
    void ResetInteractionState();
    void RemoveChild(MControl* child);
    void NotifyHidden();
    void ArrangeChildren();
    void ForgetOwnerLinks();
    // Sends the control an entered or left record at the pointer; returns the pointer.
    MPoint SendPointerRecord(int32_t type);
    // The steps every control takes on becoming a window (movable, type window).
    void PrepareAsWindow();
    void ResetSizes();
    // UpdateStyle and the measures of the subtree forgotten; with a style, what it hung on the
    // controls it applied its look to (caption panels) is dropped too.
    void ForgetStyleMeasures(MStyleBase* detachFrom = nullptr);
    // On a window: the pointer-over state and the keyboard focus are dropped.
    void ForgetPointerAndFocus();
    bool LayOutOnce(bool last);
    // Moves the window to the middle of its owner's work area (its own without an owner).
    void MoveToWorkAreaCentre();
    // The two halves of a modal run around its loop (or its wait, for ShowAsync).
    void BeginModalRun();
    void EndModalRun();
    // The owner went while the window waited for an answer: closed, done dropped.
    void AbandonAsyncRun();

    uint8_t m_flags[13] = {};
    MString m_id;
    MControl* m_window = nullptr;
    MControl* m_parent = nullptr;
    std::vector<MControl*> m_children;
    MControl* m_nextTab = nullptr;
    MControl* m_prevTab = nullptr;
    MControl* m_focus = nullptr;
    MControl* m_focusPath = nullptr;
    bool m_focusCuesHidden = false; // on a window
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
    std::unique_ptr<MCaptionRef> m_captionContent;
    int32_t m_fontIndex = 0;
    bool m_isRoot = false;
    MControl* m_owner = nullptr;
    std::vector<MControl*> m_owned;
    std::vector<MControl*> m_listeners;
    std::atomic<int32_t> m_geometryBusy{0};
    struct AsyncRun
    {
        std::function<void(int32_t)> done;
        bool deleteWhenDone = false;
    };
    std::unique_ptr<AsyncRun> m_asyncRun;
    std::shared_ptr<MControl*> m_watchToken;
    MGUIServices* m_services = nullptr;

    friend class MDetachedControl;
};

// Formats two integers as "x,y", the form state nodes keep points in.
MString FormatPointValue(MPoint point);
// Reads "x,y" or, failing that, "x;y"; values not found are 0.
MPoint ParsePointValue(const MString& text);
