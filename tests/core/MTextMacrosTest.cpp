// Named texts that include other named texts by "{{{Name}}}" references.

#include "TextTestUtil.h"

#include "core/containers/MHashMap.h"
#include "core/text/MTextMacros.h"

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
    texts.Add("Chain", "<{{{PingA}}}|{{{pingb}}}>");
    texts.Add("Fourfold", "{{{Fourfold}}}{{{FOURFOLD}}}{{{Fourfold}}}{{{Fourfold}}}.");
    texts.Add("Deep", "{{{Shared}}}{{{Shared}}}");
    texts.Add("Shared", "s{{{X}}}");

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
        // A reference back to a text being expanded gives nothing; the same text used twice
        // side by side is no cycle.
        {"Self", "ab"},
        {"PingA", "12"},
        {"Chain", "<12|21>"},
        {"Fourfold", "."},
        {"Deep", "sxsx"},
    };
    for (const auto& c : cases)
    {
        const MString result = MTextMacros::Expand(texts, MTextRef::Narrow(c.name, MTextLength(c.name)));
        EXPECT_EQ(Readable(result), c.expected) << c.name;
    }
}
