#pragma once
// The headless GUI for the browser controls: an owner window, temporary folders, and scripted
// answers to the boxes and dialogs a command opens.

#include "../elements/ElementsFixture.h"
#include "support/TempDir.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"

#include <fstream>
#include <string>

namespace thrumwell::test
{

inline MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

inline void Touch(const std::string& path, const std::string& text = "")
{
    std::ofstream(path) << text;
}

class BrowsersTest : public ElementsTest
{
protected:
    // The step that presses button index of the message box in front and records its text.
    std::function<void()> Press(int32_t index)
    {
        return [this, index] {
            auto* box = Front<MMessageBox>();
            ASSERT_NE(box, nullptr) << "a message box was expected";
            boxTexts.push_back(Str(box->GetInfo()->GetCaptionRef().GetText()));
            box->GetButton(index)->Click(MPoint{});
        };
    }
    std::function<void()> Yes() { return Press(0); }
    std::function<void()> No() { return Press(1); }
    // Types the answer into the edit dialog in front and presses OK.
    std::function<void()> Answer(const std::string& text)
    {
        return [this, text] {
            auto* dialog = Front<MEditDialog>();
            ASSERT_NE(dialog, nullptr) << "an edit dialog was expected";
            dialogTitles.push_back(Str(Native(dialog).title));
            dialog->GetEditor()->SetText(S(text));
            dialog->GetOkButton()->Click(MPoint{});
        };
    }

    std::vector<std::string> boxTexts;
    std::vector<std::string> dialogTitles;
};

} // namespace thrumwell::test
