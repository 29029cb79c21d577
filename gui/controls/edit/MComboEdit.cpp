#include "gui/controls/edit/MComboEdit.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

namespace
{
constexpr int32_t kDownTriangleIcon = 11;

MCaptionRef TextCaption(const MString& text)
{
    return MCaptionRef(text, 24);
}
} // namespace

MComboEditItem::MComboEditItem(const MString& text) : MListItem(TextCaption(text), 0), m_text(text) {}

MComboEdit::MComboEdit(MControl* parent, const MString& id, const MString& text)
    : MEdit(parent, id, text, true), m_menu(std::make_unique<MPopupMenuList>(parent, MString()))
{
    CreateMenuButton();
}

MComboEdit::~MComboEdit() = default;

void MComboEdit::CreateMenuButton()
{
    m_menuButton = new MButton(this, MString("Menu"), MCaptionRef::FromIcon(kDownTriangleIcon, 0));
    m_menuButton->SetFlag(UseParentHelp, true);
    m_menuButton->SetFlag(TabStop, false);
    m_menuButton->onClick.Connect(this, &MComboEdit::ShowMenu);
    m_menu->closedEvent.Connect(this, &MComboEdit::OnMenuClosed);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_menuButton);
}

void MComboEdit::ReadDescription(MXMLItem& node)
{
    MEdit::ReadDescription(node);
    MXMLItem* items = node.GetOrAddSubItem(MString("items"));
    MStringArray texts;
    const MXMLKey text(MString("text"));
    for (MXMLItem* item = items->GetFirstSubItem(); item; item = item->GetNext())
        if (item->GetName() == "item")
            texts.Add(item->GetRequiredAttribute(text).ToString());
    SetItems(texts);
}

void MComboEdit::SetItems(const MStringArray& texts)
{
    m_menu->GetItems().Clear();
    for (int32_t i = 0; i < texts.GetCount(); ++i)
        m_menu->AddItem(new MComboEditItem(texts.GetData()[i]));
}

void MComboEdit::ShowMenu(MEventPayload*)
{
    m_menu->Show();
}

void MComboEdit::OnMenuClosed(MEventPayload*)
{
    if (m_menu->GetChosenValue() < 0)
        return;
    if (auto* item = dynamic_cast<MComboEditItem*>(m_menu->GetChosenItem()))
        SetText(item->GetValueText());
}

int32_t MComboEdit::OnEvent(MInputEvent& event)
{
    if ((event.type == MInputEvent::KeyDown || event.type == MInputEvent::KeyUp) &&
        (event.key == MVirtualKey::Up || event.key == MVirtualKey::Down))
    {
        if (event.type == MInputEvent::KeyDown)
            ShowMenu();
        return 1;
    }
    return MEdit::OnEvent(event);
}

bool MComboEdit::GetHelp(MXMLItem& node)
{
    MEdit::GetHelp(node);
    MControl::SetHelpKind(node, "Combo-edit",
                          "Combo-edit control is editable like a normal editor, however you can "
                          "use button located on the right-hand side to show a menu containing "
                          "the predefined values.");
    MControl::AddHelpItem(
        node, "<control>Up, Down or Space key</control> or a click on the button shows the menu.");
    return true;
}
