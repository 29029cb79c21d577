// Named texts that include other named texts by "{{{Name}}}" references.

#include "TextTestUtil.h"

#include "core/MHashMap.h"
#include "core/MTextMacros.h"

#include <gtest/gtest.h>

using thrumwell::test::Readable;

TEST(MTextMacros, Expand)
{
    MStringMap texts;
    texts.Add("Plain", "No references here.");
    texts.Add("X", "x");
    texts.Add("Y", "y");
    texts.Add("Two", "A{{{X}}}B{{{Y}}}C");
    texts.Add("Missing", "A{{{Nothing}}}B");
    texts.Add("Unclosed", "A{{{X}}}B{{{Y");
    texts.Add("Nested", "[{{{Two}}}|{{{x}}}]");
    texts.Add("Empty", "<{{{}}}>");
    texts.Add("Self", "a{{{Self}}}b");
    texts.Add("PingA", "1{{{PingB}}}");
    texts.Add("PingB", "2{{{PingA}}}");

    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Plain", "No references here."},
        {"Two", "AxByC"},
        {"Missing", "AB"},
        {"Unclosed", "AxB{{{Y"},
        {"Nested", "[AxByC|x]"}, // the inner text is expanded, names ignore case
        {"Empty", "<>"},
        {"Absent", ""},
        {"Self", nullptr},
        {"PingA", nullptr},
    };
    for (const auto& c : cases)
    {
        const MString result = MTextMacros::Expand(texts, MTextRef::Narrow(c.name, MTextLength(c.name)));
        if (c.expected)
        {
            EXPECT_EQ(Readable(result), c.expected) << c.name;
        }
        else
        {
            // A cycle ends at the depth limit with the innermost reference left empty.
            EXPECT_LT(result.Length(), 100) << c.name;
            EXPECT_EQ(result.FindNoCase("{{{", 0), -1) << c.name;
        }
    }
    EXPECT_EQ(Readable(MTextMacros::Expand(texts, "Self")), std::string(17, 'a') + std::string(17, 'b'));
}
