/*
 * Checks label capitalisation and the reduction of markup to plain text, comparing the results as
 * narrow strings built by Plain.
 */
#include "core/text/MPresetText.h"
#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Narrows each character to a char, which keeps the value only for ASCII, as the expected texts
// here are.
std::string Plain(const MString& t)
{
    std::string out;
    for (int32_t i = 0; i < t.Length(); ++i)
        out += char(t[i]);
    return out;
}
} // namespace

TEST(PresetText, CapitalizeText)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"  warm drive \t", "Warm drive"},
        {"DRIVE", "Drive"},
        {"driveMix", "DriveMix"},
        {"b2 BASS", "B2 bass"},
        {"x", "X"},
        {"   ", ""},
        {"A-TEAM", "A-team"},
        {"a-Team", "A-team"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plain(CapitalizeText(MString::FromCString(c.in))), c.out) << c.in;
}

TEST(PresetText, MarkupToPlainText)
{
    // Tags and entities are recognised in either case, and brackets decoded from &lt; and &gt;
    // stay in the text instead of being taken for a tag.
    MString t = MString::FromCString("one<BR/>two <b>bold</b> &amp; &lt;x&gt;&NBSP;end>");
    MarkupToPlainText(t);
    EXPECT_EQ(Plain(t), "one\ntwo bold & <x> end");
    MString open = MString::FromCString("a < b");
    MarkupToPlainText(open);
    EXPECT_EQ(Plain(open), "a < b") << "a lone \"<\" is no tag";
}
