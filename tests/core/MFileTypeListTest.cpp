/*
 * Checks how a semicolon-separated extension text is split, sorted and matched against file paths.
 * One-entry lists run through a table of paths first, then a single type is inspected directly,
 * then a list holding two types is filled, queried and cleared. A type with no extensions accepts
 * any name in the table, while a list with no types accepts none.
 */
#include "core/containers/MFileTypeList.h"

#include "TextTestUtil.h"

#include <gtest/gtest.h>

TEST(MFileTypeListTest, MatchesExtensionsIgnoringCase)
{
    struct Case
    {
        const char* extensions;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"wav;aif;mp3", "song.MP3", true},
        {"wav;aif;mp3", "/music/song.Wav", true},
        {"wav;aif;mp3", "song.flac", false},
        {"wav;aif;mp3", "song", false},
        {"wav;aif;mp3", "/music.wav/song", false}, // the dot belongs to a folder
        {"wav;aif;mp3", "archive.wav.zip", false},
        {"wav;aif;mp3", "mp3", false},
        {"", "anything.xyz", true},
        {"", "README", true},
        {"mp3;;wav", "README", true}, // the empty piece is an empty extension
        {"mp3;;wav", "a.wav", true},
        {"mp3;", "README", false}, // a trailing separator adds nothing
        {"mp3;", "a.mp3", true},
        {";mp3", "README", true},
        {"txt", "notes.", false},
        {";txt", "notes.", true},
    };
    for (const Case& c : cases)
    {
        MFileTypeList list;
        list.Add("Files", MString::FromCString(c.extensions));
        EXPECT_EQ(list.Matches(MString::FromCString(c.path)), c.expected)
            << "\"" << c.extensions << "\" with " << c.path;
    }
}

TEST(MFileTypeListTest, ExtensionsAreSplitAndSorted)
{
    // The doubled separator before flac gives an empty extension, which sorts to the front. That
    // makes eight entries out of seven visible names.
    MFileType type("Audio files", "wav;rf64;maf;AIF;aiff;mp3;;flac");
    EXPECT_EQ(type.GetName(), "Audio files");
    const MStringArray& e = type.GetExtensions();
    const char* expected[] = {"", "AIF", "aiff", "flac", "maf", "mp3", "rf64", "wav"};
    // This has to stop the test on a mismatch, because the loop below indexes eight elements.
    ASSERT_EQ(e.GetCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(e[i], MString::FromCString(expected[i])) << i;
    EXPECT_EQ(MFileType("All", "").GetExtensions().GetCount(), 0);
}

TEST(MFileTypeListTest, ListMatchesWhenAnyTypeDoes)
{
    MFileTypeList list;
    EXPECT_FALSE(list.Matches("a.png")); // an empty list matches nothing
    list.Add("Image files", "png;jpg;jpeg;tga;mimg");
    list.Add("Text files", "txt;rtf;doc;pdf");
    EXPECT_TRUE(list.Matches("/x/Y.JPEG"));
    EXPECT_TRUE(list.Matches("manual.PDF"));
    EXPECT_FALSE(list.Matches("song.wav"));
    EXPECT_EQ(list.GetCount(), 2);
    list.Clear(false, true);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.Matches("a.png"));

    // The extension starts after the last dot of the file name, so "file.tar.gz" gives "gz". A dot
    // in a folder name does not count, while a leading dot does.
    EXPECT_EQ(MFileTypeList::GetExtension("dir.d/file.tar.gz"), "gz");
    EXPECT_EQ(MFileTypeList::GetExtension("dir.d/file"), "");
    EXPECT_EQ(MFileTypeList::GetExtension(".hidden"), "hidden");
}
