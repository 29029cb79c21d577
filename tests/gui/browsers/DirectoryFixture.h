#pragma once
// Browser tests whose commands open several modal windows in a row: each window gets a scripted
// reply, whatever window it is (an edit dialog, a message box or a popup menu), and what each
// window showed is kept.

#include "BrowsersFixture.h"

#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"

namespace thrumwell::test
{

class DirectoryTest : public BrowsersTest
{
protected:
    // Answers the windows the command just opened, in turn, one answer each: a text for an edit
    // dialog (null: Cancel), a button index for a message box, a menu value for a popup menu (-1:
    // dismissed). What each box said is kept in shown (rich text as "<rich>"; a menu as its
    // values, "-" a separator).
    struct Reply
    {
        const char* text = nullptr;
        int32_t button = -1;
        int64_t menuValue = -2;
    };
    static Reply Typed(const char* text) { return Reply{text ? text : "", text ? -1 : -2, -2}; }
    static Reply Button(int32_t button) { return Reply{nullptr, button, -2}; }
    static Reply MenuValue(int64_t value) { return Reply{nullptr, -1, value}; }
    void Replies(std::vector<Reply> answers)
    {
        std::vector<std::function<void()>> steps;
        for (const Reply& a : answers)
        {
            steps.push_back([this, a] {
                if (auto* dialog = Front<MEditDialog>())
                {
                    shown.push_back(Str(dialog->GetEditor()->GetText()));
                    if (a.button == -2)
                        dialog->GetCancelButton()->Click(MPoint{});
                    else
                    {
                        dialog->GetEditor()->SetText(S(a.text ? a.text : ""));
                        dialog->GetOkButton()->Click(MPoint{});
                    }
                }
                else if (auto* box = Front<MMessageBox>())
                {
                    MCaptionRef caption = box->GetInfo()->GetCaption(nullptr, MSize{});
                    shown.push_back(caption.Get() && caption.Get()->m_richText ? std::string("<rich>")
                                                                                : Str(caption.GetText()));
                    box->GetButton(std::max(0, a.button))->Click(MPoint{});
                }
                else if (auto* menu = Front<MPopupMenuList>())
                {
                    std::string items;
                    for (int32_t i = 0; i < menu->GetItems().GetCount(); ++i)
                    {
                        MListItem* item = menu->GetMenuItem(i);
                        items += (item->GetEnabled() ? std::to_string(item->GetValue()) : std::string("-")) + " ";
                    }
                    shown.push_back(items);
                    int32_t index = -1;
                    for (int32_t i = 0; i < menu->GetItems().GetCount(); ++i)
                        if (menu->GetMenuItem(i)->GetValue() == a.menuValue && menu->GetMenuItem(i)->GetEnabled())
                            index = i;
                    if (index >= 0)
                        menu->Choose(index);
                    else
                        menu->Dismiss();
                }
                else
                    ADD_FAILURE() << "no modal window in front";
            });
        }
        Play(std::move(steps));
    }

    std::vector<std::string> shown;
};

} // namespace thrumwell::test
