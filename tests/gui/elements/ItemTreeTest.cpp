// The item tree: rows, keys and click zones, closing an item that holds the selection, and
// the window state by id: the stored example exactly, unmatched ids falling back, empty ids
// never stored, check states; the list base's row height rules.

#include "ElementsFixture.h"

#include "gui/elements/trees/MItemTree.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"

using namespace thrumwell::test;

namespace
{

MXMLKey TreeKey(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

MCaptionRef Caption(const char* text)
{
    return MCaptionRef(MString::FromCString(text), 24);
}

} // namespace

class ItemTreeTest : public ElementsTest
{
protected:
    // root ("Presets", shown) > A (open) > x, B (closed) > y, and an item without id.
    void SetUp() override
    {
        ElementsTest::SetUp();
        tree = new MItemTree(owner, MString("Folders"));
        root = tree->CreateRoot(MString("root"), Caption("Presets"));
        std::vector<std::unique_ptr<MItemTree::MItem>> children;
        children.push_back(std::make_unique<MItemTree::MItem>(MString("b"), Caption("B")));
        children.push_back(std::make_unique<MItemTree::MItem>(MString("A"), Caption("A")));
        children.push_back(std::make_unique<MItemTree::MItem>(MString(), Caption("No id")));
        MItemTree::AddChildrenSorted(root, std::move(children));
        a = static_cast<MItemTree::MItem*>(root->GetChildren()[1].get());
        b = static_cast<MItemTree::MItem*>(root->GetChildren()[2].get());
        x = MItemTree::AddChild(a, MString("x"), Caption("x"));
        y = MItemTree::AddChild(b, MString("y"), Caption("y"));
        root->SetOpen(true);
        a->SetOpen(true);
        b->SetOpen(false);
        x->SetOpen(false); // new items start open; the leaves of the example are closed
        y->SetOpen(false);
        tree->describedItemHeight = 20;
        tree->size = MSize{200, 100};
        tree->UpdatePosition();
    }
    std::string Rows() const
    {
        std::string s;
        for (MTreeItem* item : tree->GetRows())
            s += Str(item->caption.GetText()) + "|";
        return s;
    }
    int32_t KeyDown(int32_t key)
    {
        MInputEvent e;
        e.type = MInputEvent::KeyDown;
        e.key = key;
        return tree->OnEvent(e);
    }
    int32_t ClickAt(int32_t row, int32_t x0)
    {
        MInputEvent e;
        e.type = MInputEvent::LeftDown;
        e.state = MInputEvent::LeftButton;
        e.x = tree->windowPosition.x + tree->contentRect.left + x0;
        e.y = tree->windowPosition.y + tree->contentRect.top + row * tree->GetItemHeight() + 3;
        return tree->OnEvent(e);
    }
    MItemTree* tree = nullptr;
    MItemTree::MItem *root = nullptr, *a = nullptr, *b = nullptr, *x = nullptr, *y = nullptr;
};

TEST_F(ItemTreeTest, RowsFollowTheOpenItemsAndChildrenAreSortedById)
{
    EXPECT_EQ(Rows(), "Presets|No id|A|x|B|"); // "" < "A" < "b" ignoring case
    EXPECT_EQ(tree->GetSelected(), root);
    EXPECT_EQ(x->level, 2);
    EXPECT_EQ(a->next, b);
}

TEST_F(ItemTreeTest, KeysMoveTheSelectionWithinTheRows)
{
    struct Case
    {
        int32_t key;
        const char* selected;
    };
    KeyDown(MVirtualKey::Up); // on the first row: nothing
    EXPECT_EQ(tree->GetSelected(), root);
    for (Case c : {Case{MVirtualKey::Down, "No id"}, Case{MVirtualKey::Down, "A"}, Case{MVirtualKey::End, "B"},
                   Case{MVirtualKey::Down, "B"}, Case{MVirtualKey::Home, "Presets"}, Case{0x22, "B"} /* Page Down */,
                   Case{MVirtualKey::Up, "x"}})
    {
        KeyDown(c.key);
        EXPECT_EQ(Str(tree->GetSelected()->caption.GetText()), c.selected) << c.key;
    }
    // Enter opens the selected item; its rows follow.
    KeyDown(MVirtualKey::End);
    KeyDown(MVirtualKey::Return);
    EXPECT_EQ(Rows(), "Presets|No id|A|x|B|y|");
}

TEST_F(ItemTreeTest, ClickZonesAndClosingMovesTheSelection)
{
    // With the root shown, A (level 1) has its expander in the second indent step and x's
    // content starts in the third.
    const int32_t h = tree->leftMargin;
    ClickAt(3, h + 2 * tree->indent + 4); // x's caption: selects it
    EXPECT_EQ(tree->GetSelected(), x);
    ClickAt(2, h + 1 * tree->indent + 3); // A's expander: closes A, the selection moves to A
    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(tree->GetSelected(), a);
    EXPECT_EQ(Rows(), "Presets|No id|A|B|");
    EXPECT_EQ(tree->GetCursor(MPoint{tree->windowPosition.x + tree->contentRect.left + h + tree->indent + 3,
                                     tree->windowPosition.y + tree->contentRect.top + 2 * tree->GetItemHeight() + 3},
                              nullptr),
              MControl::CursorLink);

    // Check boxes: the box after the indent steps toggles, the expander zone stays the expander's.
    tree->SetItemChecks(true);
    tree->Actualise();
    const int32_t box = h + 2 * tree->indent + tree->checkBoxSize / 2;
    ClickAt(3, box); // B's check box
    EXPECT_EQ(b->GetCheck(), 1);
    ClickAt(3, box);
    EXPECT_EQ(b->GetCheck(), 0);
}

TEST_F(ItemTreeTest, TheStoredExampleIsExact)
{
    tree->ToggleOpen(b);
    tree->ToggleOpen(b); // B closed again
    ClickAt(3, tree->leftMargin + 2 * tree->indent + 4);
    ASSERT_EQ(tree->GetSelected(), x);
    MXMLItem node(MString("Folders"));
    tree->SaveState(node);

    MXMLItem* selected = node.GetFirstSubItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(Str(selected->GetName()), "selected");
    ASSERT_EQ(selected->GetSubItemCount(), 2);
    EXPECT_EQ(Str(selected->GetFirstSubItem()->GetAttributeText(TreeKey("id"), MString())), "A");
    EXPECT_EQ(Str(selected->GetLastSubItem()->GetAttributeText(TreeKey("id"), MString())), "x");
    EXPECT_EQ(node.FindValue(TreeKey("open"))->ToInt(), 1);
    EXPECT_EQ(node.FindValue(TreeKey("check")), nullptr);
    ASSERT_EQ(node.GetSubItemCount(), 2); // "selected" and A only: B and x store nothing
    MXMLItem* item = selected->GetNext();
    EXPECT_EQ(Str(item->GetName()), "item");
    EXPECT_EQ(Str(item->GetAttributeText(TreeKey("id"), MString())), "A");
    EXPECT_EQ(item->FindValue(TreeKey("open"))->ToInt(), 1);
    EXPECT_EQ(item->GetSubItemCount(), 0);
    EXPECT_EQ(item->GetAttributeCount(), 2);

    // Loaded into a fresh state of the same tree, everything comes back.
    a->SetOpen(false);
    tree->SelectRow(0, false);
    tree->LoadState(node);
    EXPECT_TRUE(a->IsOpen());
    EXPECT_FALSE(b->IsOpen());
    EXPECT_EQ(tree->GetSelected(), x);
}

TEST_F(ItemTreeTest, MissingIdsFallBackAndChecksComeBackAsTicks)
{
    struct Case
    {
        const char* first;
        const char* second;
        MTreeItem* expected;
    };
    for (Case c : {Case{"a", "gone", a}, Case{"A", "X", x}, Case{"nothing", "x", root}, Case{"", "x", root}})
    {
        MXMLItem node(MString("Folders"));
        node.SetAttributeInt(TreeKey("open"), 1);
        MXMLItem* path = node.AddSubItem(MString("selected"));
        path->AddSubItem(MString("item"))->SetAttributeText(TreeKey("id"), MString::FromCString(c.first));
        path->AddSubItem(MString("item"))->SetAttributeText(TreeKey("id"), MString::FromCString(c.second));
        MXMLItem* open = node.AddSubItem(MString("item"));
        open->SetAttributeText(TreeKey("id"), MString("A"));
        open->SetAttributeInt(TreeKey("open"), 1);
        tree->LoadState(node);
        EXPECT_EQ(tree->GetSelected(), c.expected) << c.first << "/" << c.second;
    }
    MXMLItem none(MString("Folders"));
    tree->LoadState(none); // no "selected": the root
    EXPECT_EQ(tree->GetSelected(), root);
    EXPECT_FALSE(a->IsOpen()); // absent "open": closed

    // Check boxes on: a third state is stored as a tick, a closed item keeps its children, and
    // the item without an id is never written.
    tree->SetItemChecks(true);
    b->SetCheck(2);
    y->SetCheck(1);
    static_cast<MTreeItem*>(root->GetChildren()[0].get())->SetCheck(1);
    MXMLItem node(MString("Folders"));
    tree->SaveState(node);
    b->SetCheck(0);
    y->SetCheck(0);
    tree->LoadState(node);
    EXPECT_EQ(b->GetCheck(), 1); // the third state was stored as a tick
    EXPECT_EQ(y->GetCheck(), 1);
    int32_t items = 0;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
        if (Str(sub->GetName()) == "item")
        {
            ++items;
            EXPECT_FALSE(sub->GetAttributeText(TreeKey("id"), MString()).IsEmpty());
        }
    EXPECT_EQ(items, 1); // B (A is closed and unchecked)
}

TEST_F(ItemTreeTest, RowHeightIsTheLargestOfTheThreeAndPixelsStayPixels)
{
    tree->describedItemHeight = 1;
    tree->UpdateItemHeight();
    const int32_t floor = tree->GetItemHeight();
    EXPECT_GE(floor, tree->FontLineHeight());
    EXPECT_GE(floor, tree->ScaleY(tree->GetStyleMetric(MStyle::DefaultTreeItemHeight)));
    tree->describedItemHeight = 40;
    tree->listFlags |= MListControl::ItemHeightInPixels;
    tree->UpdateItemHeight();
    EXPECT_EQ(tree->GetItemHeight(), std::max(40, floor));
    tree->minVisibleRows = 0;
    EXPECT_EQ(tree->GetContentSize().height, 0);
    EXPECT_EQ(tree->GetResizable(), 3);
}

// In single-branch mode a click closes the other branches one level deep: an open child of a
// branch that closed is open again when its branch comes back.
TEST_F(ItemTreeTest, SingleBranchClicksCloseOnlyTheBranchesNotWhatTheyHold)
{
    MItemTree::AddChild(x, MString("deep"), Caption("deep"));
    x->SetOpen(true);
    tree->treeFlags |= MTreeControl::ClickOpens | MTreeControl::CloseOthers;
    tree->size = MSize{200, 200};
    tree->UpdatePosition();
    ASSERT_EQ(Rows(), "Presets|No id|A|x|deep|B|");
    const int32_t content = 60; // right of every expander and check box
    ClickAt(5, content);        // B
    EXPECT_EQ(Rows(), "Presets|No id|A|B|y|");
    EXPECT_TRUE(x->IsOpen());
    ClickAt(2, content); // A
    EXPECT_EQ(Rows(), "Presets|No id|A|x|deep|B|");
    EXPECT_FALSE(b->IsOpen());
}
