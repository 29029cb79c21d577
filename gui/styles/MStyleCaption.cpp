// Caption panels of the textured style: a control with a caption look gets, on its first
// measure, a caption panel (an overlay child holding a text placeholder and the caption
// buttons in one row), kept with its buttons in the control's extension slot "CCDE" until the
// style is applied again.

#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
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
constexpr uint32_t kCaptionTag = uint32_t('C') | uint32_t('C') << 8 | uint32_t('D') << 16 | uint32_t('E') << 24;

enum CaptionFlag : uint8_t
{
    CaptionClose = 0x01,
    CaptionMaximize = 0x02,
    CaptionMinimize = 0x04,
    CaptionCollapse = 0x10,
};

// The caption text placeholder: as wide as the caption text in the caption font, plus 8.
class MCaptionText : public MControl
{
public:
    MCaptionText(MControl* parent, MTexturedStyle& style, MCaptionLook& look)
        : MControl(parent, MString("Dummy")), m_style(style), m_look(look)
    {
        SetFlag(ExcludedFromManual, true);
    }
    MSize GetContentSize() override
    {
        MControl* window = GetWindowControl();
        const int32_t index = std::clamp(m_look.captionFont, 0, MStyle::kFontCount - 1);
        const bool upper = window->Is(UpperCase);
        window->SetFlag(UpperCase, window->Is(CaptionUpperCase));
        MFont* font = m_style.GetFont(index, window);
        int32_t width = 0;
        if (window->HasCaptionContent())
        {
            // A rich caption is measured whole, pictures included.
            MControlDrawer measure(nullptr, MPoint{0, 0}, window->GetEffectiveSize(), window,
                                   window->GetVisualState(), 0);
            MCaptionRef content = CaptionBarContent(window, index, MColor{});
            int32_t height = 0;
            content.Get()->GetSize(content, measure, width, height);
        }
        else if (font && font->GetFace())
            width = font->GetTextWidth(window->GetCaption());
        window->SetFlag(UpperCase, upper);
        return MSize{width + 8, 0};
    }

private:
    MTexturedStyle& m_style;
    MCaptionLook& m_look;
};

// The caption panel: its minimal width includes the caption's left and right content borders.
class MCaptionPanel : public MControl
{
public:
    MCaptionPanel(MControl* parent, MCaptionLook& look) : MControl(parent, MString("CaptionPanel")), m_look(look)
    {
        rightClickEvent.Connect(parent, &MControl::OnCaptionPanelRightClick);
        SetFlag(ExcludedFromManual, true); // the window's own picture shows it
    }
    void UpdateMinimalSize() override
    {
        MControl::UpdateMinimalSize();
        minimalSize.width += m_look.contentLeftBorder + m_look.contentRightBorder;
    }

private:
    MCaptionLook& m_look;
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
    auto* panel = new MCaptionPanel(window, look);
    panel->controlType = MControl::TypeNoBackground;
    panel->SetFlag(MControl::Overlay, true);
    panel->SetFlag(MControl::KeepOnDelete, true);
    panel->SetFlag(MControl::TabStop, false);
    auto* text = new MCaptionText(panel, *this, look);
    text->controlType = MControl::TypeEmpty;
    text->SetFlag(MControl::InputTransparent, true); // clicks on the caption text reach the panel
    text->layoutRatioX = 0;
    panel->AddLayout(std::make_unique<MObjectLayout>(panel, MObjectLayout::Horizontal));
    data.panel = panel;
    data.text = text;
}

int32_t MTexturedStyle::UpdateControlMetrics(MControlBase* base)
{
    MControl* control = static_cast<MControl*>(base);
    MCaptionLook* look = GetCaptionLook(control->controlType, control->GetCaptionType());
    MCaptionData* data = GetCaptionData(control);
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

MControl* MTexturedStyle::AddCaptionButton(MCaptionData& data, MControl*& slot, bool visible, const char* name,
                                           const MString& caption, bool spacer)
{
    if (!visible)
    {
        if (slot)
            slot->SetVisible(false);
        return slot;
    }
    if (slot)
    {
        slot->SetCaption(caption, slot->GetCaptionType());
        slot->SetVisible(true);
    }
    else
    {
        slot = new MControl(data.panel, MString::FromCString(name));
        slot->controlType = MControl::TypeCaptionButton;
        slot->SetCaption(caption, 0);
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
    const MSize size = window->GetCurrentSize();
    data.panel->position = MPoint{look->contentLeftBorder, look->contentTopBorder};
    data.panel->size = MSize{std::max(0, size.width - look->contentLeftBorder - look->contentRightBorder),
                             std::max(0, look->captionImageHeight - look->contentTopBorder - look->contentBottomBorder)};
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
    AddCaptionButton(data, data.collapse, window->Is(MControl::Collapsable) && (flags & CaptionCollapse), "Collapse",
                     MString(), false);
    AddCaptionButton(data, data.minimize, (flags & CaptionMinimize) && topLevel, "Minimize", MString(),
                     false);
    AddCaptionButton(data, data.maximize, topLevel && (flags & CaptionMaximize) && resizable, "Maximize",
                     MString(), false);
    AddCaptionButton(data, data.close, (flags & CaptionClose) && topLevel, "Close", MString(), false);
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
