// Resource library blocks: round trips through Save and Load, lookups, compressed resources
// and windows that a crafted definition places outside the data block.

#include "storage/resources/MResourceLibrary.h"

#include "StorageTestUtil.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MVariant.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>

using thrumwell::test::Bytes;

namespace
{
using thrumwell::test::ReadAll;

// compressBound gives the largest size the output can need, so the buffer always fits. compress2
// then overwrites size with the length it really wrote, and the resize cuts the string to that.
// Without the cut, zero padding would be stored as part of the resource and counted in its "size"
// attribute.
std::string Zlib(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// One resource to lay out: item becomes the XML item's name and id its lookup name. The bytes are
// stored exactly as given, so a compressed entry must already be passed through Zlib.
struct Entry
{
    const char* item;
    const char* id;
    std::string bytes;  // stored bytes
    int32_t compressed; // -1: no attribute
};

// A library with the given resources laid out back to back in its data block.
void Build(MResourceLibrary& library, const std::vector<Entry>& entries, const char* listName = "resources")
{
    library.Clear();
    library.SetName("resources");
    MXMLItem* list = library.AddSubItem(MString::FromCString(listName));
    std::string data;
    for (const Entry& e : entries)
    {
        MXMLItem* item = list->AddSubItem(MString::FromCString(e.item));
        item->SetAttributeText(MXMLKey(MString("id")), MString::FromCString(e.id));
        // The offset is the length of the data gathered so far, so it must be taken before this
        // entry's bytes are appended. Entries of 3 and 6 bytes get offsets 0 and 3, and the block
        // ends at 9.
        item->SetAttributeInt(MXMLKey(MString("offset")), int32_t(data.size()));
        item->SetAttributeInt(MXMLKey(MString("size")), int32_t(e.bytes.size()));
        if (e.compressed >= 0)
            item->SetAttributeInt(MXMLKey(MString("compressed")), e.compressed);
        data += e.bytes;
    }
    // The tests read resources after this local string is gone, so they rely on the library
    // keeping its own copy of the block.
    library.SetData(data.data(), int64_t(data.size()));
    // Turns the items added above into the resource list, so it runs last, once both the
    // attributes and the data block are in place. Load needs no such extra call.
    library.ParseDefinition();
}

std::string Saved(MResourceLibrary& library)
{
    MMemoryStream out;
    library.Save(out);
    return Bytes(out);
}

// The stream only lives for this call, and some callers pass a temporary string and read resources
// afterwards. Load therefore has to take its own copy of the data, unlike LoadFromMemory, which
// borrows the block.
void LoadBytes(MResourceLibrary& library, const std::string& bytes)
{
    MMemoryStream in;
    in.Attach(bytes.data(), int64_t(bytes.size()));
    library.Load(in);
}

// Builds the 12-byte block header: four zero bytes, then the definition size and the data size,
// both little-endian. A definition size of 300 (0x12C) gives 2C 01 00 00 at bytes 4 to 7. The
// sizes are written as told and not checked against what follows, which lets the tests announce
// more than they supply.
std::string Header(uint32_t definition, uint32_t data)
{
    std::string h(12, '\0');
    for (int i = 0; i < 4; ++i)
    {
        h[4 + i] = char(definition >> (8 * i));
        h[8 + i] = char(data >> (8 * i));
    }
    return h;
}
} // namespace

TEST(MResourceLibrary, RoundTripPlainAndCompressed)
{
    const std::string style(5000, 's');
    std::string image;
    // Since 7 is odd, the low byte of i * 7 runs through all 256 values before repeating. The
    // image thus contains zero bytes and would come back short if it were handled as C text
    // anywhere.
    for (int i = 0; i < 3000; ++i)
        image.push_back(char(i * 7));
    MResourceLibrary library;
    Build(library, {{"resource", "mstyle", Zlib(style), 1},
                    {"RESOURCEimage", "image", image, -1},
                    {"resource", "zero", "abc", 256},    // only the low 8 bits count
                    {"resource", "MStyle", "second", 0}, // same name in other case: found second
                    {"res", "short", "x", 0},            // name too short: not a resource
                    {"other", "other", "y", 0}});
    // The four are mstyle, image, zero and MStyle. "RESOURCEimage" counts because the item name
    // only has to begin with "resource", in either case.
    ASSERT_EQ(library.GetResourceCount(), 4);

    const std::string file = Saved(library);
    MResourceLibrary loaded;
    LoadBytes(loaded, file);
    ASSERT_EQ(loaded.GetResourceCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(loaded.GetResourceAt(i)->name == library.GetResourceAt(i)->name);
        EXPECT_EQ(loaded.GetResourceAt(i)->data.GetSize(), library.GetResourceAt(i)->data.GetSize());
    }
    // The definition is saved zlib-compressed (RFC 1950 header after the 12 header bytes).
    EXPECT_EQ(uint8_t(file[12]), 0x78);

    // Two ids match when case is ignored. The first in definition order wins, so the 5000-byte
    // style comes back and not "second".
    MResource* mstyle = loaded.GetResource("MSTYLE");
    EXPECT_EQ(ReadAll(mstyle->GetStream(), 1000), style);
    EXPECT_EQ(ReadAll(mstyle->GetStream(), 1000), style); // every call starts over
    // A memory stream lends the stored bytes directly, which for this resource would be zlib data,
    // so the call is refused.
    EXPECT_MEXCEPTION(mstyle->GetMemoryStream(), "Attempt to attach compressed resource using memory-stream.",
                      0);

    MMemoryStream& plain = loaded.GetResource("image")->GetMemoryStream();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.GetData()), size_t(plain.GetSize())), image);
    EXPECT_TRUE(plain.IsBorrowed()); // read in place, not copied
    // 256 has a low byte of 0, so the entry is plain. Taken as compressed, "abc" would fail to
    // inflate.
    EXPECT_EQ(ReadAll(loaded.GetResource("zero")->GetStream(), 1000), "abc");
    EXPECT_TRUE(loaded.HasResource("Image"));
    EXPECT_FALSE(loaded.HasResource("short"));
    EXPECT_FALSE(loaded.HasResource("other"));
    EXPECT_MEXCEPTION(loaded.GetResource("missing"), "Cannot find requested resource (missing).", 0);

    // The registry's in-memory load borrows the block where it lies.
    MResourceLibrary borrowed;
    borrowed.LoadFromMemory(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()));
    // The data is the last part of the block, so it starts GetDataSize() bytes before the end.
    // Equal pointers prove that nothing was copied, which also means file must outlive every read
    // through borrowed.
    EXPECT_EQ(borrowed.GetData(),
              reinterpret_cast<const uint8_t*>(file.data()) + file.size() - borrowed.GetDataSize());
    EXPECT_EQ(ReadAll(borrowed.GetResource("mstyle")->GetStream(), 1000), style);
    borrowed.Clear();
    EXPECT_TRUE(borrowed.IsEmpty());
}

TEST(MResourceLibrary, ThreadsSharingALibraryReadWholeResources)
{
    // The registry's library is shared by every module thread: each reader has its own position.
    const std::string style(20000, 's');
    std::string image;
    for (int i = 0; i < 30000; ++i)
        image.push_back(char(i * 7));
    MResourceLibrary library;
    Build(library, {{"resource", "mstyle", Zlib(style), 1}, {"resource", "image", image, 0}});
    std::atomic<int> wrong{0};
    auto reader = [&] {
        for (int i = 0; i < 300; ++i)
        {
            // Asking the shared resource for its stream starts that stream over, so one thread
            // would rewind the other in the middle of a read. A reader per thread avoids this
            // while both use the same stored bytes.
            MResourceReader compressed(*library.GetResource("mstyle"));
            if (ReadAll(compressed.GetStream(), 1000) != style)
                ++wrong;
            MResourceReader plain(*library.GetResource("image"));
            if (ReadAll(plain.GetStream(), 1000) != image)
                ++wrong;
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MResourceLibrary, DefinitionFormsAndMissingList)
{
    // A definition in XML text, uncompressed: Load takes any stored form of a tree.
    const std::string xml = "<lib><resources><resource id=\"a\" offset=\"1\" size=\"3\"/></resources></lib>";
    MResourceLibrary library;
    // Offset 1 and size 3 select "123" out of the five data bytes "01234".
    LoadBytes(library, Header(uint32_t(xml.size()), 5) + xml + "01234");
    EXPECT_EQ(ReadAll(library.GetResource("a")->GetStream(), 1000), "123");

    // No "resources" item: loads, gains an empty one, has no resources.
    const std::string none = "<lib><other/></lib>";
    // Loading into a library already in use replaces its content: "a" from the first definition is
    // gone afterwards.
    LoadBytes(library, Header(uint32_t(none.size()), 0) + none);
    EXPECT_EQ(library.GetResourceCount(), 0);
    EXPECT_FALSE(library.HasResource("a"));
    EXPECT_NE(library.FindSubItem("resources"), nullptr);
}

TEST(MResourceLibrary, BadInputFailsCleanly)
{
    struct Case
    {
        std::string name;
        std::string bytes;
        std::string message;
        int32_t code;
    };
    // The data block is the 4 bytes "data", so a window is valid only if it starts at 0 or later
    // and offset + size is at most 4.
    auto withWindow = [](const char* offset, const char* size) {
        const std::string xml = std::string("<lib><resources><resource id=\"r\" offset=\"") + offset +
                                "\" size=\"" + size + "\"/></resources></lib>";
        return Header(uint32_t(xml.size()), 4) + xml + "data";
    };
    const std::string noSize = "<lib><resources><resource id=\"r\" offset=\"0\"/></resources></lib>";
    // The first three cases run out of input: 8 bytes where the header takes 12, 3 data bytes of
    // 100, and 1 byte of a nearly 4 GB definition. Among the windows, 2 + 3 = 5 passes the end by
    // one. 2 + 2147483647 does not fit in 32 signed bits and would wrap to a negative sum that
    // looks smaller than 4, so the check must not add that way.
    const Case cases[] = {
        {"short header", std::string(8, '\0'), "Could not read the required data from stream.", 256},
        {"data shorter than said", Header(0, 100) + "abc", "Could not read the required data from stream.",
         256},
        {"huge definition size", Header(0xFFFFFFF0u, 0) + "x",
         "Could not read the required data from stream.", 256},
        {"window past the end", withWindow("2", "3"),
         "Invalid file contents. Resource \"r\" lies outside the library data (offset 2, size 3).", 256},
        {"negative offset", withWindow("-1", "2"),
         "Invalid file contents. Resource \"r\" lies outside the library data (offset -1, size 2).", 256},
        {"overflowing window", withWindow("2", "2147483647"),
         "Invalid file contents. Resource \"r\" lies outside the library data (offset 2, size 2147483647).",
         256},
        {"missing size", Header(uint32_t(noSize.size()), 0) + noSize,
         "Could not find required attribute (size).", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MResourceLibrary library;
        EXPECT_MEXCEPTION(LoadBytes(library, c.bytes), c.message, c.code);
        // A failed load leaves no resources listed, not even the one whose window was rejected.
        EXPECT_EQ(library.GetResourceCount(), 0);
    }
    // The same checks hold for a block in memory.
    MResourceLibrary library;
    const std::string bad = withWindow("3", "2");
    EXPECT_THROW(library.LoadFromMemory(reinterpret_cast<const uint8_t*>(bad.data()), int32_t(bad.size())),
                 MException);
    // The header promises 10 data bytes and 3 follow. In memory the total length is known up
    // front, so the message differs from the stream's.
    const std::string cut = Header(0, 10) + "abc";
    EXPECT_MEXCEPTION(
        library.LoadFromMemory(reinterpret_cast<const uint8_t*>(cut.data()), int32_t(cut.size())),
        "Invalid file contents. The library block is shorter than its header says.", 256);

    // A compressed resource whose bytes are no zlib stream fails when it is read.
    MResourceLibrary broken;
    // Build succeeds because parsing checks where the bytes lie, not what they hold. The fault
    // only shows once the stream inflates them.
    Build(broken, {{"resource", "z", "not zlib at all", 1}});
    EXPECT_THROW(ReadAll(broken.GetResource("z")->GetStream(), 1000), MException);
}
