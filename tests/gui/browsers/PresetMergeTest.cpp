// Merging preset folders: replace and add modes, keys that ignore case, compressed settings,
// folders merged by name or copied whole, and the two failures.
#include "gui/browsers/presets/MPresetFolderMerge.h"

#include "core/errors/MException.h"
#include "tests/plugin/presets/PresetTestTrees.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

TEST(PresetFolderMerge, ReplaceStampsAndKeepsOwnAttributesOfCompressedPresets)
{
    // Names are matched without regard to case, so "init" in the source finds "Init" here and
    // "Lead" finds "Lead", while "Pad" finds nothing and is appended. All three count towards the
    // result, replaced or new, which gives the 3 below.
    auto dest = Tree(R"(<Presets><preset name="Init" info="mine" Favourite="1" compressed="1">OLD</preset>)"
                     R"(<preset name="Lead"><Gain v="1"/></preset></Presets>)");
    auto src =
        Tree(R"(<PresetBackup><preset name="init" info="theirs" compressed="1">NEW</preset>)"
             R"(<preset name="Lead" info="plain"><Gain v="2"/></preset><preset name="Pad"/></PresetBackup>)");
    EXPECT_EQ(MergePresetFolder(*dest, *src, 0, MPresetMergeMode::Replace), 3);
    EXPECT_EQ(Names(*dest), "Init,Lead,Pad");
    MXMLItem* init = dest->GetFirstSubItem();
    EXPECT_EQ(Str(init->GetValue().ToString()), "NEW");
    EXPECT_EQ(Attr(*init, "info"), "mine") << "compressed settings: own name, information, favourite stay";
    EXPECT_EQ(Attr(*init, "Favourite"), "1");
    EXPECT_EQ(Attr(*init, "ExchangeIndex"), "0");
    MXMLItem* lead = init->GetNext();
    EXPECT_EQ(Attr(*lead, "info"), "plain") << "uncompressed: a deep copy";
    EXPECT_EQ(Attr(*lead->GetFirstSubItem(), "v"), "2");
    EXPECT_EQ(Attr(*lead->GetNext(), "ExchangeIndex"), "0") << "appended presets are stamped too";
}

TEST(PresetFolderMerge, AddTwiceDoublesPresetsAndMergesFoldersByName)
{
    auto dest = Tree(R"(<Presets><Directory Name="pads"><preset name="Old"/></Directory></Presets>)");
    // Five presets lie in this tree at three depths: A, A, P, B1 and B2. The count of 5 expected
    // below therefore covers nested folders and duplicates, but not the item "Other". "Pads" meets
    // the existing "pads" despite the capital letter, whereas "Bass" has no counterpart and is
    // copied whole.
    auto src = Tree(
        R"(<Directory Name="Export"><preset name="A"/><preset name="A"/><Other/>)"
        R"(<Directory Name="Pads"><preset name="P"/></Directory>)"
        R"(<Directory Name="Bass"><preset name="B1"/><Directory Name="Deep"><preset name="B2"/></Directory></Directory>)"
        R"(</Directory>)");
    // An index of -1 means no stamp: the P that is merged into "pads" ends up without an
    // ExchangeIndex, as checked further down. Zero does stamp, as the test before this one shows.
    EXPECT_EQ(MergePresetFolder(*dest, *src, -1, MPresetMergeMode::Add), 5);
    EXPECT_EQ(Names(*dest), "[pads],A,A,[Bass]")
        << "the destination folder keeps its own name; others are skipped";
    EXPECT_EQ(Names(*dest->GetFirstSubItem()), "Old,P");
    EXPECT_EQ(MergePresetFolder(*dest, *src, -1, MPresetMergeMode::Add), 5);
    EXPECT_EQ(Names(*dest), "[pads],A,A,[Bass],A,A");
    EXPECT_EQ(Names(*dest->GetFirstSubItem()), "Old,P,P");
    // The top level reads [pads], A, A, [Bass], so three steps from the first item reach Bass. The
    // second merge put its two presets behind that folder and left the folder where it was.
    MXMLItem* bass = dest->GetFirstSubItem()->GetNext()->GetNext()->GetNext();
    EXPECT_EQ(Names(*bass), "B1,[Deep],B1") << "the copied folder merges by name the second time";
    EXPECT_EQ(Names(*bass->GetFirstSubItem()->GetNext()), "B2,B2");
    EXPECT_EQ(Attr(*dest->GetFirstSubItem()->GetFirstSubItem(), "ExchangeIndex"), "<none>");

    // A copied folder gets the stamp as text on every preset inside it.
    auto fresh = Tree("<Presets/>");
    EXPECT_EQ(MergePresetFolder(*fresh, *src, 7, MPresetMergeMode::Replace), 5);
    MXMLItem* deep = fresh->GetLastSubItem()->GetLastSubItem();
    EXPECT_EQ(Attr(*deep->GetFirstSubItem(), "ExchangeIndex"), "7");

    auto empty = Tree("<Directory Name=\"x\"/>");
    EXPECT_EQ(MergePresetFolder(*fresh, *empty, 0, MPresetMergeMode::Replace), 0);
}

TEST(PresetFolderMerge, FailuresForUnkeyablePresetsAndNamelessFolders)
{
    struct Case
    {
        const char* dest;
        const char* src;
        const char* message;
    };
    const Case cases[] = {
        {R"(<P><preset><Gain/></preset></P>)", R"(<P><preset name="a"/></P>)",
         "Cannot merge presets without names."},
        {R"(<P/>)", R"(<P><preset><Gain/></preset></P>)", "Cannot merge presets without names."},
        {R"(<P/>)", R"(<P><preset name="first"/><Directory/></P>)", "Could not find required attribute"},
    };
    for (const Case& c : cases)
        for (MPresetMergeMode mode : {MPresetMergeMode::Replace, MPresetMergeMode::Add})
        {
            // Both trees are built anew for each mode, because a merge that throws can already
            // have changed its destination. Sharing them would let the Replace run alter what the
            // Add run starts from.
            auto dest = Tree(c.dest), src = Tree(c.src);
            try
            {
                MergePresetFolder(*dest, *src, 0, mode);
                // A merge that returns normally lands here. ADD_FAILURE records the failure
                // without throwing or returning, so the remaining modes and cases still run and
                // are reported too.
                ADD_FAILURE() << c.src << " merged";
            }
            catch (const MException& e)
            {
                // The expected text is searched for inside the message, so further words around it
                // do not fail the test.
                EXPECT_NE(Str(e.GetMessage()).find(c.message), std::string::npos) << Str(e.GetMessage());
            }
        }
    // The presets of the level before the nameless folder are merged already.
    auto dest = Tree("<P/>"), src = Tree(R"(<P><preset name="first"/><Directory/></P>)");
    EXPECT_THROW(MergePresetFolder(*dest, *src, 0, MPresetMergeMode::Add), MException);
    // Nothing is rolled back on the throw. A caller that needs the merge to be all or nothing has
    // to keep its own copy of the destination.
    EXPECT_EQ(Names(*dest), "first");
}
