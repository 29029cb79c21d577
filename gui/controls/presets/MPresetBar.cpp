/*
 * Shows the preset manager's button records as a row of buttons and hands each click back to the
 * manager by record index. Captions and enabled states are read again from the records after
 * clicks and loads. Load events that arrive during a click are only noted, so onSettingsChanged
 * runs once when the click ends; loads from elsewhere report it directly. The bar keeps a
 * reference to the manager, which must outlive its use here.
 */
#include "gui/controls/presets/MPresetBar.h"

#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/services/MGUIServices.h"
#include "plugin/presets/MPresetManager.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace
{
// Without an icon name the caption is text alone, without text it is the icon alone, and with both
// the icon is added to the text caption.
MCaptionRef ButtonCaption(const MPresetBarButton& data)
{
    if (data.icon.IsEmpty())
        return MCaptionRef(data.caption, 24);
    const int32_t icon = MKeywords::Icons().Find(data.icon);
    if (data.caption.IsEmpty())
        return MCaptionRef::FromIcon(icon, 0);
    MCaptionRef caption(data.caption, 24);
    caption.MakePrivate().SetIcon(icon);
    return caption;
}
} // namespace

MPresetBar::MPresetBar(MControl* parent, MPresetManager& manager)
    : MPanel(parent, MString("PresetBar"), false), m_manager(manager)
{
    layoutRatioY = 0;
    auto row = std::make_unique<MObjectLayout>(this, MObjectLayout::Horizontal);
    MObjectLayout* layout = row.get();
    AddLayout(std::move(row));

    const std::vector<MPresetBarButton>& data = manager.GetBarButtons();
    // m_dataIndex[i] is the manager's record index of m_buttons[i]. The two vectors must stay
    // parallel, as clicks and Refresh go through this mapping.
    m_dataIndex.resize(data.size());
    std::iota(m_dataIndex.begin(), m_dataIndex.end(), 0);
    // Sorts indices, not records, so the manager's own numbering stays valid. Order keys 20, 10,
    // 20 give 1, 0, 2: records with equal keys keep their order.
    std::stable_sort(m_dataIndex.begin(), m_dataIndex.end(),
                     [&](int32_t a, int32_t b) { return data[size_t(a)].orderKey < data[size_t(b)].orderKey; });
    for (int32_t index : m_dataIndex)
    {
        const MPresetBarButton& each = data[size_t(index)];
        auto* button = new MButton(this, each.id, ButtonCaption(each));
        button->SetHelp(each.helpText);
        button->Enable(each.enabled);
        if (each.minWidth > 0)
            button->minimalClientSize.width = each.minWidth;
        // Only the name button stretches: the others keep their icon's width.
        button->layoutRatioX = each.minWidth > 0 ? 1 : 0;
        button->onClick.Connect(this, &MPresetBar::OnButton);
        layout->Add(button);
        m_buttons.push_back(button);
    }
    manager.presetLoaded.Connect(this, &MPresetBar::OnLoaded);
    manager.randomPresetLoaded.Connect(this, &MPresetBar::OnLoaded);
    manager.randomized.Connect(this, &MPresetBar::OnLoaded);
    m_refreshLater.Connect(this, &MPresetBar::OnRefreshLater);
    manager.presetWindowParent = static_cast<MControl*>(this);
    // Comes last because it walks the finished buttons and gives them the current preset caption.
    Refresh();
}

MPresetBar* MPresetBar::AddTo(MControl* owner, MPresetManager& manager)
{
    auto* bar = new MPresetBar(owner, manager);
    // Ownership of the layout moves to the owner, while the returned bar pointer is for the caller
    // to set its callback.
    auto side = std::make_unique<MSideLayout>(owner, MSideLayout::Top);
    side->Add(bar);
    owner->AddLayout(std::move(side));
    return bar;
}

// Brings existing buttons up to date without creating or removing any.
void MPresetBar::Refresh()
{
    m_manager.UpdatePresetCaption();
    const std::vector<MPresetBarButton>& data = m_manager.GetBarButtons();
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        // Guards against a record list that has become shorter since the buttons were built.
        if (size_t(m_dataIndex[i]) >= data.size())
            continue;
        const MPresetBarButton& each = data[size_t(m_dataIndex[i])];
        MButton* button = m_buttons[i];
        // A caption is rebuilt only when its text differs.
        if (!(button->GetCaptionRef().GetText() == each.caption))
            button->SetCaption(ButtonCaption(each));
        button->Enable(each.enabled);
    }
    Invalidate();
}

void MPresetBar::OnButton(MPointEventPayload* payload)
{
    const auto found = std::find(m_buttons.begin(), m_buttons.end(), payload->sender);
    if (found == m_buttons.end())
        return;
    // The management window opens beside the bar's window (the bar itself before it has one).
    MControl* window = GetWindowControl();
    m_manager.presetWindowParent = window ? window : static_cast<MControl*>(this);
    const uint8_t keys = GetKeyState();
    const uint32_t keyState = ((keys & MInputEvent::Ctrl) ? MPresetManager::KeyCtrl : 0u) |
                              ((keys & MInputEvent::Alt) ? MPresetManager::KeyAlt : 0u);
    // From here until the flag is cleared, OnLoaded just sets m_loaded. Each way out of the call
    // has to clear m_inClick, or later loads would no longer be reported.
    m_inClick = true;
    m_loaded = false;
    // A preset that does not load (a damaged one, or one that inflates past the bound) leaves
    // the settings and the current preset as they were; the user is told why.
    bool failed = false;
    MString failure;
    try
    {
        m_manager.ClickBarButton(m_dataIndex[size_t(found - m_buttons.begin())], m_manager.control, keyState);
    }
    catch (const MException& error)
    {
        failed = true;
        failure = error.GetMessage();
    }
    catch (...)
    {
        // Other exceptions go on to the caller, but the flag and the buttons are put in order
        // first.
        m_inClick = false;
        Refresh();
        throw;
    }
    m_inClick = false;
    Refresh();
    // The error is shown after the flag is cleared and the buttons are refreshed, so a load
    // arriving meanwhile is handled at once.
    if (failed)
        GetServices().ShowError(this, failure);
    // Several load events in one click still make one call, and a click that loaded nothing makes
    // none.
    if (m_loaded && onSettingsChanged)
        onSettingsChanged();
}

void MPresetBar::OnLoaded(MEventPayload*)
{
    // Loads the bar started are reported once, after the click; others (the management
    // window's) at once.
    if (m_inClick)
    {
        m_loaded = true;
        return;
    }
    Refresh();
    // Asks for a second refresh through OnRefreshLater, in addition to the one just done.
    m_refreshLater.Post(nullptr, MEventPayload{nullptr, this});
    if (onSettingsChanged)
        onSettingsChanged();
}

void MPresetBar::OnRefreshLater(MEventPayload*)
{
    Refresh();
}
