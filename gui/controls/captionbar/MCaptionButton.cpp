#include "gui/controls/captionbar/MCaptionButton.h"

#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <map>

namespace
{

constexpr uint8_t kTypeFlat = 1;
constexpr uint8_t kTypeButton = 9;

// GUI thread only, like the controls themselves.
std::map<const MControl*, MCaptionButtonList*>& Lists()
{
    static std::map<const MControl*, MCaptionButtonList*> lists;
    return lists;
}

// The list AddCaptionButton makes lives with its control, in the control's tag table.
constexpr uint32_t kOwnListTag = 0x4E544243; // 'CBTN'

struct OwnList : MTaggedObject
{
    explicit OwnList(MControl* owner) : list(owner) {}
    MCaptionButtonList list;
};

void PlaceOwnButtons(MControl* window, MControl* panel, MLayout& row)
{
    if (MCaptionButtonList* list = MCaptionButtonList::ForOwner(window))
        list->BuildInto(panel, row);
}

} // namespace

MCaptionButton::MCaptionButton(const MString& buttonId, const MCaptionRef& buttonCaption, bool toggle,
                               const MBoolBinding& boundState)
    : caption(buttonCaption), switchedCaption(MString(), 8), valueCaption(MString(), 8),
      wideCaption(MString(), 8), state(boundState), id(buttonId)
{
    valueBinding.Set(0);
    options = uint8_t((options & ~OptToggle) | (toggle ? OptToggle : 0));
}

MCaptionButton::~MCaptionButton() = default;

MCaptionButtonList::MCaptionButtonList(MControl* owner) : m_owner(owner)
{
    if (owner)
        Lists()[owner] = this;
}

MCaptionButtonList::~MCaptionButtonList()
{
    auto found = Lists().find(m_owner);
    if (found != Lists().end() && found->second == this)
        Lists().erase(found);
}

MCaptionButtonList* MCaptionButtonList::ForOwner(const MControl* owner)
{
    auto found = Lists().find(owner);
    return found == Lists().end() ? nullptr : found->second;
}

void MCaptionButtonList::InstallStyleHook()
{
    MTexturedStyle::ownCaptionButtons = &PlaceOwnButtons;
    MControl::captionButtonStates.save = [](const MControl* owner, MXMLItem& node) {
        const MCaptionButtonList* list = ForOwner(owner);
        return list && list->SaveState(node);
    };
    MControl::captionButtonStates.load = [](const MControl* owner, MXMLItem& node) {
        if (MCaptionButtonList* list = ForOwner(owner))
            list->LoadState(node);
    };
}

MCaptionButton* MCaptionButtonList::Add(MCaptionButton* definition)
{
    m_definitions.emplace_back(definition);
    definition->owner = m_owner;
    if ((definition->colour >> 24) == 0 && m_owner)
        definition->colour = m_owner->colorize;
    return definition;
}

std::vector<MButton*> MCaptionButtonList::Build(MControl* bar)
{
    bar->DeleteLayouts();
    auto row = std::make_unique<MObjectLayout>(bar, MObjectLayout::Horizontal);
    std::vector<MButton*> built = BuildInto(bar, *row);
    bar->AddLayout(std::move(row));
    return built;
}

std::vector<MButton*> MCaptionButtonList::BuildInto(MControl* bar, MLayout& row)
{
    std::vector<MCaptionButton*> sorted;
    for (auto& d : m_definitions)
        sorted.push_back(d.get());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MCaptionButton* a, const MCaptionButton* b) { return a->order < b->order; });

    for (MControl* spacer : m_spacers)
    {
        row.RemoveChild(spacer);
        delete spacer;
    }
    m_spacers.clear();
    std::vector<MButton*> built;
    for (MCaptionButton* d : sorted)
    {
        MButton* button = nullptr;
        for (auto& [control, definition] : m_controls)
            if (definition == d && control->GetParent() == bar)
                button = control;
        if (!button)
        {
            button = new MButton(bar, d->id, d->caption);
            button->destroyEvent.Connect(this, &MCaptionButtonList::OnButtonDestroyed);
            button->onClick.Connect(this, &MCaptionButtonList::OnButtonClick);
            button->rawInputEvent.Connect(this, &MCaptionButtonList::OnButtonInput);
            m_controls.emplace_back(button, d);
        }
        else
        {
            button->SetCaption(d->caption);
            button->SetVisible(true);
        }
        button->SetHelp(d->help);
        button->SetVisible((d->options & MCaptionButton::OptVisible) != 0);
        button->SetFlag(MControl::InputTransparent, (d->options & MCaptionButton::OptPassThrough) != 0);
        const bool ownerOn = !d->owner || d->owner->IsEnabledInTree();
        button->Enable((d->options & MCaptionButton::OptEnabled) != 0 &&
                       ((d->options & MCaptionButton::OptFollowsOwnerSwitch) == 0 || ownerOn));
        button->colorize = d->colour;
        button->controlType = (d->options & MCaptionButton::OptFlat) ? kTypeFlat : kTypeButton;
        button->captionAlpha = (d->options2 & MCaptionButton::Opt2FullOpacity) ? 255 : 180;
        button->layoutRatioX = d->layoutRatio;
        button->minimalClientSize.width = d->minimalWidth;
        button->SetFlag(MControl::AutoMinWidth, (d->options2 & MCaptionButton::Opt2AutoSize) != 0);
        if (d->options2 & MCaptionButton::Opt2LookFlag)
            button->lookFlags |= MButton::ButtonColored;
        if (d->options2 & MCaptionButton::Opt2WideCaption)
            button->SetWideCaption(d->wideCaption);
        const bool toggle = (d->options & MCaptionButton::OptToggle) != 0;
        button->buttonFlags = uint8_t(toggle ? button->buttonFlags | MButton::Switchable
                                             : button->buttonFlags & ~MButton::Switchable);
        if (toggle)
        {
            button->buttonFlags = uint8_t((d->options2 & MCaptionButton::Opt2Unswitchable)
                                              ? button->buttonFlags | MButton::Unswitchable
                                              : button->buttonFlags & ~MButton::Unswitchable);
            if (d->options2 & MCaptionButton::Opt2UseSwitchedCaption)
                button->SetSwitchedCaption(d->switchedCaption);
            else
                button->ClearSwitchedCaption();
            button->switched.Assign(MBoolBinding::Outside(d->state.Place()));
        }
        button->SetAlternateCaption(d->valueCaption);
        button->alternate.Assign(MBoolBinding::Outside(d->valueBinding.Place()));
        d->currentControl = button;

        row.Add(button);
        // The spacer after a button, unless it is the first placed in this build.
        if ((d->options2 & MCaptionButton::Opt2SpacerAfter) && !built.empty())
        {
            auto* spacer = new MControl(bar, MString());
            spacer->minimalClientSize = MSize{8, 1};
            spacer->layoutRatioX = 0;
            spacer->layoutRatioY = 0;
            row.Add(spacer);
            m_spacers.push_back(spacer);
        }
        built.push_back(button);
    }
    return built;
}

void MCaptionButtonList::OnButtonClick(MEventPayload* payload)
{
    auto* button = static_cast<MButton*>(payload->sender);
    for (auto& [control, d] : m_controls)
    {
        if (control != button)
            continue;
        d->state.Set(button->IsOn() ? 1 : 0);
        d->OnStateChanged();
        MValueEventPayload click;
        click.sender = d->owner;
        click.value = int64_t(reinterpret_cast<intptr_t>(d));
        d->clickEvent.ExecuteImmediately(&click);
        return;
    }
}

void MCaptionButtonList::OnButtonDestroyed(MEventPayload* payload)
{
    // The bar that held the button went (its style made the caption row anew).
    for (auto it = m_controls.begin(); it != m_controls.end();)
        if (it->first == payload->sender)
        {
            if (it->second->currentControl == it->first)
                it->second->currentControl = nullptr;
            it = m_controls.erase(it);
        }
        else
            ++it;
}

void MCaptionButtonList::OnButtonInput(MInputEventPayload* payload)
{
    for (auto& [control, d] : m_controls)
        if (control == payload->sender)
        {
            MInputEventPayload copy(*payload);
            copy.queue = nullptr;
            d->inputEvent.ExecuteImmediately(&copy);
            return;
        }
}

bool MCaptionButtonList::SaveState(MXMLItem& node) const
{
    bool wrote = false;
    for (auto& d : m_definitions)
        if (d->options & MCaptionButton::OptToggle)
        {
            node.SetAttribute(MXMLKey(d->id), MVariant()).SetInt8(d->GetState() ? 1 : 0);
            wrote = true;
        }
    return wrote;
}

void MCaptionButtonList::LoadState(MXMLItem& node)
{
    for (auto& d : m_definitions)
        if (d->options & MCaptionButton::OptToggle)
            if (const MVariant* v = node.FindValue(MXMLKey(d->id)))
                d->state.Set(v->ToInt() != 0 ? 1 : 0);
}

MCaptionButton* MControl::AddCaptionButton(MCaptionButton* button)
{
    MCaptionButtonList* list = MCaptionButtonList::ForOwner(this);
    if (!list)
    {
        auto* own = new OwnList(this);
        if (tags.InsertOwned(kOwnListTag, own) < 0)
        {
            delete own;
            delete button;
            throw MException(MString("MControl::AddCaptionButton"),
                             MString("The control has no room for caption buttons."));
        }
        list = &own->list;
    }
    return list->Add(button);
}
