// Opening folders of the directory tree on its worker: a huge folder opens without holding the
// GUI thread, a pending folder shows a placeholder row the selection passes over, and a folder
// closed, removed, deleted on disk or a tree destroyed before the listing arrives loses
// nothing and crashes nothing. Input is injected into the headless window system.

#include "BrowsersFixture.h"

#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/tree/MDirectoryLister.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "support/SanitizerBuild.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

using namespace thrumwell::test;

namespace
{
// One frame at 60 Hz.
constexpr int64_t kFrameNanoseconds = 16'000'000;

int64_t ThreadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct DirectoryListingTest : BrowsersTest
{
    void SetUp() override
    {
        BrowsersTest::SetUp();
        for (const char* folder : {"A/a1", "Big/x0", "Big/x1", "Big/x2", "C/c1"})
            MFile::CreatePath(S(dir.File(folder)));
    }
    // The window point of a row's expander cell or caption (first-level folders, root shown).
    MPoint At(MDirectoryTree* tree, int32_t row, bool expander)
    {
        const int32_t h = tree->GetItemHeight();
        const int32_t x = tree->contentRect.left + tree->leftMargin +
                          (expander ? tree->indent + tree->indent / 2 : 2 * tree->indent + 8);
        return MPoint{tree->windowPosition.x + x,
                      tree->windowPosition.y + tree->contentRect.top + row * h + h / 2};
    }
    void Click(MPoint p)
    {
        system->InjectButton(owner, 0, true, p.x, p.y);
        system->InjectButton(owner, 0, false, p.x, p.y);
        system->Pump();
    }
    void Key(int32_t key)
    {
        system->InjectKey(key, true);
        system->InjectKey(key, false);
        system->Pump();
    }
    std::string Selected(MDirectoryTree* tree)
    {
        return Str(tree->GetItemCaption(tree->GetSelected()).GetText());
    }
    // Delivers posted events until the tree's listings have all arrived; returns the most GUI
    // thread time one delivery took.
    int64_t DeliverListings(MDirectoryTree* tree)
    {
        int64_t longest = 0;
        for (int i = 0; i < 20000 && tree->IsListing(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int64_t before = ThreadNanoseconds();
            Deliver();
            longest = std::max(longest, ThreadNanoseconds() - before);
        }
        EXPECT_FALSE(tree->IsListing()) << "the listings never arrived";
        return longest;
    }
};
} // namespace

TEST_F(DirectoryListingTest, ATenThousandFolderDirectoryOpensWithinAFrameAndItsChildrenArriveLater)
{
    for (int i = 0; i < 10000; ++i)
        std::filesystem::create_directory(dir.File("Big/folder " + std::to_string(i)));
    MDirectoryTree* tree = MakeTree(dir.Path());
    ASSERT_EQ(Rows(tree), "Root A Big C ");
    MDirectoryLister::waitMilliseconds = 0;

    // What listing the folder costs this thread, the yardstick of the opening.
    int64_t listing = ThreadNanoseconds();
    {
        std::vector<std::unique_ptr<MDirectoryNode>> read;
        MDirectoryNode::ListInto(S(dir.File("Big")), false, false, nullptr, read);
        ASSERT_EQ(read.size(), 10003u);
    }
    listing = ThreadNanoseconds() - listing;

    const int64_t before = ThreadNanoseconds();
    Click(At(tree, 2, true));
    const int64_t opening = ThreadNanoseconds() - before;
    // A sanitizer's slow-down leaves the frame budget meaningless; the rest still runs there.
    if (!kSanitizerBuild)
    {
        EXPECT_LT(opening * 4, listing) << "the click held the GUI thread for " << opening / 1000
                                        << " us, listing takes " << listing / 1000 << " us";
        EXPECT_LT(opening, kFrameNanoseconds);
    }
    EXPECT_TRUE(tree->FindNode(S("Big"), false)->IsOpen());

    const int64_t arrival = DeliverListings(tree);
    if (!kSanitizerBuild)
    {
        EXPECT_LT(arrival, kFrameNanoseconds)
            << "taking the children held the GUI thread for " << arrival / 1000 << " us";
    }
    ASSERT_EQ(tree->GetRows().size(), 10007u) << "Root, A, Big, its 10,003 folders and C";
    EXPECT_EQ(Str(tree->GetItemCaption(tree->GetRows()[3]).GetText()), "folder 0");
    EXPECT_EQ(Str(tree->GetItemCaption(tree->GetRows()[10006]).GetText()), "C");
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetRootNode());
}

TEST_F(DirectoryListingTest, APendingFolderShowsAPlaceholderRowTheSelectionPassesOver)
{
    MDirectoryTree* tree = MakeTree(dir.Path(), false, true);
    ASSERT_EQ(Rows(tree), "Root A Big C ");
    MDirectoryLister::waitMilliseconds = 0;
    IconGate gate; // the worker stops at the first folder it finds
    Click(At(tree, 2, true));
    MDirectoryNode* big = tree->FindNode(S("Big"), false);
    EXPECT_EQ(Rows(tree), "Root A Big ... C ");
    EXPECT_TRUE(big->ChildrenPending());
    EXPECT_FALSE(big->IsLeaf()) << "a pending folder keeps its expander";
    EXPECT_EQ(tree->GetCursor(At(tree, 2, true), nullptr), MControl::CursorLink);
    EXPECT_FALSE(tree->GetItemCaption(tree->GetRows()[3]).IsNull());

    // Clicks and keys move around the placeholder and never select it.
    Click(At(tree, 2, false));
    EXPECT_EQ(Selected(tree), "Big");
    Click(At(tree, 3, false));
    EXPECT_EQ(Selected(tree), "Big") << "a click on the placeholder does nothing";
    const struct
    {
        int32_t key;
        const char* selected;
    } keys[] = {{MVirtualKey::Down, "C"},    {MVirtualKey::Up, "Big"}, {MVirtualKey::End, "C"},
                {MVirtualKey::Home, "Root"}, {MVirtualKey::Next, "C"}, {MVirtualKey::Prior, "Root"}};
    for (const auto& k : keys)
    {
        Key(k.key);
        EXPECT_EQ(Selected(tree), k.selected) << "key " << k.key;
        EXPECT_FALSE(tree->GetSelected()->IsPlaceholder());
    }
    Click(At(tree, 2, false));

    // The state names the pending folder open without reading it here.
    MXMLItem state(MString("Tree"));
    tree->SaveState(state);
    EXPECT_TRUE(big->ChildrenPending());

    gate.Open();
    DeliverListings(tree);
    EXPECT_EQ(Rows(tree), "Root A Big x0 x1 x2 C ");
    EXPECT_EQ(Selected(tree), "Big") << "the selection stays";
    EXPECT_FALSE(big->ChildrenPending());

    // The state written while pending reopens the folder.
    tree->ToggleOpen(big);
    ASSERT_EQ(Rows(tree), "Root A Big C ");
    MDirectoryLister::waitMilliseconds = 20000;
    tree->LoadState(state);
    EXPECT_EQ(Rows(tree), "Root A Big x0 x1 x2 C ");
}

TEST_F(DirectoryListingTest, AFolderClosedRemovedOrDeletedBeforeItsListingArrivesLosesNothing)
{
    MDirectoryTree* tree = MakeTree(dir.Path(), false, true);
    ASSERT_EQ(Rows(tree), "Root A Big C ");
    MDirectoryLister::waitMilliseconds = 0;
    MDirectoryNode* big = tree->FindNode(S("Big"), false);

    // Closed and opened again while the first listing runs: the children arrive once.
    {
        IconGate gate;
        tree->ToggleOpen(big);
        tree->ToggleOpen(big);
        EXPECT_EQ(Rows(tree), "Root A Big C ");
        tree->ToggleOpen(big);
        EXPECT_EQ(Rows(tree), "Root A Big ... C ");
        gate.Open();
        DeliverListings(tree);
        EXPECT_EQ(Rows(tree), "Root A Big x0 x1 x2 C ");
        tree->ToggleOpen(big);
    }

    // A folder deleted on disk while it waits for the worker opens empty, without an expander;
    // the folder listed before it arrives whole.
    {
        IconGate gate;
        tree->ToggleOpen(big);
        MDirectoryNode* c = tree->FindNode(S("C"), false);
        tree->ToggleOpen(c);
        EXPECT_EQ(Rows(tree), "Root A Big ... C ... ");
        std::filesystem::remove_all(dir.File("C"));
        gate.Open();
        DeliverListings(tree);
        EXPECT_EQ(Rows(tree), "Root A Big x0 x1 x2 C ");
        EXPECT_TRUE(c->IsLeaf());
        tree->ToggleOpen(big);
    }

    // A pending folder taken out of the tree, with the selection inside it: the listing finds
    // no node and the selection moves next to it.
    {
        IconGate gate;
        tree->ToggleOpen(big);
        tree->SelectItem(big, false);
        tree->RemoveNode(big, false);
        EXPECT_EQ(Rows(tree), "Root A C ");
        EXPECT_EQ(Selected(tree), "A");
        gate.Open();
        DeliverListings(tree);
        EXPECT_EQ(Rows(tree), "Root A C ");
    }

    // A tree destroyed while its worker lists: the posted notice finds nothing.
    {
        IconGate gate;
        tree->ToggleOpen(tree->FindNode(S("A"), false));
        EXPECT_TRUE(tree->IsListing());
        gate.Open();
        delete tree;
        Deliver();
    }
}
