#pragma once
// The headless GUI with the elements' dialogs for browser tests, a temporary folder, directory
// trees laid out in the owner window, and a record of the selection events they posted.

#include "../elements/ElementsFixture.h"
#include "support/TempDir.h"

#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"

#include <algorithm>
#include <functional>
#include <vector>
#include <map>
#include <string>

namespace thrumwell::test
{

inline MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

class BrowsersTest : public ElementsTest
{
protected:
    struct Counter : MEventTarget
    {
        void Hit(MEventPayload* payload) { ++counts[payload->sender]; }
        std::map<void*, int32_t> counts;
    };

    MDirectoryTree* MakeTree(const std::string& root, bool showFiles = false)
    {
        auto* tree = new MDirectoryTree(owner, MString("tree"), S(root), showFiles, false);
        tree->describedItemHeight = 20;
        tree->size = MSize{300, 400};
        tree->UpdatePosition();
        tree->onSelectionChanged.Connect(&selections, &Counter::Hit);
        return tree;
    }
    // The captions of the rows, each followed by a blank.
    static std::string Rows(MDirectoryTree* tree)
    {
        std::string text;
        for (MTreeItem* item : tree->GetRows())
            text += Str(tree->GetItemCaption(item).GetText()) + " ";
        return text;
    }
    // Delivers the posted events; true when the tree had posted its selection event.
    bool PendingSelection(MDirectoryTree* tree)
    {
        Deliver();
        const bool posted = selections.counts[tree] > 0;
        selections.counts.erase(tree);
        return posted;
    }

    // The modal runs to come, one answer each: a text for an edit dialog (null: Cancel), a
    // button index for a message box, a menu value for a popup menu (-1: dismissed). What each
    // box said is kept in shown (rich text as "<rich>"; a menu as its values, "-" a separator).
    struct Answer
    {
        const char* text = nullptr;
        int32_t button = -1;
        int64_t menuValue = -2;
    };
    static Answer Type(const char* text) { return Answer{text ? text : "", text ? -1 : -2, -2}; }
    static Answer Press(int32_t button) { return Answer{nullptr, button, -2}; }
    static Answer Choose(int64_t value) { return Answer{nullptr, -1, value}; }
    void Answers(std::vector<Answer> answers)
    {
        std::vector<std::function<void()>> steps;
        for (const Answer& a : answers)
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
            steps.push_back([] {});
        }
        Steps(std::move(steps));
    }

    TempDir dir;
    Counter selections;
    std::vector<std::string> shown;
};

} // namespace thrumwell::test
