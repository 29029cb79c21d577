// Faces, fonts, the system font scan and text layout, against DejaVu fonts copied into the
// sandbox's global "Fonts" folder (so the system folders are never scanned) and fc-query as
// the independent reference for names.
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MSystemFontList.h"
#include "graphics/text/MTextLayout.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string Std(const MString& text)
{
    const MBuffer bytes = text.ToUTF8(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const char* const kFiles[] = {"DejaVuSans.ttf",
                              "DejaVuSans-Bold.ttf",
                              "DejaVuSans-Oblique.ttf",
                              "DejaVuSans-BoldOblique.ttf",
                              "DejaVuSans-ExtraLight.ttf",
                              "DejaVuSansMono.ttf",
                              "DejaVuSansMono-Bold.ttf",
                              "DejaVuSansMono-Oblique.ttf",
                              "DejaVuSerif.ttf"};

std::string FontsFolder()
{
    return Std(MModule::GetDataPath_Global("Fonts"));
}

std::string CachePath()
{
    return Std(MModule::GetDataPath_File_User("SystemFonts11all.cache", false));
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class FontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = FontsFolder();
        MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
        for (const char* name : kFiles)
            MFile::CopyFile(MString::FromCString((kDejaVu + name).c_str()),
                            MString::FromCString((folder + "/" + name).c_str()));
        std::remove(CachePath().c_str());
    }
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }

    static MFontRequest Request(const char* family, double height, bool bold = false, bool italic = false,
                                bool allow = false)
    {
        MFontRequest r;
        r.family = MString::FromCString(family);
        r.height = height;
        r.bold = bold;
        r.italic = italic;
        r.allowOtherStyle = allow;
        return r;
    }
};

std::string FaceOfFile(const std::string& path)
{
    for (int32_t i = 0; i < MSystemFontList::GetCount(); ++i)
        if (Std(MSystemFontList::Get(i).Path) == path)
            return Std(MSystemFontList::Get(i).Face);
    return "<missing>";
}
} // namespace

TEST_F(FontTest, ScanNamesMatchFcQueryAndTheCacheSparesTheSecondScan)
{
    std::remove(CachePath().c_str());
    const int64_t before = MSystemFontList::GetOpenedFileCount();
    MFont::EnsureSystemFonts();
    EXPECT_EQ(MSystemFontList::GetOpenedFileCount() - before, int64_t(std::size(kFiles)));
    ASSERT_EQ(MSystemFontList::GetCount(), int32_t(std::size(kFiles)));
    for (const char* name : kFiles)
    {
        const std::string path = FontsFolder() + "/" + name;
        const std::string family = Shell("fc-query -f '%{family[0]}' '" + path + "'");
        const std::string style = Shell("fc-query -f '%{style[0]}' '" + path + "'");
        // The family and the style's words other than those the flags say.
        std::string face = family, word;
        for (std::istringstream words(style); words >> word;)
        {
            std::string lower = word;
            for (char& c : lower)
                c = char(std::tolower(c));
            if (lower != "regular" && lower != "book" && lower != "roman" && lower != "normal" &&
                lower != "bold" && lower != "italic" && lower != "oblique")
                face += " " + word;
        }
        EXPECT_EQ(FaceOfFile(path), face) << name;
    }
    // Sorted by face, then regular before bold.
    for (int32_t i = 1; i < MSystemFontList::GetCount(); ++i)
        EXPECT_LE(CompareNoCase(MSystemFontList::Get(i - 1).Face, MSystemFontList::Get(i).Face), 0);

    // A second process start reads the cache and opens nothing.
    MFont::ShutdownLibrary();
    MFont::InitializeLibrary();
    const int64_t second = MSystemFontList::GetOpenedFileCount();
    MFont::EnsureSystemFonts();
    EXPECT_EQ(MSystemFontList::GetOpenedFileCount(), second);
    EXPECT_EQ(FaceOfFile(FontsFolder() + "/DejaVuSans-BoldOblique.ttf"), "DejaVu Sans");
    EXPECT_EQ(FaceOfFile(FontsFolder() + "/DejaVuSans-ExtraLight.ttf"), "DejaVu Sans ExtraLight");
}

TEST_F(FontTest, CorruptCacheIsRebuiltNotTrusted)
{
    MFont::EnsureSystemFonts(); // makes sure a cache exists
    // A cache of the older naming (the style's every word in the face) is not trusted either.
    const std::string older = "<MSystemFontCacheAll><Font Path=\"" + FontsFolder() +
                              "/DejaVuSans.ttf\" Face=\"DejaVu Sans Book\"/></MSystemFontCacheAll>";
    // And one of ASCII names, where accents were '?'.
    const std::string ascii = "<MSystemFontCacheAll Faces=\"2\"><Font Path=\"" + FontsFolder() +
                              "/DejaVuSans.ttf\" Face=\"D?j?Vu Sans\"/></MSystemFontCacheAll>";
    for (const std::string& bytes : {std::string("garbage that is no tree"), std::string("\x1f\x8b\x08", 3),
                                     std::string("<Other><Font Path=\"x\" Face=\"Evil\"/></Other>"), older, ascii})
    {
        MFont::ShutdownLibrary();
        {
            std::ofstream(CachePath(), std::ios::binary) << bytes;
        }
        MFont::InitializeLibrary();
        const int64_t before = MSystemFontList::GetOpenedFileCount();
        MFont::EnsureSystemFonts();
        EXPECT_EQ(MSystemFontList::GetOpenedFileCount() - before, int64_t(std::size(kFiles)));
        EXPECT_EQ(MSystemFontList::GetCount(), int32_t(std::size(kFiles)));
        EXPECT_NE(thrumwell::test::ReadFileBytes(CachePath()), bytes);
    }
    // The rebuilt cache serves the next start.
    MFont::ShutdownLibrary();
    MFont::InitializeLibrary();
    const int64_t before = MSystemFontList::GetOpenedFileCount();
    MFont::EnsureSystemFonts();
    EXPECT_EQ(MSystemFontList::GetOpenedFileCount(), before);
    EXPECT_EQ(MSystemFontList::GetCount(), int32_t(std::size(kFiles)));
}

TEST_F(FontTest, FacesAreSharedAndReleased)
{
    {
        MFont a, b, c;
        a.Set(Request("DejaVu Sans", 12));
        b.Set(Request("dejavu sans", 12.00001));
        c.Set(Request("DejaVu Sans", 12.001));
        ASSERT_NE(a.GetFace(), nullptr);
        EXPECT_EQ(a.GetFace(), b.GetFace());
        EXPECT_NE(a.GetFace(), c.GetFace());
        EXPECT_EQ(a.GetFace()->GetRefCount(), 2);
        EXPECT_EQ(MFontFace::GetListedCount(), 2);
        MFontFace* face = a.GetFace();
        a.Set(Request("DejaVu Sans", 12)); // same request: kept
        EXPECT_EQ(a.GetFace(), face);
        b.Clear();
        EXPECT_EQ(face->GetRefCount(), 1);
    }
    EXPECT_EQ(MFontFace::GetListedCount(), 0);
}

// A face at another size of a listed file takes the file's bytes from the listed face (a
// resize drag asks for every font at each new size): gone from the disk, the file still serves
// a new size, and the faces keep their own glyphs.
TEST_F(FontTest, FacesOfOneFileAtOtherSizesShareItsBytes)
{
    const thrumwell::test::TempDir dir;
    const std::string path =
        dir.Write("Sans.ttf", thrumwell::test::ReadFileBytes(kDejaVu + "DejaVuSans.ttf"));
    MFontDescription d;
    d.Face = MString::FromCString("Sans Copy");
    d.Path = MString::FromCString(path.c_str());
    MFontFace* small = MFontFace::Acquire(d, 10, 0);
    std::remove(path.c_str());
    MFontFace* large = nullptr;
    ASSERT_NO_THROW(large = MFontFace::Acquire(d, 20, 0));
    ASSERT_NE(large, small);
    EXPECT_GT(large->GetGlyph(u'W')->mask->GetWidth(), small->GetGlyph(u'W')->mask->GetWidth());
    small->Release();
    MFontFace* larger = MFontFace::Acquire(d, 30, 0); // the bytes live on with the last face
    EXPECT_GT(larger->GetGlyph(u'W')->mask->GetWidth(), large->GetGlyph(u'W')->mask->GetWidth());
    larger->Release();
    large->Release();
    EXPECT_THROW(MFontFace::Acquire(d, 12, 0), MException); // none listed: read from the disk
}

TEST_F(FontTest, MissingStylesAreSynthesisedOrRefused)
{
    MFont font;
    font.Set(Request("DejaVu Serif", 12, true, true, true));
    ASSERT_NE(font.GetFace(), nullptr);
    EXPECT_TRUE(font.GetFace()->bold && font.GetFace()->italic);
    MFont regular;
    regular.Set(Request("DejaVu Serif", 12));
    // Widened by 1.25 (hinting rounds the advance).
    const int32_t wide = font.GetGlyph('M')->advanceX, plain = regular.GetGlyph('M')->advanceX;
    EXPECT_NEAR(double(wide) / plain, 1.25, 0.1);

    const auto message = [](const MFontRequest& r) {
        try
        {
            MFont f;
            f.Set(r);
        }
        catch (const MException& e)
        {
            return Std(e.GetMessage());
        }
        return std::string();
    };
    EXPECT_EQ(message(Request("DejaVu Serif", 12, true)),
              "Font DejaVu Serif was not found in the system with correct styles.");
    EXPECT_EQ(message(Request("No Such Family", 12)), "Font No Such Family was not found in the system.");
}

// A request is served by the face of its weight and slant, whatever names the family's files
// give their styles ("Book", "Oblique"); faces of other weights (ExtraLight) are families of
// their own; with other styles allowed, missing styles are synthesised onto a face that has
// none the request lacks, a real bold before a real slant.
TEST_F(FontTest, RequestsGetTheFaceOfTheirWeightAndSlant)
{
    struct Case
    {
        const char* family;
        bool bold, italic, allow;
        const char* file;
    } cases[] = {
        {"DejaVu Sans", false, false, false, "DejaVuSans.ttf"},
        {"dejavu sans", true, false, false, "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans", false, true, false, "DejaVuSans-Oblique.ttf"},
        {"DejaVu Sans", true, true, false, "DejaVuSans-BoldOblique.ttf"},
        {"DejaVu Sans", false, false, true, "DejaVuSans.ttf"},
        {"DejaVu Sans ExtraLight", false, false, false, "DejaVuSans-ExtraLight.ttf"},
        {"DejaVu Sans ExtraLight", true, false, true, "DejaVuSans-ExtraLight.ttf"},
        {"DejaVu Sans Mono", true, true, true, "DejaVuSansMono-Bold.ttf"},
        {"DejaVu Serif", false, true, true, "DejaVuSerif.ttf"},
    };
    for (const Case& c : cases)
    {
        MFont font;
        font.Set(Request(c.family, 12, c.bold, c.italic, c.allow));
        ASSERT_NE(font.GetFace(), nullptr) << c.family;
        EXPECT_EQ(Std(font.GetFace()->Path), FontsFolder() + "/" + c.file)
            << c.family << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
        EXPECT_EQ(font.GetFace()->bold != 0, c.bold);
        EXPECT_EQ(font.GetFace()->italic != 0, c.italic);
    }
}

// Families are ordered and found ignoring case and accents.
TEST_F(FontTest, FamiliesSortAndAreFoundIgnoringCaseAndAccents)
{
    MFont::EnsureSystemFonts();
    const auto add = [](const char16_t* face, const char* path, bool bold, bool italic) {
        auto* d = new MFontDescription;
        d->Face = MString::FromUTF16(face, int32_t(std::char_traits<char16_t>::length(face)));
        d->Path = MString::FromCString(path);
        d->bold = bold;
        d->italic = italic;
        MSystemFontList::Append(d);
    };
    add(u"\u00C9lan Italic", "italic", false, true);
    add(u"\u00E9lan", "bold", true, false);
    add(u"Elan", "regular", false, false);
    add(u"\u00CBlan", "bold italic", true, true);
    MSystemFontList::Sort();
    for (int32_t i = 1; i < MSystemFontList::GetCount(); ++i)
        EXPECT_LE(CompareNoCase(MSystemFontList::Get(i - 1).Face, MSystemFontList::Get(i).Face), 0);
    const auto find = [](const char16_t* family, bool bold, bool italic) {
        MFontDescription d;
        MFont::FindSystemFont(MString::FromUTF16(family, int32_t(std::char_traits<char16_t>::length(family))),
                              bold, italic, false, d);
        return Std(d.Path);
    };
    EXPECT_EQ(find(u"ELAN", false, false), "regular");
    EXPECT_EQ(find(u"\u00E8lan", true, false), "bold");
    EXPECT_EQ(find(u"elan", true, true), "bold italic");
    EXPECT_EQ(find(u"\u00C9LAN italic", false, true), "italic");
}

// Families and styles with accents are listed as the name table spells them (FreeType's own
// names are ASCII with '?'), found by either spelling in any case, and kept so by the cache.
TEST_F(FontTest, AccentedNamesComeFromTheNameTable)
{
    MFont::EnsureSystemFonts(); // the cache knows the installed fonts
    // Without accents the family is DejaVu Sans Mono's: its files step aside meanwhile.
    const char* const mono[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf"};
    thrumwell::test::TempDir aside;
    for (const char* name : mono)
        ASSERT_EQ(std::rename((FontsFolder() + "/" + name).c_str(), (aside.Path() + "/" + name).c_str()), 0);
    const std::string files[] = {FontsFolder() + "/accented_family.ttf", FontsFolder() + "/accented_typographic.ttf"};
    for (const char* name : {"accented_family.ttf", "accented_typographic.ttf"})
        MFile::CopyFile(MString::FromCString((std::string(THRUMWELL_TEST_DATA "/fonts/") + name).c_str()),
                        MString::FromCString((FontsFolder() + "/" + name).c_str()));
    const auto find = [](const char* family) {
        MFontDescription d;
        try
        {
            MFont::FindSystemFont(MTextFromUTF8(family, int64_t(std::strlen(family))), false, false, false, d);
        }
        catch (const MException& e)
        {
            return Std(e.GetMessage());
        }
        return Std(d.Path);
    };
    for (int run = 0; run < 2; ++run) // the second from the cache
    {
        SCOPED_TRACE(run);
        MFont::ShutdownLibrary();
        MFont::InitializeLibrary();
        const int64_t before = MSystemFontList::GetOpenedFileCount();
        MFont::EnsureSystemFonts();
        EXPECT_EQ(MSystemFontList::GetOpenedFileCount() - before, run == 0 ? 2 : 0);
        EXPECT_EQ(FaceOfFile(files[0]), "D\u00e9j\u00e0Vu Sans Mono");
        EXPECT_EQ(FaceOfFile(files[0]), Shell("fc-query -f '%{family[0]}' '" + files[0] + "'"));
        EXPECT_EQ(FaceOfFile(files[1]), "D\u00e9j\u00e0Vu Sans Mono L\u00e9g\u00e8re");
        for (const char* spelling :
             {"D\u00e9j\u00e0Vu Sans Mono", "Dejavu sans mono", "D\u00c9J\u00c0VU SANS MONO", "DejaVu Sans Mono"})
            EXPECT_EQ(find(spelling), files[0]) << spelling;
        for (const char* spelling : {"D\u00e9j\u00e0Vu Sans Mono L\u00e9g\u00e8re", "dejavu sans mono legere"})
            EXPECT_EQ(find(spelling), files[1]) << spelling;
    }
    // The other tests see the installed fonts only.
    MFont::ShutdownLibrary();
    for (const std::string& file : files)
        std::remove(file.c_str());
    for (const char* name : mono)
        EXPECT_EQ(std::rename((aside.Path() + "/" + name).c_str(), (FontsFolder() + "/" + name).c_str()), 0);
    std::remove(CachePath().c_str());
    MFont::InitializeLibrary();
}

// Fonts that outlive the library's stop keep a working face: new glyphs still render, and the
// faces (shared and private) go with their last holder.
TEST_F(FontTest, FontsOutlivingTheLibraryKeepWorkingFaces)
{
    auto shared = std::make_unique<MFont>(), again = std::make_unique<MFont>();
    shared->Set(Request("DejaVu Sans", 12));
    again->Set(Request("DejaVu Sans", 12));
    const std::string bytes = thrumwell::test::ReadFileBytes(kDejaVu + "DejaVuSansMono.ttf");
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    auto own = std::make_unique<MFont>();
    own->SetFromStream(stream, false, false, 12, 0);
    ASSERT_NE(shared->GetFace(), nullptr);
    ASSERT_EQ(shared->GetFace(), again->GetFace());
    MFont::ShutdownLibrary();
    EXPECT_EQ(shared->GetFace()->GetRefCount(), 2);
    for (MFont* font : {shared.get(), own.get()})
    {
        const MGlyph* g = font->GetGlyph(u'\u00DF'); // not drawn before the stop
        EXPECT_NE(g->mask, nullptr);
        EXPECT_GT(g->advanceX, 0);
    }
    again.reset();
    EXPECT_NE(shared->GetGlyph('Q')->mask, nullptr);
    shared.reset();
    own.reset();
    // A new start opens faces as before.
    MFont::InitializeLibrary();
    MFont next;
    next.Set(Request("DejaVu Sans", 13));
    ASSERT_NE(next.GetFace(), nullptr);
    EXPECT_NE(next.GetGlyph('W')->mask, nullptr);
}

TEST_F(FontTest, MissingCharacterIsCachedWithoutMask)
{
    MFont font;
    font.Set(Request("DejaVu Sans", 12));
    const MGlyph* g = font.GetFace()->GetGlyph(0xE000); // private use: not in the font
    EXPECT_EQ(g->glyphIndex, 0u);
    EXPECT_EQ(g->mask, nullptr);
    EXPECT_EQ(font.GetFace()->GetGlyph(0xE000), g);
    EXPECT_EQ(font.GetFace()->GetGlyph(0x3A9), font.GetFace()->GetGlyph(0x3A9)); // hashed, cached
    EXPECT_NE(font.GetFace()->GetGlyph(0x3A9)->mask, nullptr);
}

// A bitmap-only font whose 10-pixel rows are stored one bit per pixel, two bytes a row.
TEST_F(FontTest, OneBitStrikeIsConvertedByPitch)
{
    const std::string bytes = thrumwell::test::ReadFileBytes(THRUMWELL_TEST_DATA "/fonts/strike1bit.bdf");
    ASSERT_FALSE(bytes.empty());
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    MFont font;
    font.SetFromStream(stream, false, false, 10, 0);
    const MGlyph* g = font.GetGlyph('A');
    ASSERT_NE(g->mask, nullptr);
    ASSERT_EQ(g->mask->GetWidth(), 10);
    ASSERT_EQ(g->mask->GetHeight(), 3);
    const char* rows[] = {"##########", "#........#", "#.#.#.#.#."};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(g->mask->Row(y)[x], rows[y][x] == '#' ? 255 : 0) << x << "," << y;
    EXPECT_EQ(g->advanceX, 11 * 64);
}

// Layout tables with a monospaced face, so widths count characters.
class LayoutTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        font.Set(Request("DejaVu Sans Mono", 12));
        adv = font.Advance(font.GetGlyph('a')->advanceX);
        lineHeight = font.GetFace()->GetLineHeight();
    }
    // The face goes before the library stops, as a style lets its fonts go.
    void TearDown() override
    {
        font.Clear();
        FontTest::TearDown();
    }
    // The characters handed out, lines separated by '|', and the x of each line's first cell.
    std::string Lay(const char* text, int32_t columns, uint8_t flags, std::vector<int32_t>* starts = nullptr,
                    std::vector<int32_t>* xs = nullptr)
    {
        MTextStringSource source(MString::FromCString(text), &font);
        MTextLayout layout;
        layout.Begin(MRect{0, 0, columns * adv - 1, 1000}, &source, flags);
        std::string out;
        MTextCell cell;
        int32_t y = -1;
        const std::string all = text;
        while (layout.NextGlyph(cell))
        {
            if (cell.cell.top != y)
            {
                if (y >= 0)
                    out += '|';
                y = cell.cell.top;
                if (starts)
                    starts->push_back(cell.cell.left);
            }
            if (xs)
                xs->push_back(cell.cell.left);
            out += cell.mask ? '*' : '_';
        }
        return out;
    }
    MFont font;
    int32_t adv = 0, lineHeight = 0;
};

TEST_F(LayoutTest, WrapTable)
{
    struct Case
    {
        const char* text;
        int32_t columns;
        uint8_t flags;
        const char* cells;
    } cases[] = {
        {"", 10, 0, ""},
        {"", 10, MTextLayout::OneLine, ""},
        {"ab cd", 4, 0, "**|**"}, // the blank ends line one, handed out by neither
        {"ab cd", 5, 0, "**_**"},
        {"abcdefg", 3, 0, "***|***|*"}, // a long word is cut
        {"ab\ncd", 10, 0, "**|**"},
        {"ab\n\ncd", 10, 0, "**|**"}, // empty middle line (no cells)
        {"ab\ncd", 2, MTextLayout::OneLine, "**"},
        {"abcdef", 3, MTextLayout::OneLine, "******"},
        {"a", 0, 0, ""},                         // narrower than the first character
        {"ab ", 10, MTextLayout::OneLine, "**"}, // trailing blank not handed out
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lay(c.text, c.columns, c.flags), c.cells) << c.text << " in " << c.columns;

    MTextStringSource source(MString::FromCString("ab\n\ncd"), &font);
    MTextLayout layout;
    layout.Begin(MRect{0, 0, 99, 999}, &source, 0);
    EXPECT_EQ(layout.GetLineCount(), 3);
    EXPECT_EQ(layout.GetTextHeight(), 3 * lineHeight);
    EXPECT_EQ(layout.GetWidestLine(), 2 * adv);
}

TEST_F(LayoutTest, AlignmentAndJustifyTable)
{
    std::vector<int32_t> starts;
    Lay("ab", 6, MTextLayout::Right, &starts);
    EXPECT_EQ(starts, std::vector<int32_t>{4 * adv});
    starts.clear();
    Lay("ab", 5, MTextLayout::Centre, &starts);
    EXPECT_EQ(starts, std::vector<int32_t>{(3 * adv + 1) >> 1});
    starts.clear();
    Lay("abcdef", 4, MTextLayout::Centre | MTextLayout::OneLine, &starts); // wider: starts left of 0
    EXPECT_EQ(starts, std::vector<int32_t>{(-2 * adv + 1) >> 1});

    // "a b" then "cc" in 5 columns justified: the first line spreads, the last does not.
    std::vector<int32_t> xs;
    const int32_t spare = 5 * adv - 3 * adv;
    EXPECT_EQ(Lay("a b cc", 5, MTextLayout::Justify, nullptr, &xs), "*_*|**");
    const int32_t spacing = spare / 3; // consumed 4 items (the breaking blank included) -> 3 steps
    const int32_t remainder = spare - spacing * 3;
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[1], adv + spacing);
    EXPECT_EQ(xs[2], xs[1] + adv + remainder + spacing); // the blank takes the remainder
    EXPECT_EQ(xs[3], 0);
    EXPECT_EQ(xs[4], adv);
}

TEST_F(LayoutTest, HugeRectanglesMeasureWithoutOverflow)
{
    MTextStringSource source(MString::FromCString("ab cd"), &font);
    MTextLayout layout;
    layout.Begin(MRect{-0x7fffffff, 0, 0x7fffffff, 10}, &source, MTextLayout::Right);
    MTextCell cell;
    ASSERT_TRUE(layout.NextGlyph(cell));
    EXPECT_EQ(layout.GetLineCount(), 1);
    EXPECT_EQ(cell.cell.left, 0x7fffffff - 5 * adv + 1);
    EXPECT_EQ(MTextLayout::GetHeightForWidth(source, 0x7fffffff, nullptr, 0), lineHeight);
}

TEST_F(LayoutTest, WrapLengthAndMapCharactersTable)
{
    struct Case
    {
        const char* text;
        int32_t columns;
        int32_t wrap, wrapWidth, map, mapWidth;
    } cases[] = {
        {"ab cd", 4, 3, 2, 4, 4},   // the blank ends the line; width of the first word
        {"abcdef", 3, 3, 3, 3, 3},  // a long word is cut
        {"ab\ncd", 10, 3, 2, 2, 2}, // a line feed ends the line and counts in it
        {"abc", 0, 0, 0, 0, 0},
        {"a\x01"
         "b",
         10, 3, 2, 3, 2}, // control characters take no width
    };
    for (const Case& c : cases)
    {
        int32_t w = -1;
        EXPECT_EQ(font.GetWrapLength(MString::FromCString(c.text), c.columns * adv, &w), c.wrap) << c.text;
        EXPECT_EQ(w, c.wrapWidth * adv) << c.text;
        EXPECT_EQ(font.MapCharacters(MString::FromCString(c.text), c.columns * adv, &w), c.map) << c.text;
        EXPECT_EQ(w, c.mapWidth * adv) << c.text;
    }
}

TEST_F(LayoutTest, UpperCaseAndSpacing)
{
    font.m_upperCase = 1;
    font.m_spacing = 64 * 3;
    EXPECT_EQ(font.GetGlyph('a'), font.GetGlyph('A'));
    EXPECT_EQ(font.GetTextWidth(MString::FromCString("ab")), 2 * (adv + 3));
    EXPECT_EQ(font.GetGlyph('1'), font.GetFace()->GetGlyph('1'));
}

TEST_F(LayoutTest, RenderToAlphaMaskTable)
{
    const MString text = MString::FromCString("L.");
    const MSize extent = font.GetTextExtent(text);
    for (const bool ccw : {true, false})
    {
        MAlphaMask out;
        font.RenderToAlphaMask(text, out, ccw);
        ASSERT_EQ(out.GetWidth(), extent.height);
        ASSERT_EQ(out.GetHeight(), extent.width);
        // The tall "L" lies at the bottom counter-clockwise, at the top clockwise.
        int64_t top = 0, bottom = 0;
        for (int32_t y = 0; y < out.GetHeight(); ++y)
            for (int32_t x = 0; x < out.GetWidth(); ++x)
                (y < out.GetHeight() / 2 ? top : bottom) += out.Row(y)[x];
        EXPECT_EQ(ccw, bottom > top) << ccw;
    }
}

TEST(AlphaMaskCoverage, AddCoverageSaturatesAndClips)
{
    MAlphaMask target, source;
    target.SetSize(MSize{4, 4});
    target.Fill(200);
    source.SetSize(MSize{2, 2});
    source.Fill(255);
    MRect r{3, 3, 10, 10};
    target.AddCoverage(r, source, 0, 0, 255);
    EXPECT_EQ(r, (MRect{3, 3, 3, 3}));
    EXPECT_EQ(target.Row(3)[3], 255);
    EXPECT_EQ(target.Row(2)[2], 200);
    target.Fill(0);
    source.Fill(200);
    r = MRect{-1, 0, 0, 0};
    target.AddCoverage(r, source, 0, 0, 127);
    EXPECT_EQ(target.Row(0)[0], 100);
    r = MRect{0, 0, 1, 1};
    target.AddCoverage(r, source, -1, 0, 127); // a negative origin moves the left edge inward
    EXPECT_EQ(r, (MRect{1, 0, 1, 1}));
}
