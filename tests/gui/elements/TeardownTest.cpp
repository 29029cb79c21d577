// What the GUI classes leave behind when they go, and the file-path drop rule: a path inside
// the root folder by whole components is stored relative, anything else absolute.

#include "ElementsFixture.h"

#include "core/text/MStringArray.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/filepath/MFilePathDrop.h"
#include "gui/elements/trees/MItemTree.h"
#include "gui/graphs/bars/MBarGraphLayer.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "support/TempDir.h"

#include <sys/stat.h>

using namespace thrumwell::test;

namespace
{

// Checks how dropped paths are stored, and that objects destroyed in an inner scope detach from
// whatever outlives them. The drop tests compare plain path strings first, then use real files in
// a temporary folder. Each teardown test keeps one side alive outside the scope, such as this
// listener, a graph editor or a tree item, and inspects it once the other side is gone. The
// listener's connection count is what shows whether a destroyed control left a handler behind.
struct Listener : MEventTarget
{
    int32_t calls = 0;
    void OnAny(MEventPayload*) { ++calls; }
    void OnText(MTextEventPayload*) { ++calls; }
    void OnValue(MValueEventPayload*) { ++calls; }
};

MStringArray Files(const std::string& path)
{
    MStringArray files;
    files.Add(MString::FromCString(path.c_str()));
    return files;
}

} // namespace

TEST(FilePathDrop, WholeComponentsDecideWhatIsInsideTheRoot)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    // Samples2 begins with the text of the root but goes on with a character that is not a
    // separator, so it is outside. The folder counts as inside itself, case and a trailing slash
    // do not matter, "/" holds every absolute path, and an empty folder holds nothing.
    for (Case c : {Case{"/x/Samples/a.wav", "/x/Samples", true}, Case{"/x/Samples2/a.wav", "/x/Samples", false},
                   Case{"/x/Samples", "/x/Samples", true}, Case{"/x/samples/Kick/a.wav", "/X/SAMPLES/", true},
                   Case{"/x/Sam", "/x/Samples", false}, Case{"/y/a.wav", "/", true}, Case{"/x/a", "", false}})
        EXPECT_EQ(MPathIsInsideFolder(MString::FromCString(c.path), MString::FromCString(c.folder)), c.inside)
            << c.path << " in " << c.folder;
}

TEST(FilePathDrop, TheFirstExistingAcceptedFileIsStoredRelativeOrAbsolute)
{
    TempDir dir;
    mkdir(dir.File("Samples").c_str(), 0755);
    mkdir(dir.File("Samples2").c_str(), 0755);
    dir.Write("Samples/a.wav", "x");
    dir.Write("Samples2/b.wav", "x");
    MFilePathTarget target;
    // Only Samples is the root. Its sibling Samples2 shares the leading text, so a bare prefix
    // comparison would wrongly store b.wav as relative.
    target.root = MString::FromCString(dir.File("Samples").c_str());

    ASSERT_TRUE(MAcceptDroppedFiles(target, Files(dir.File("Samples/a.wav"))));
    EXPECT_FALSE(target.absolute);
    EXPECT_EQ(Str(target.path), "a.wav");

    // The same target is reused, so this drop must replace both the path and the flag left by the
    // first one. The refusals below are then checked against this state.
    ASSERT_TRUE(MAcceptDroppedFiles(target, Files(dir.File("Samples2/b.wav"))));
    EXPECT_TRUE(target.absolute);
    EXPECT_EQ(Str(target.path), dir.File("Samples2/b.wav"));

    // Missing, filtered and empty drops change nothing.
    EXPECT_FALSE(MAcceptDroppedFiles(target, Files(dir.File("Samples/none.wav"))));
    // The filter is set only after the missing file was tried, so that refusal is due to the
    // file's absence. a.wav exists and was accepted before, so now only the filter can refuse it.
    target.filter = [](const MString& path) { return path.FindNoCase(MString(".aif"), 0) >= 0; };
    EXPECT_FALSE(MAcceptDroppedFiles(target, Files(dir.File("Samples/a.wav"))));
    EXPECT_FALSE(MAcceptDroppedFiles(target, MStringArray()));
    // A refused drop that still wrote to the target would show here: both refused files lie inside
    // the root and would have cleared the flag.
    EXPECT_TRUE(target.absolute);
    EXPECT_EQ(Str(target.path), dir.File("Samples2/b.wav"));
}

class TeardownTest : public ElementsTest
{};

TEST_F(TeardownTest, DestroyedControlsLeaveNoHandlerConnected)
{
    Listener listener;
    {
        MEditDialog dialog(owner, MString("EditDialog"), MString("T"), MString("x"), true, nullptr, false,
                           MEditDialog::SingleLine, false);
        dialog.textEntered.Connect(&listener, &Listener::OnText);
        // The tree is never deleted here; it goes with its parent dialog, so its two connections
        // must end together with the dialog's own.
        auto* tree = new MItemTree(&dialog, MString("Tree"));
        tree->onSelectionChanged.Connect(&listener, &Listener::OnAny);
        tree->onItemOpenChanged.Connect(&listener, &Listener::OnAny);
        // Without this check, the zero after the scope would also pass if nothing had ever been
        // connected.
        EXPECT_EQ(listener.GetConnectionCount(), 3);
    }
    EXPECT_EQ(listener.GetConnectionCount(), 0);

    {
        MCaptionButtonList list(owner);
        // The list takes over the button, so destroying the list must also end the button's
        // connection.
        MCaptionButton* d = list.Add(new MCaptionButton(MString("Copy"), MCaptionRef(MString("Copy"), 24), false,
                                                        MBoolBinding()));
        d->clickEvent.Connect(&listener, &Listener::OnValue);
        EXPECT_EQ(listener.GetConnectionCount(), 1);
    }
    EXPECT_EQ(listener.GetConnectionCount(), 0);
}

TEST_F(TeardownTest, TheHarmonicBarSetLeavesItsEditor)
{
    auto* editor = new MGraphEditor(owner, MString("Harmonics"));
    {
        MHarmonicBarSet set;
        // The layers are members of the set, so the editor must not delete them; false leaves
        // their ownership with the set.
        editor->AddGraph(&set.levels, false);
        editor->AddGraph(&set.phases, false);
        ASSERT_EQ(editor->GetLayers().size(), 2u);
        EXPECT_EQ(set.levels.flags, MBarGraphLayer::BarsAlongX | MBarGraphLayer::PlainColours);
        EXPECT_EQ(set.levels.barAlpha, 220);
        EXPECT_EQ(set.levels.highlightColourIndex, 4);
    }
    // The set dies before the editor, so its layers must remove themselves from the editor's list,
    // which would otherwise keep pointers to destroyed objects.
    EXPECT_TRUE(editor->GetLayers().empty());
}

TEST_F(TeardownTest, AnOwnedRootGoesWithTheTreeAndAForeignOneStays)
{
    auto* foreign = new MItemTree::MItem(MString("root"), MCaptionRef(MString("R"), 24));
    MItemTree::AddChild(foreign, MString("a"), MCaptionRef(MString("A"), 24));
    {
        MItemTree tree(owner, MString("Tree"));
        // This must happen before the tree is destroyed: a tree that owned its items would free
        // the foreign root, and the check and delete below would then touch freed memory. The cast
        // is needed because ~ widens its operand to int.
        tree.treeFlags &= uint8_t(~MTreeControl::OwnsItems);
        tree.SetRoot(foreign);
        tree.Actualise();
        // The two rows are the root itself and its child, so the tree really was using the foreign
        // items before it went.
        EXPECT_EQ(tree.GetRows().size(), 2u);
    }
    EXPECT_EQ(foreign->GetChildren().size(), 1u);
    delete foreign;
}
