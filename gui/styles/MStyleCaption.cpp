// Caption panels of the textured style: a control with a caption look gets, on its first
// measure, a caption panel (an overlay child holding a text placeholder and the caption
// buttons in one row), kept with its buttons in the control's extension slot "CCDE" until the
// style is applied again.

#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include <algorithm>

MCaptionRef CaptionBarContent(const MControl* window, int32_t fontIndex, MColor colour)
{
    MCaptionRef content = window->GetCaptionContent();
    MCaption& shown = content.MakePrivate();
    shown.m_fontIndex = fontIndex;
    shown.m_textColourIndex = -1;
    shown.m_explicitColour = colour;
    shown.m_imagePosition = MCaption::ImageLeft;
    return content;
}

namespace
{
// "CCDE" in memory order.
constexpr uint32_t kCaptionTag =
    uint32_t('C') | uint32_t('C') << 8 | uint32_t('D') << 16 | uint32_t('E') << 24;

enum CaptionFlag : uint8_t
{
    CaptionClose = 0x01,
    CaptionMaximize = 0x02,
    CaptionMinimize = 0x04,
    CaptionCollapse = 0x10,
};

// The style's standard icons the built-in caption buttons show.
constexpr int32_t kCloseIcon = 26, kMinimizeIcon = 29, kCollapseIcon = 31, kMaximizeIcon = 33;

// The caption text placeholder: as wide as its control's caption text in the caption font,
// plus 8. The control is the panel's owner, which is the window only for a window's own
// caption: a captioned child panel measures its own caption.
class MCaptionText : public MControl
{
public:
    MCaptionText(MControl* parent, MControl& owner, MTexturedStyle& style, MCaptionLook& look)
        : MControl(parent, MString("Dummy")), m_owner(owner), m_style(style), m_look(look)
    {
        SetFlag(ExcludedFromManual, true);
    }
    MSize GetContentSize() override
    {
        const int32_t index = std::clamp(m_look.captionFont, 0, MStyle::kFontCount - 1);
        const bool upper = m_owner.Is(UpperCase);
        m_owner.SetFlag(UpperCase, m_owner.Is(CaptionUpperCase));
        MFont* font = m_style.GetFont(index, &m_owner);
        int32_t width = 0;
        if (m_owner.HasCaptionContent())
        {
            // A rich caption is measured whole, pictures included.
            MControlDrawer measure(nullptr, MPoint{0, 0}, m_owner.GetEffectiveSize(), &m_owner,
                                   m_owner.GetVisualState(), 0);
            MCaptionRef content = CaptionBarContent(&m_owner, index, MColor{});
            int32_t height = 0;
            content.Get()->GetSize(content, measure, width, height);
        }
        else if (font && font->GetFace())
            width = font->GetTextWidth(m_owner.GetCaption());
        m_owner.SetFlag(UpperCase, upper);
        return MSize{width + 8, 0};
    }

private:
    MControl& m_owner;
    MTexturedStyle& m_style;
    MCaptionLook& m_look;
};

// The caption panel's place: the caption strip of its control inside the look's content
// borders, across the control's whole width.
void PlaceCaptionPanel(MControl& panel, const MControl& owner, const MCaptionLook& look)
{
    const MSize size = owner.GetCurrentSize();
    panel.position = MPoint{look.contentLeftBorder, look.contentTopBorder};
    panel.size =
        MSize{std::max(0, size.width - look.contentLeftBorder - look.contentRightBorder),
              std::max(0, look.captionImageHeight - look.contentTopBorder - look.contentBottomBorder)};
}

// The caption panel: its minimal width includes the caption's left and right content borders.
class MCaptionPanel : public MControl
{
public:
    MCaptionPanel(MControl* parent, MTexturedStyle& style, MCaptionLook& look)
        : MControl(parent, MString("CaptionPanel")), m_style(style), m_look(look)
    {
        rightClickEvent.Connect(parent, &MControl::OnCaptionPanelRightClick);
        SetFlag(ExcludedFromManual, true); // the window's own picture shows it
    }
    void UpdateMinimalSize() override
    {
        MControl::UpdateMinimalSize();
        minimalSize.width += m_look.contentLeftBorder + m_look.contentRightBorder;
    }
    // No layout places an overlay: the panel follows its control's size as the control is
    // arranged, not the size the control had when it was measured (a child panel has none yet).
    void UpdatePosition() override
    {
        PlaceCaptionPanel(*this, *GetParent(), m_look);
        MControl::UpdatePosition();
    }
    // A double click on the caption collapses, maximizes or shrinks its control.
    int32_t OnEvent(MInputEvent& event) override
    {
        if (event.type != MInputEvent::LeftDoubleClick)
            return MControl::OnEvent(event);
        m_style.OnCaptionDoubleClick(GetParent(), (event.state & MInputEvent::Ctrl) != 0);
        return 1;
    }

private:
    MTexturedStyle& m_style;
    MCaptionLook& m_look;
};

// A built-in caption button: a click runs its action on the control that owns the caption.
class MBuiltInCaptionButton : public MControl
{
public:
    MBuiltInCaptionButton(MControl* panel, const char* name, MStyle& style, int32_t icon,
                          void (MControl::*action)())
        : MControl(panel, MString::FromCString(name)), m_style(style), m_icon(icon), m_action(action)
    {
        SetCaptionContent(MCaptionRef::FromIcon(icon, 0));
        clickEvent.Connect(this, &MBuiltInCaptionButton::OnClick);
    }
    // As large as its icon: the buttons are measured to their content, not to their borders.
    MSize GetContentSize() override
    {
        const MAlphaMask* mask = m_style.GetIcon(m_icon);
        return mask ? MSize{mask->GetWidth(), mask->GetHeight()} : m_style.iconSize;
    }

    void PaintContent(MDrawer& drawer) override
    {
        const MSize size = GetCurrentSize();
        MRect outer{0, 0, size.width - 1, size.height - 1}, inner = outer;
        m_style.GetContentRect(this, outer, inner);
        MCaptionRef icon = GetCaptionContent();
        if (MCaption* caption = icon.Get())
            caption->Paint(icon, drawer, outer, nullptr, 255);
    }

private:
    void OnClick(MTwoValueEventPayload*)
    {
        if (MControl* panel = GetParent(); panel && panel->GetParent())
            (panel->GetParent()->*m_action)();
    }
    MStyle& m_style;
    int32_t m_icon;
    void (MControl::*m_action)();
};

bool IsTopLevel(const MControl* window)
{
    return window->IsWindow() && window->GetParent() == nullptr;
}

MWindowSystem* WindowSystem()
{
    MWindows* manager = MWindows::Instance.load();
    return manager ? manager->windowSystem : nullptr;
}
} // namespace

MCaptionData* MTexturedStyle::GetCaptionData(MControl* control)
{
    return static_cast<MCaptionData*>(control->tags.Find(kCaptionTag));
}

void MTexturedStyle::CreateCaptionPanel(MControl* window, MCaptionLook& look, MCaptionData& data)
{
    auto* panel = new MCaptionPanel(window, *this, look);
    panel->controlType = MControl::TypeNoBackground;
    panel->SetFlag(MControl::Overlay, true);
    panel->SetFlag(MControl::KeepOnDelete, true);
    panel->SetFlag(MControl::TabStop, false);
    auto* text = new MCaptionText(panel, *window, *this, look);
    text->controlType = MControl::TypeEmpty;
    text->SetFlag(MControl::InputTransparent, true); // clicks on the caption text reach the panel
    text->layoutRatioX = 0;
    panel->AddLayout(std::make_unique<MObjectLayout>(panel, MObjectLayout::Horizontal));
    data.panel = panel;
    data.text = text;
    data.madeBy = this;
}

int32_t MTexturedStyle::UpdateControlMetrics(MControlBase* base)
{
    MControl* control = static_cast<MControl*>(base);
    MCaptionLook* look = GetCaptionLook(control->controlType, control->GetCaptionType());
    MCaptionData* data = GetCaptionData(control);
    // Another instance (the window changed its display scale): the row is made anew at the
    // new scale, its look, text measure and button sizes alike.
    if (data && data->madeBy != this)
    {
        DetachFromControl(control);
        data = nullptr;
    }
    if (look && !data)
    {
        auto owned = std::make_unique<MCaptionData>();
        CreateCaptionPanel(control, *look, *owned);
        data = owned.get();
        if (control->tags.InsertOwned(kCaptionTag, owned.get()) < 0)
        {
            delete data->panel;
            return 0;
        }
        owned.release();
    }
    if (!data)
        return 1;
    return BuildCaptionButtons(*data, control);
}

void MTexturedStyle::DetachFromControl(MControlBase* base)
{
    MControl* control = static_cast<MControl*>(base);
    MCaptionData* data = GetCaptionData(control);
    if (!data)
        return;
    delete data->panel;
    control->tags.Remove(kCaptionTag);
}

MControl* MTexturedStyle::AddCaptionButton(MCaptionData& data, MControl*& slot, bool visible,
                                           const char* name, int32_t icon, void (MControl::*action)(),
                                           bool spacer)
{
    if (!visible)
    {
        if (slot)
            slot->SetVisible(false);
        return slot;
    }
    if (slot)
        slot->SetVisible(true);
    else
    {
        slot = new MBuiltInCaptionButton(data.panel, name, *this, icon, action);
        slot->controlType = MControl::TypeCaptionButton;
        slot->SetFlag(MControl::TabStop, false);
        slot->size = MSize{ScaleX(20), ScaleY(18)};
        slot->minimalSize = slot->size;
    }
    MLayout& row = *data.panel->GetLayouts().front();
    row.Add(slot);
    slot->colorize = data.panel->colorize;
    ++data.count;
    if (spacer)
    {
        auto* gap = new MControl(data.panel, MString("Spacer"));
        gap->controlType = MControl::TypeEmpty;
        gap->size = gap->minimalSize = MSize{8, 1};
        data.spacers.push_back(gap);
        row.Add(gap);
    }
    return slot;
}

void (*MTexturedStyle::ownCaptionButtons)(MControl* window, MControl* panel, MLayout& row) = nullptr;

int32_t MTexturedStyle::BuildCaptionButtons(MCaptionData& data, MControl* window)
{
    MCaptionLook* look = GetCaptionLook(window->controlType, window->GetCaptionType());
    if (window->GetCaptionType() == 0 || !look)
    {
        data.panel->SetVisible(false);
        return 1;
    }
    PlaceCaptionPanel(*data.panel, *window, *look);
    data.panel->colorize = window->colorize;

    // The row again from the start: the placeholder, then the buttons that apply now.
    MLayout& row = *data.panel->GetLayouts().front();
    const std::vector<MControl*> placed = row.GetControls();
    for (MControl* c : placed)
        row.RemoveChild(c);
    for (MControl* gap : data.spacers)
        delete gap;
    data.spacers.clear();
    row.Add(data.text);
    data.count = 0;
    if (ownCaptionButtons)
        ownCaptionButtons(window, data.panel, row);
    if (data.help)
        data.help->SetVisible(false);

    const uint8_t flags = window->captionFlags;
    const bool topLevel = IsTopLevel(window);
    const bool resizable = window->Has(MControlBase::HResizable) && window->Has(MControlBase::VResizable);
    AddCaptionButton(data, data.collapse, window->Is(MControl::Collapsable) && (flags & CaptionCollapse),
                     "Collapse", kCollapseIcon, &MControl::OnCollapseButton, false);
    AddCaptionButton(data, data.minimize, (flags & CaptionMinimize) && topLevel, "Minimize", kMinimizeIcon,
                     &MControl::OnMinimizeButton, false);
    AddCaptionButton(data, data.maximize, topLevel && (flags & CaptionMaximize) && resizable, "Maximize",
                     kMaximizeIcon, &MControl::OnMaximizeButton, false);
    AddCaptionButton(data, data.close, (flags & CaptionClose) && topLevel, "Close", kCloseIcon,
                     &MControl::OnCloseButton, false);
    data.panel->SetVisible(true);
    return 1;
}

void MTexturedStyle::OnCaptionDoubleClick(MControl* window, bool ctrlHeld)
{
    if (window->Is(MControl::Collapsable))
    {
        window->SetCollapsed(!window->IsCollapsed());
        return;
    }
    MWindowSystem* system = WindowSystem();
    const bool resizable = window->Has(MControlBase::HResizable) && window->Has(MControlBase::VResizable);
    if (IsTopLevel(window) && (window->captionFlags & CaptionMaximize) && resizable && !ctrlHeld)
    {
        if (system)
        {
            if (system->IsMaximized(window))
                system->Restore(window);
            else
                system->Maximize(window);
        }
        return;
    }
    if (!IsTopLevel(window))
        return;
    // Restored and measured again: the window shrinks to its content.
    if (system && system->IsMaximized(window))
        system->Restore(window);
    window->SetFlag(MControl::MinimalSizeValid, false);
    window->UpdateMinimalSize();
    window->size = window->minimalSize;
    window->Relayout();
}
