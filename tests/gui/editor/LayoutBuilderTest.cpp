// The layout builder: the messages of malformed layouts, kinds that build nothing without an
// error, GUI variants and the count check, the whole-scale fit of a stored size, and the
// build guard.

#include "EditorFixture.h"

#include "gui/editor/MControlLink.h"
#include "gui/editor/MSkinControls.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "plugin/frame/MAnalyzerHooks.h"

using namespace editortest;

namespace
{
const std::string kKnob = R"(image="KNOBB")";
} // namespace

TEST_F(EditorTest, MalformedLayoutsGiveTheirMessages)
{
    const std::string prefix = "Error loading control ";
    struct Case
    {
        const char* name;
        std::string layout;
        std::string message;
    } cases[] = {
        {"no background", R"(<plugin Background="nosuch"/>)", "Main image is not available."},
        {"no target", R"(<plugin><control pos="10,20" )" + kKnob + "/></plugin>",
         prefix + " of type .\n\nError: Control at position 10.000000,20.000000 has no target."},
        {"macro 0", R"(<plugin><control target="0" )" + kKnob + "/></plugin>",
         prefix + "0 of type .\n\nError: Control attached to multiparameter -1 by specifying '0' (mp count is 8)."},
        {"macro beyond", R"(<plugin><control target="9" type="switch" image="LP"/></plugin>)",
         prefix + "9 of type switch.\n\nError: Control attached to multiparameter 8 by specifying '9' (mp count is 8)."},
        {"analyzer source", R"(<plugin><control type="analyzer" target="a" source="0"/></plugin>)",
         prefix + "a of type analyzer.\n\nError: Analyzer has invalid source."},
        {"tuner source", R"(<plugin><control type="tuner" target="t" source="17"/></plugin>)",
         prefix + "t of type tuner.\n\nError: Tuner has invalid source."},
        {"lock without targets", R"(<plugin><control type="lock" target="," image="LP"/></plugin>)",
         prefix + ", of type lock.\n\nError: Lock doesn't have any targets."},
        {"lock out of range", R"(<plugin><control type="lock" target="2,9" image="LP"/></plugin>)",
         prefix + "2,9 of type lock.\n\nError: Invalid lock multiparameter number 9."},
        {"missing image", R"(<plugin><control target="1" image="NOPE"/></plugin>)",
         prefix + "1 of type .\n\nError: Height not available."},
        {"missing text image", R"(<plugin><control target="presetprev" image="NOPE"/></plugin>)",
         prefix + "presetprev of type .\n\nError: Image NOPE is not available."},
        {"unknown command", R"(<plugin><control target="frobnicate" image="L"/></plugin>)",
         prefix + "frobnicate of type .\n\nError: Unknown control target 'frobnicate'."},
        {"unknown preset list", R"(<plugin><control target="presetnext" image="R" presetid="nosuch"/></plugin>)",
         prefix + "presetnext of type .\n\nError: Unknown preset ID."},
        {"GUICount 0", R"(<plugin GUICount="0"/>)", "The layout's GUICount is 0; it must be 1 or more."},
        {"GUICount negative", R"(<plugin GUICount="-3"/>)", "The layout's GUICount is -3; it must be 1 or more."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.layout), c.message) << c.name;
}

TEST_F(EditorTest, ItemsThatBuildNothingAndControlsBeforeAFailure)
{
    // A text on a macro number beyond the count has no macro; an unknown kind on a macro builds
    // nothing; a lock item shares its switch.
    ASSERT_EQ(Build(R"(<plugin><control type="text" target="99" text="Hi"/><control type="zzz" target="3"/>)"
                    R"(<control type="lock" target="2,3,4" image="LP"/></plugin>)"),
              "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), 2u);
    auto* text = dynamic_cast<MSkinControl*>(editor.placements[0].control);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->link, nullptr);
    EXPECT_EQ(Str(text->text), "Hi");
    EXPECT_EQ(dynamic_cast<MSkinControl*>(editor.placements[1].control)->GetFrameCount(), 2) << "count forced to 2";

    // The item before a failing one stays built.
    EXPECT_NE(Build(R"(<plugin><control target="1" image="KNOBA" sortindex="5"/><control target="0" image="KNOBA"/></plugin>)"), "");
    ASSERT_EQ(editor.placements.size(), 1u);
    EXPECT_EQ(editor.placements[0].control->sortIndex, 1) << "a sort index is a truth value";
    EXPECT_NE(editor.FindLink(0), nullptr);
}

TEST_F(EditorTest, PositionsAndSizesReadBothSeparators)
{
    ASSERT_EQ(Build(R"(<plugin><control target="1" image="KNOBA" pos="254;371"/>)"
                    R"(<control target="2" image="KNOBB" pos="10,20" size="40;30" static="1"/></plugin>)"),
              "");
    MPluginEditor& editor = Editor();
    ASSERT_EQ(editor.placements.size(), 2u);
    EXPECT_EQ(editor.placements[0].rect.left, 254);
    EXPECT_EQ(editor.placements[0].rect.top, 371);
    EXPECT_EQ(editor.placements[0].rect.right, 254 + 127) << "its own frame size";
    EXPECT_EQ(editor.placements[1].rect.right, 10 + 39);
    EXPECT_EQ(editor.placements[1].rect.bottom, 20 + 29);
    EXPECT_TRUE(editor.placements[1].control->Is(MControl::InputTransparent));
    // Placed at twice the reference image's half size: a window of 1600 pixels shows pixels 1:1.
    int32_t w = 1600, h = 0;
    ASSERT_TRUE(plugin->ResizeEditor(w, h));
    EXPECT_EQ(editor.placements[0].control->position.x, 254);
    EXPECT_EQ(editor.placements[0].control->position.y, 371);
}

TEST_F(EditorTest, GUIVariantsFollowTheStoredIndexAndTheSwitch)
{
    const std::string layout = R"(<plugin GUICount="2"><control target="1" image="KNOBA"/>)"
                               R"(<GUI1><control target="2" image="KNOBB"/><control target="3" image="KNOBB"/></GUI1></plugin>)";
    MXMLItem configuration;
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), 3); // 3 modulo 2
    SaveGlobalConfiguration(plugin, configuration);
    ASSERT_EQ(Build(layout), "");
    MPluginEditor& editor = Editor();
    EXPECT_EQ(editor.guiIndex, 1);
    EXPECT_EQ(editor.placements.size(), 2u);
    ASSERT_EQ(Build(layout), "");
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), 0);
    SaveGlobalConfiguration(plugin, configuration);
    ASSERT_EQ(Build(layout), "");
    EXPECT_EQ(editor.guiIndex, 0);
    EXPECT_EQ(editor.placements.size(), 1u) << "the root item is variant 0";
}

TEST_F(EditorTest, AStoredSizeTooLargeForTheScreenIsScaledAsAWhole)
{
    // 200 % of the natural size on a work area of 1920 by 1040: both sides shrink together.
    plugin->storedEditorWidth = 1600;
    plugin->storedEditorHeight = 1280;
    MPluginEditor& editor = Editor();
    const MSize size = editor.GetEffectiveSize();
    EXPECT_EQ(size.height, 1040);
    EXPECT_EQ(size.width, 1300) << "5:4 kept";
    EXPECT_EQ(plugin->storedEditorWidth, 1300);
    EXPECT_EQ(editor.minimalSize.width, 400);
    EXPECT_EQ(editor.minimalSize.height, 320);
}

TEST_F(EditorTest, ANestedBuildReturnsAtOnce)
{
    MPluginEditor& editor = Editor();
    const size_t built = editor.placements.size();
    plugin->editorBuilding = 1;
    editor.BuildGUI(nullptr);
    EXPECT_EQ(editor.placements.size(), built);
    plugin->editorBuilding = 0;
    MXMLItem broken;
    ParseXML(broken, R"(<plugin Background="nosuch"/>)");
    EXPECT_THROW(editor.BuildGUI(&broken), MException);
    EXPECT_EQ(plugin->editorBuilding.load(), 0) << "released when the build throws";
}

// Analysis displays are the editor's controls; the definition's slots only point at them, are
// cleared under their lock before any teardown, and a second display of one source replaces
// the pointer without deleting the first.
TEST_F(EditorTest, AnalysisSlotsOnlyPointAtTheEditorsDisplays)
{
    struct Display : MControl, MAnalyzerSink
    {
        Display(MControl* parent, int* fed, int* gone) : MControl(parent, MString("Graph")), fed(fed), gone(gone) {}
        ~Display() override { ++*gone; }
        void FeedSources(float**, float**, float**, int32_t samples, int32_t) override { *fed += samples; }
        int *fed, *gone;
    };
    MPluginEditor& editor = Editor();
    MAnalyzerHooks& hooks = plugin->GetDefinition().analyzerHooks;
    int fed = 0, gone = 0;
    auto* first = new Display(&editor, &fed, &gone);
    auto* second = new Display(&editor, &fed, &gone);
    ASSERT_TRUE(hooks.AttachAnalyzer(2, first));
    ASSERT_TRUE(hooks.AttachAnalyzer(2, second));
    hooks.SetActive(true);
    std::vector<float> samples(16);
    float* channels[1] = {samples.data()};
    EXPECT_TRUE(hooks.Feed(2, channels, 16, 1));
    EXPECT_EQ(fed, 16);
    EXPECT_EQ(gone, 0) << "replacing the pointer deletes nothing";
    // A display that goes first detaches itself.
    hooks.Detach(static_cast<MAnalyzerSink*>(second));
    delete second;
    EXPECT_FALSE(hooks.Feed(2, channels, 16, 1));
    ASSERT_TRUE(hooks.AttachAnalyzer(3, first));
    // Closing the editor contents clears the slots; the editor deletes its own controls once.
    plugin->DestroyEditorContents();
    EXPECT_FALSE(hooks.IsActive());
    hooks.SetActive(true);
    EXPECT_FALSE(hooks.Feed(3, channels, 16, 1));
    plugin->DestroyPluginWindow();
    EXPECT_EQ(gone, 2);

    // A build that fails clears what it had registered too.
    ASSERT_TRUE(hooks.AttachAnalyzer(4, nullptr));
    plugin->GetDefinition().root.SetAttributeText(MXMLKey(MString("Background")), MString("nosuch"));
    EXPECT_FALSE(plugin->CreateEditor());
    EXPECT_FALSE(hooks.IsActive());
}
