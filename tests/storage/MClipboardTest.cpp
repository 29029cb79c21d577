// The clipboard's text rules and settings trees on it, on the in-process backend.

#include "storage/settings/MClipboard.h"
#include "core/errors/MException.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace thrumwell::test;

namespace
{
// Copies exactly size bytes and adds no terminator, so a test can place unterminated or odd-sized
// blocks.
MBuffer ClipBytes(const void* data, size_t size)
{
    MBuffer buffer = MBuffer::Allocate(int64_t(size));
    std::memcpy(buffer.GetData(), data, size);
    return buffer;
}

// SetBackend hands back the backend it replaces, and TearDown puts that one back before the
// clipboard member is destroyed, so MClipboard is not left pointing at a dead object. Each case
// gets its own fixture and with it a new in-process clipboard.
class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override { previous = MClipboard::SetBackend(&clipboard); }
    void TearDown() override { MClipboard::SetBackend(previous); }
    MInProcessClipboard clipboard;
    MClipboardBackend* previous = nullptr;
};
} // namespace

TEST_F(ClipboardTest, TextComesBackWithLineEndsAndControlCharactersCleaned)
{
    // Each carriage return becomes a line feed on its own, without looking at what follows: "\r\n"
    // therefore reads as two line feeds. Tab survives, while 0x01 and 0x1F are dropped.
    struct Case
    {
        std::u16string placed;
        std::u16string read;
    } cases[] = {
        {u"a\r\nb", u"a\n\nb"},
        {u"a\rb", u"a\nb"},
        {u"tab\there\x01\x1f!", u"tab\there!"},
        {u"Bässe \u266A", u"Bässe \u266A"},
        {u"", u""},
    };
    for (const Case& c : cases)
    {
        MClipboard::SetText(MString::FromUTF16(c.placed.data(), int32_t(c.placed.size())));
        const MString text = MClipboard::GetText();
        std::u16string units;
        for (int32_t i = 0; i < text.Length(); ++i)
            units.push_back(text[i]);
        EXPECT_TRUE(units == c.read) << Str(text);
    }
    // An empty text still places its terminating zero; an empty buffer places nothing.
    MClipboard::SetText(MString());
    MBuffer block;
    MClipboard::GetData(MClipboard::UnicodeText, block);
    // Two bytes are one UTF-16 zero.
    EXPECT_EQ(block.GetSize(), 2);
    MClipboard::SetData(MClipboard::UnicodeText, MBuffer());
    MClipboard::GetData(MClipboard::UnicodeText, block);
    EXPECT_EQ(block.GetSize(), 2);
}

TEST_F(ClipboardTest, ForeignBlocksAreReadWithinTheirSize)
{
    // Unterminated, odd-sized, and 8-bit only.
    const char16_t units[] = {u'a', u'b', u'c'};
    // Goes to the backend directly, because MClipboard::SetText would add the terminating zero
    // that this block must lack.
    clipboard.SetData(MClipboard::UnicodeText, ClipBytes(units, sizeof(units)));
    EXPECT_EQ(Str(MClipboard::GetText()), "abc");
    // Five bytes hold two whole UTF-16 units, x and y; the lone fifth byte is half a unit and must
    // be left out, not completed from beyond the block.
    const uint8_t odd[] = {'x', 0, 'y', 0, 'z'};
    clipboard.SetData(MClipboard::UnicodeText, ClipBytes(odd, sizeof(odd)));
    EXPECT_EQ(Str(MClipboard::GetText()), "xy");
    const uint8_t ansi[] = {'C', 0xE9, 'l', 'o'}; // no terminator; 0xE9 is one character
    clipboard.SetData(MClipboard::AnsiText, ClipBytes(ansi, sizeof(ansi)));
    const MString text = MClipboard::GetText();
    ASSERT_EQ(text.Length(), 4);
    EXPECT_EQ(text[1], u'\u00E9');

    clipboard.Clear();
    try
    {
        MClipboard::GetText();
        FAIL() << "no text";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()), "No data present in clipboard. No error description available.");
    }
}

TEST_F(ClipboardTest, SettingsRoundTripInBothFormsWithNonAsciiText)
{
    MXMLItem tree(MString("Preset"));
    const std::u16string name = u"Wärme \u2013 Sub \u266B <&>";
    tree.SetAttributeText(MXMLKey(MString("name")), MString::FromUTF16(name.data(), int32_t(name.size())));
    tree.AddSubItem(MString("Band"))->SetAttributeInt(MXMLKey(MString("gain")), -6);
    // PasteSettings is not told which form was copied, so it has to accept both; the first
    // character, $ or <, shows that the flag really changed the text.
    for (bool compact : {true, false})
    {
        MClipboard::CopySettings(tree, compact);
        MXMLItem pasted(MString("Other"));
        MClipboard::PasteSettings(pasted);
        EXPECT_EQ(pasted.Compare(tree), 0) << "compact " << compact;
        const MString text = MClipboard::GetText();
        EXPECT_EQ(text[0], compact ? u'$' : u'<');
    }
    MClipboard::SetText(MString());
    MXMLItem cleared(MString("Other"));
    // Without this item the count below would be zero even if pasting an empty text left the tree
    // alone.
    cleared.AddSubItem(MString("x"));
    MClipboard::PasteSettings(cleared);
    EXPECT_EQ(cleared.GetSubItemCount(), 0);
}
