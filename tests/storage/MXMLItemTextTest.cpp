#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
// Parses the text; the failure message, or "" and the tree's dump.
std::string Parse(const std::string& text, MXMLItem& item)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    try
    {
        item.ParseText(stream);
    }
    catch (const MException& e)
    {
        return "!" + Utf8(e.GetMessage());
    }
    return Dump(item);
}

std::string Write(const MXMLItem& item, bool compact)
{
    MMemoryStream stream;
    item.WriteText(stream, false, compact);
    return Bytes(stream);
}
} // namespace

TEST(MXMLItemText, ReaderCases)
{
    struct Case
    {
        const char* text;
        const char* dump;
    } cases[] = {
        {"<a b=2/>", "0 <a> [] b=[2]\n"},
        {"<a b='x'/>", "0 <a> [] b=['x']\n"},
        {"<a>one \t\n  two</a>", "0 <a> [one two]\n"},
        {"<a>x<b/>y</a>", "0 <a> [x y]\n1 <b> []\n"},
        {"<a>p<b>q<c/>r</b>s</a>", "0 <a> [p s]\n1 <b> [q r]\n2 <c> []\n"},
        {"<a>&AMP;&#10;&#13;&foo;</a>", "0 <a> [&\n&#13;&foo;]\n"},
        {"<A></a>", "0 <A> []\n"},
        {"<a>t<!-- c -->u<![CDATA[  &lt; z ]]></a>", "0 <a> [t u &lt; z]\n"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a/><b/>", "0 <a> []\n"},
        {"<a v=\"l1&#10;l2\">\n</a>", "0 <a> [] v=[l1\nl2]\n"},
        {"<a v=\"a  \tb\"> x </a>", "0 <a> [x] v=[a  \tb]\n"},
        {"<a></b>", "!Invalid file contents. Invalid closing element name."},
        {"", "!Error parsing a XML file."},
        {"<?xml version=\"1.0\"?>", "!The XML does not contain any elements."},
        {"<a>", "!Invalid file contents. The XML data ends before the root element is closed."},
        {"<a><b></b>", "!Invalid file contents. The XML data ends before the root element is closed."},
        {"hello", "!Text outside of any element. 'hello'"},
        {"{0}x}", "!Text outside of any element. '{0}x}'"}, // braces of the input are not placeholders
        {"<a b></a>", "!Invalid file contents. Invalid character found where attribute was expected. '>'"},
        {"<a b=\"x></a>", "!Invalid file contents. No ending delimiter found."},
        {"<a/ x>", "!Invalid file contents. Invalid element finishing sequence. ' '"},
        {"<a =>", "!Invalid file contents. Special character found where attribute was expected. '='"},
        {"<", "!Invalid file contents. No element name found. ' '"},
        {"</a>", "!Invalid file contents. Closing element without an open element."},
    };
    for (const Case& c : cases)
    {
        MXMLItem item;
        EXPECT_EQ(Parse(c.text, item), c.dump) << c.text;
    }
}

// An element of many pieces (here 320,000 runs between comments) gathers its text in one
// growing buffer: copying the whole text on every piece took seconds.
TEST(MXMLItemText, ManyTextPiecesInOneElement)
{
    constexpr int kPieces = 320000;
    std::string text = "<a>";
    for (int i = 0; i < kPieces; ++i)
        text += "xy<!---->";
    text += "</a>";
    MXMLItem item;
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    item.ParseText(stream);
    const MString value = item.value.ToString();
    ASSERT_EQ(value.Length(), kPieces * 3 - 1);
    EXPECT_EQ(Utf8(value.Mid(0, 8)), "xy xy xy");
}

TEST(MXMLItemText, FailureCodes)
{
    // Messages given without a code carry 0; the parser's own "Invalid file contents." ones 256.
    struct Case
    {
        const char* text;
        int32_t code;
    } cases[] = {
        {"", 0}, {"<?xml version=\"1.0\"?>", 0}, {"hello", 0}, {"<a></b>", 256}, {"<a>", 256},
    };
    for (const Case& c : cases)
    {
        MMemoryStream stream;
        stream.Attach(c.text, int64_t(std::strlen(c.text)));
        MXMLItem item;
        EXPECT_EQ(Thrown([&] { item.ParseText(stream); }).GetCode(), c.code) << c.text;
    }
}

TEST(MXMLItemText, EncodingDeclarationSwitchesCodec)
{
    // "\xE9" is e-acute in ISO 8859-1; after the declaration the lines are read in that code page.
    MXMLItem item;
    std::string dump = Parse("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a>caf\xE9</a>", item);
    EXPECT_EQ(dump, "0 <a> [caf\xC3\xA9]\n");
}

TEST(MXMLItemText, IndentedAndCompactWriting)
{
    MXMLItem root("r");
    root.SetAttributeText(MXMLKey(MString("k")), "a\"b");
    MXMLItem* sub = root.AddSubItem("s");
    sub->value.SetText("x<y");
    sub->AddSubItem("e");
    EXPECT_EQ(Write(root, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<r k=\"a&quot;b\">\n\t<s>\n\t\tx&lt;y\n\t\t<e/>\n\t</s>\n</r>\n");
    EXPECT_EQ(Write(root, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<r k=\"a&quot;b\"><s>x&lt;y<e/></s>\n</r>\n");
    MXMLItem unnamed;
    EXPECT_THROW(Write(unnamed, true), MException);

    // Long values wrap at the first space from column 60 on and read back with single spaces.
    MXMLItem wrap("w");
    std::string words;
    for (int i = 0; i < 13; ++i)
        words += (i ? " " : "") + std::string(9, char('a' + i));
    wrap.value.SetText(MString::FromCString(words.c_str()));
    std::string text = Write(wrap, false);
    EXPECT_EQ(text.find("\n\t" + std::string(9, 'g') + " "), std::string::npos);
    EXPECT_NE(text.find(std::string(9, 'f') + " " + std::string(9, 'g') + "\n"), std::string::npos);
    MXMLItem back;
    Parse(text, back);
    EXPECT_EQ(Utf8(back.value.ToString()), words);

    // Indentation stops at 32 tabs.
    MXMLItem deep("d");
    MXMLItem* item = &deep;
    for (int i = 0; i < 40; ++i)
        item = item->AddSubItem("n");
    text = Write(deep, false);
    EXPECT_NE(text.find(std::string(32, '\t') + "<n/>"), std::string::npos);
    EXPECT_EQ(text.find(std::string(33, '\t') + "<n"), std::string::npos);
}

TEST(MXMLItemText, SampleRoundTripsAsText)
{
    MXMLItem sample;
    BuildSample(sample);
    for (bool compact : {false, true})
    {
        MXMLItem back;
        std::string dump = Parse(Write(sample, compact), back);
        // Text turns every value into text; the texts are what the dump compares.
        std::string expected = Dump(sample);
        EXPECT_EQ(dump, expected) << compact;
    }
}

// The writer's output read by an independent XML parser gives the same names, attributes and
// texts.
TEST(MXMLItemText, IndependentParserReadsWriterOutput)
{
    if (std::system("python3 -c 'import xml.etree' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    MXMLItem sample;
    BuildSample(sample);
    TempDir dir;
    for (bool compact : {false, true})
    {
        std::string xmlPath = dir.File(compact ? "c.xml" : "i.xml");
        std::string dumpPath = xmlPath + ".dump";
        std::ofstream(xmlPath, std::ios::binary) << Write(sample, compact);
        std::string command = "python3 " + std::string(THRUMWELL_TEST_DATA) + "/xmltree/dump_xml.py dump " +
                              xmlPath + " > " + dumpPath;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dumpPath, std::ios::binary);
        std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(dump, Dump(sample)) << compact;
    }
}

// Preset files (trees with the preset mark) are opened by other XML tools: their names escape
// every character an XML 1.0 name may not hold there, by the NameStartChar and NameChar
// ranges. Every other tree (the state's text form) writes its names as they are, escaping only
// what its own reader would end a name at; both read back to the same names.
TEST(MXMLItemText, NamesThatAreNoXmlNamesAreEscapedAndRoundTrip)
{
    struct Case
    {
        std::u16string name;
        const char* xml;   // in a preset file
        const char* plain; // in every other tree (null: not compared as UTF-8)
    };
    const Case cases[] = {
        {u"plain", "plain", "plain"},
        {u"1", "_x0031_", "1"},
        {u"a b", "a_x0020_b", "a_x0020_b"},
        {u"-x", "_x002D_x", "-x"},
        {u"_x0041_", "_x005F_x0041_", "_x005F_x0041_"},
        {u"#", "_x0023_", "#"},
        {u"#k1", "_x0023_k1", "#k1"},
        {u"a\u00D7b", "a_x00D7_b", "a\xC3\x97" "b"},
        {u"k\u00F7", "k_x00F7_", "k\xC3\xB7"},
        {u"l\u2028", "l_x2028_", "l\xE2\x80\xA8"},
        {u"caf\u00E9\u00B7", "caf\xC3\xA9\xC2\xB7", "caf\xC3\xA9\xC2\xB7"},
        {u"\u00B7x", "_x00B7_x", "\xC2\xB7x"},
        {u"s\U0001F600", "s\xF0\x9F\x98\x80", "s\xF0\x9F\x98\x80"},
        {u"s\U000F0000", "s_xDB80__xDC00_", "s\xF3\xB0\x80\x80"},
        {u"lone\xD800", "lone_xD800_", nullptr},
        {u"a=b\"c", "a_x003D_b_x0022_c", "a_x003D_b_x0022_c"},
    };
    for (const Case& c : cases)
    {
        const MString name = MString::FromUTF16(c.name.data(), int32_t(c.name.size()));
        for (const bool xml : {true, false})
        {
            const MString written = MXMLItem::EncodeName(name, xml);
            if (xml || c.plain)
            {
                EXPECT_EQ(Utf8(written), xml ? c.xml : c.plain) << c.xml;
            }
            EXPECT_EQ(MXMLItem::DecodeName(written), name) << c.xml;
        }
    }
    MXMLItem item(MString("9lives"));
    item.SetAttributeText(MXMLKey(MString("12")), MString("x"));
    item.AddSubItem(MString("a b"))->GetValue().SetText(MString("v"));
    const char16_t times[] = u"a\u00D7b", divided[] = u"k\u00F7";
    item.AddSubItem(MString::FromUTF16(times, 3))->SetAttributeText(MXMLKey(MString::FromUTF16(divided, 2)), MString("1"));
    item.SetAttributeText(MXMLKey(MString("#")), MString("1"));
    for (const bool preset : {true, false})
    {
        if (preset)
            item.flags |= MXMLItem::FlagPresetTree;
        else
            item.flags &= uint8_t(~MXMLItem::FlagPresetTree);
        const std::string text = Write(item, false);
        EXPECT_EQ(text.find(" 12="), preset ? std::string::npos : text.find(" 12=\"x\"")) << text;
        EXPECT_EQ(text.find(" #=\"1\"") == std::string::npos, preset) << text;
        MXMLItem back;
        Parse(text, back);
        EXPECT_EQ(Dump(back), Dump(item)) << preset;
    }
    // A standard XML parser reads the preset form.
    if (std::system("python3 -c 'import xml.etree' >/dev/null 2>&1") == 0)
    {
        item.flags |= MXMLItem::FlagPresetTree;
        TempDir dir;
        const std::string path = dir.File("names.xml");
        std::ofstream(path, std::ios::binary) << Write(item, false);
        const std::string command = "python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' " + path;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Files of older versions wrote such names as they were: they still read.
    MXMLItem old;
    EXPECT_EQ(Parse("<preset 1=\"0.5\"/>", old)[0] == '!', false);
    EXPECT_EQ(Utf8(old.GetAttributeText(MXMLKey(MString("1")), MString())), "0.5");
}
