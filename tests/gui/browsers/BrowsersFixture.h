#pragma once
// The headless GUI with the elements' dialogs for browser tests, a temporary folder, directory
// trees laid out in the owner window, and a record of the selection events they posted.

#include "../elements/ElementsFixture.h"
#include "support/TempDir.h"

#include "gui/browsers/directory/MDirectoryTree.h"

#include <algorithm>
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

    TempDir dir;
    Counter selections;
};

} // namespace thrumwell::test
