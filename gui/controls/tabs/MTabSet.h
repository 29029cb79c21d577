#pragma once

// A row (or column) of tabs of which one is selected. A tab has a caption, may own a page shown
// while it is selected, an enable switch and small controls at its end. Tabs that do not fit
// scroll with two arrow buttons; with fit all they share the width (the spare pixels go out in
// display order, the later tabs taking the remainder). A tab's page can pop out into a window
// of its own. The selection is a display position, optionally bound to an outside integer.

#include "core/events/MEvent.h"
#include "graphics/captions/MCaption.h"
#include "gui/controls/MBindings.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/geometry/MDetachedControl.h"

#include <memory>
#include <vector>

class MButton;
class MPopupMenuList;
class MRepeaterButton;

struct MTabSetTab
{
    MControl* page = nullptr;
    MCaptionRef caption;
    MCaptionRef dimmedCaption;
    int32_t extent = 0;
    uint8_t* enableFlag = nullptr;
    MDetachedControl popOut;
    bool poppedOut = false;
    MBareEvent enableChanged;
    MControl* container = nullptr;
    std::vector<MControl*> containerControls;
    MButton* enableButton = nullptr;
};

class MTabSet : public MControl
{
public:
    enum TabSetFlag : uint8_t
    {
        FitAll = 0x01,
        EqualWidths = 0x02,
        PopOutAllowed = 0x04,
        Vertical = 0x08,
        RecomputeWindowSize = 0x10,
        ShowEnableSwitches = 0x20,
    };
    static constexpr int32_t kTypeTabSet = 22;

    MTabSet(MControl* parent, const MString& id, bool fitAll);
    ~MTabSet() override;

    void ReadDescription(MXMLItem& node) override;
    void PrepareForDestroy() override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    bool GetHelp(MXMLItem& node) override;
    int32_t PreviewEvent(MControl* child, MInputEvent& event) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    virtual void PaintTabCaption(MDrawer& drawer, int32_t position, const MRect& rect, uint8_t state);
    virtual void ShowContextMenu();

    MTabSetTab* AddTab(const MCaptionRef& caption, MControl* page);
    int32_t GetTabCount() const { return int32_t(m_tabs.size()); }
    MTabSetTab* GetTabAt(int32_t position) const;
    void Select(int32_t position, bool notify);
    void Select(const MIntBinding& binding, bool notify);
    int32_t GetSelected() const { return m_selection.Get(); }
    MRect GetTabRect(int32_t position);
    // The display position at a point of the control, -1 over empty space.
    int32_t TabAt(MPoint point);
    void ScrollToTab(int32_t position);
    void UpdateButtons();
    bool PopOut(int32_t position);
    void PutBack(int32_t position);
    void AddTabControl(MTabSetTab* tab, MControl* control, bool withSpacer);
    // A permutation of tab indexes shown in its order (the caller's; null: addition order).
    void SetDisplayOrder(std::vector<int32_t>* order) { m_order = order; }
    int32_t GetScrollOffset() const { return m_scroll; }
    MRepeaterButton* GetLeftButton() const { return m_left; }
    MRepeaterButton* GetRightButton() const { return m_right; }
    MPopupMenuList* GetContextMenu() const { return m_menu.get(); }
    // Measures every caption (the content size does this too).
    void MeasureTabs();

    MValueEvent onTabEnableChanged;
    MTwoValueEvent onTabMoved;
    uint8_t tabFlags = ShowEnableSwitches;

private:
    int32_t TabIndex(int32_t position) const;
    int32_t TabWidth(const MTabSetTab& tab);
    void Metrics(int32_t& p1, int32_t& p2, int32_t& v);
    void OnLeftClick(MEventPayload* payload);
    void OnRightClick(MEventPayload* payload);
    void OnMenuClosed(MEventPayload* payload);
    void OnEnableClicked(MEventPayload* payload);
    void OnPopOutClosed(MEventPayload* payload);
    void ToggleEnable(int32_t position);

    std::vector<std::unique_ptr<MTabSetTab>> m_tabs;
    std::vector<int32_t>* m_order = nullptr;
    MIntBinding m_selection{0};
    int32_t m_hovered = -1;
    int32_t m_scroll = 0;
    int32_t m_actualiseDepth = 0;
    int32_t m_dragSource = -1;
    MRepeaterButton* m_left = nullptr;
    MRepeaterButton* m_right = nullptr;
    std::unique_ptr<MPopupMenuList> m_menu;
};
