#include "storage/settings/MXMLText.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace thrumwell::test;

namespace
{
using NodeText = MXMLText<22>; // 20 characters inside

// Texts on both sides of the inline room and of the 8-bit range.
struct TextCase
{
    const char* utf8;
    bool inside;
};
const std::string kLongText(300, 'q');
const TextCase kTextCases[] = {
    {"", true},
    {"a", true},
    {"Parameter name", true},
    {"eighteen-character", true},     // 18: the room of attribute keys
    {"nineteen-characters", true},    // 19
    {"exactly twenty chars", true},   // 20: the room of texts
    {"twenty-one characters", false}, // 21
    {"caf\xc3\xa9 \xc3\xbf", true},   // é and ÿ are below 256
    {"\xd0\x96uk", false},            // Ж is not
    {"x\xe2\x82\xacy", false},        // nor €
    {kLongText.c_str(), false},       // far beyond
};

std::string SavedAs(const MXMLItem& item, int form)
{
    MMemoryStream stream;
    if (form < 2)
        item.Save(stream, form == 1);
    else
        item.WriteText(stream, false, true);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}
} // namespace

TEST(MXMLText, HoldsEveryTextInsideOrOutside)
{
    for (const TextCase& c : kTextCases)
    {
        const MString wanted = S(c.utf8);
        NodeText text;
        text.Set(wanted);
        EXPECT_EQ(Utf8(text.Ref()), Utf8(wanted)) << c.utf8;
        EXPECT_EQ(text.Length(), wanted.Length()) << c.utf8;
        EXPECT_EQ(text.GetLong() == nullptr, c.inside) << c.utf8;
        EXPECT_TRUE(text.ToString().Equals(wanted)) << c.utf8;

        // Copies, assignments over texts of the other form and exchanges keep the characters.
        for (const TextCase& other : kTextCases)
        {
            NodeText copy(text);
            NodeText target(MTextRef(S(other.utf8)));
            target = copy;
            EXPECT_EQ(Utf8(target.Ref()), Utf8(wanted)) << c.utf8 << " over " << other.utf8;
            NodeText swapped(MTextRef(S(other.utf8)));
            swapped.Swap(copy);
            EXPECT_EQ(Utf8(swapped.Ref()), Utf8(wanted)) << c.utf8 << " swapped with " << other.utf8;
            EXPECT_EQ(Utf8(copy.Ref()), other.utf8) << c.utf8 << " swapped with " << other.utf8;
        }
        NodeText self(text);
        self = *&self;
        self.Set(self.Ref()); // the text's own characters as the new text
        EXPECT_EQ(Utf8(self.Ref()), Utf8(wanted)) << c.utf8;
    }
}

// The word compare must see every byte of the text, none after it, at every length of the
// room of attribute keys.
TEST(MXMLText, SameInlineBytesComparesExactlyTheText)
{
    using KeyText = MXMLText<20>;
    const std::string filler(KeyText::InlineRoom, 'z');
    for (int32_t n = 0; n <= KeyText::InlineRoom; ++n)
    {
        SCOPED_TRACE(n);
        std::string text(size_t(n), 'k');
        for (int32_t i = 0; i < n; ++i)
            text[size_t(i)] = char('a' + i);
        // Different leftovers past the terminator.
        KeyText a, b;
        a.SetBytes(filler.c_str(), KeyText::InlineRoom);
        a.SetBytes(text.c_str(), n);
        b.SetBytes(text.c_str(), n);
        EXPECT_TRUE(a.SameInlineBytes(b));
        EXPECT_TRUE(b.SameInlineBytes(a));
        for (int32_t i = 0; i < n; ++i)
        {
            std::string other = text;
            other[size_t(i)] = 'Z';
            b.SetBytes(other.c_str(), n);
            EXPECT_FALSE(a.SameInlineBytes(b)) << "byte " << i;
        }
        if (n > 0)
        {
            b.SetBytes(text.c_str(), n - 1);
            EXPECT_FALSE(a.SameInlineBytes(b));
        }
    }
    // A text outside never counts as the same bytes (the caller compares the texts).
    KeyText longText(MTextRef("a text longer than the room"));
    EXPECT_FALSE(longText.SameInlineBytes(longText));
}

TEST(MXMLText, LongLiteralStaysBorrowedAndBytesAreCopied)
{
    static const char kLong[] = "a literal longer than the room inside the value";
    NodeText text;
    text.Set(MString(kLong));
    ASSERT_NE(text.GetLong(), nullptr);
    EXPECT_EQ(text.GetLong()->GetLiteral(), kLong);

    char bytes[] = "volatile";
    text.SetBytes(bytes, 8);
    bytes[0] = 'X';
    EXPECT_EQ(Utf8(text.Ref()), "volatile");
}

// Names, keys and texts on both sides of every room the nodes keep inside come back from each
// stored form exactly, and are found by key ignoring case.
TEST(MXMLText, NodeTextsRoundTripThroughEveryForm)
{
    MXMLItem root(MString("root"));
    int32_t i = 0;
    for (const TextCase& c : kTextCases)
        for (std::string name : {std::string(c.utf8), std::string("k") + c.utf8})
        {
            if (name.empty() || name.size() > 200)
                name = "long";
            MXMLItem* item = root.AddSubItem(S(name));
            // Stored keys lose their blanks.
            for (char& ch : name)
                ch = ch == ' ' ? '_' : ch;
            item->SetAttributeText(MXMLKey(S(name)), S(c.utf8));
            item->SetAttributeInt(MXMLKey(S("n")), i++);
            item->GetValue().SetText(S(c.utf8));
        }
    for (int form = 0; form < 3; ++form)
    {
        const std::string bytes = SavedAs(root, form);
        MMemoryStream in;
        in.Attach(bytes.data(), int64_t(bytes.size()));
        MXMLItem back;
        back.Load(in);
        // The binary form folds characters from 256 up to their base letters: compared as
        // written again, and by the 8-bit texts directly.
        EXPECT_EQ(SavedAs(back, form), bytes) << form;
        for (MXMLItem *a = root.GetFirstSubItem(), *b = back.GetFirstSubItem(); a && b;
             a = a->GetNext(), b = b->GetNext())
        {
            const MTextRef name = a->GetNameRef();
            bool narrow = true;
            for (int32_t k = 0; k < name.Length(); ++k)
                narrow = narrow && name[k] < 256;
            if (!narrow && form < 2)
                continue;
            EXPECT_EQ(Utf8(b->GetNameRef()), Utf8(name)) << form;
            MString key = a->GetName();
            key.ReplaceChar(u' ', u'_');
            key.MakeLower(); // keys are found ignoring case
            const MXMLAttribute* found = b->FindAttribute(MXMLKey(key));
            ASSERT_NE(found, nullptr) << Utf8(name) << " form " << form;
            EXPECT_EQ(Utf8(found->value.ToString()), Utf8(a->GetValue().ToString())) << form;
            EXPECT_EQ(Utf8(b->GetValue().GetText()), Utf8(a->GetValue().GetText())) << form;
        }
    }
}

// A loaded tree owns its texts: nothing of it points into the bytes it was read from.
TEST(MXMLText, LoadedTreeOutlivesItsBytes)
{
    MXMLItem root(MString("root"));
    for (const TextCase& c : kTextCases)
        if (*c.utf8)
            root.AddSubItem(S("item"))->SetAttributeText(MXMLKey(S("label")), S(c.utf8));
    for (bool compress : {false, true})
    {
        MMemoryStream saved;
        root.Save(saved, compress);
        std::string bytes(reinterpret_cast<const char*>(saved.GetData()), size_t(saved.GetSize()));
        MXMLItem back;
        {
            MMemoryStream in;
            in.Attach(bytes.data(), int64_t(bytes.size()));
            back.Load(in);
        }
        bytes.assign(bytes.size(), '\xAA');
        EXPECT_EQ(back.Compare(root), 0) << compress;
    }
}
