// Large resource library files: every flag combination with a few hundred files, the
// trailer and digest checks, crafted windows and paths, and writes that must fail.

#include "storage/resources/MLargeResourceLibrary.h"

#include "StorageTestUtil.h"
#include "storage/files/MFile.h"
#include "storage/settings/MVariant.h"
#include "storage/streams/MFileStream.h"
#include "storage/streams/MHashStream.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;
using thrumwell::test::Text16;

namespace
{
const MXMLKey kPath(MString("path"));
const MXMLKey kFileStart(MString("filestart"));
const MXMLKey kFileSize(MString("filesize"));

using thrumwell::test::ReadAll;

// Repeatable bytes for a seed. The compressible form uses the top 4 bits, which gives the 16
// letters a to p and so at most half the information of a byte; the other form uses the whole top
// byte and hardly shrinks when packed.
std::string Pseudo(uint32_t seed, size_t length, bool compressible)
{
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        out[i] = compressible ? char('a' + (seed >> 28)) : char(seed >> 24);
    }
    return out;
}

// Files below a folder, described by "file" items of a "PresetBackup" tree.
struct LibraryFixture
{
    TempDir source;
    std::map<std::string, std::string> files; // relative path -> bytes
    MXMLItem tree{MString("PresetBackup")};

    explicit LibraryFixture(int count)
    {
        // The folder must exist before the loop writes names such as "sub/preset3.xml" into it.
        mkdir(source.File("sub").c_str(), 0755);
        MXMLItem* folder = tree.AddSubItem("dir");
        for (int i = 0; i < count; ++i)
        {
            const std::string name =
                (i % 3 == 0 ? "sub/" : "") + std::string("preset") + std::to_string(i) + ".xml";
            // The sizes cover an empty file (number 0), five large ones (50, 100, 150, 200 and
            // 250) and small ones below 5000 bytes: number 136 gets 136 * 37 % 5000 = 32.
            const size_t size = i == 0 ? 0 : (i % 50 == 0 ? 150000 : size_t(i * 37 % 5000));
            files[name] = Pseudo(uint32_t(i + 1), size, i % 2 == 0);
            source.Write(name, files[name]);
            // Every fifth item is placed under the "dir" item, so writing and reading must go down
            // into the tree and not just along its top level.
            MXMLItem* item = (i % 5 == 0 ? folder : &tree)->AddSubItem("file");
            item->SetAttributeText(kPath, S(name));
        }
    }

    std::string Write(uint32_t flags, const std::string& name = "backup.lib")
    {
        // Placed beside the source folder, not in it, so the library does not lie among the files
        // it is made from.
        const std::string path = source.File("../" + name);
        MFileStream out;
        out.Open(S(path), MFileStream::OpenWrite | MFileStream::OpenCreate);
        // The address of this string is the context that reaches the provider's OpenSource, where
        // it serves as the folder the item paths start from. It has to live until Write returns.
        MString base = S(source.Path());
        MLargeResourceLibrary::FileSourceProvider provider;
        MLargeResourceLibrary::Write(&base, &tree, out, provider, flags);
        // Closed before the path is handed out, so a test that opens it finds the finished file.
        out.Close();
        return path;
    }
};

// Serves fixed bytes for every "file" item, whatever its path says.
class MemoryProvider : public MLargeResourceLibrary::SourceProvider
{
public:
    std::string bytes = "content";
    MStream* OpenSource(void*, MXMLItem* item) override
    {
        // A null stream says that the item has no content of its own, which is how "dir" items
        // pass through.
        if (CompareNoCase(item->GetNameRef(), "file") != 0)
            return nullptr;
        auto* stream = new MMemoryStream();
        stream->Write(bytes.data(), int64_t(bytes.size()));
        // The stream stands at its end after the write; without going back to the start a reader
        // would get nothing. The provider keeps no pointer to it, so its release is up to the
        // caller.
        stream->Seek(0, MStream::FromStart);
        return stream;
    }
};

// A source that fails part-way through.
class FailingStream : public MMemoryStream
{
public:
    // Opening this source works and the first Read throws, so the failure comes up while content
    // is being copied and not while the source is opened.
    int64_t Read(void*, int64_t) override { throw MException(MString(), "Disk went away."); }
};
class FailingProvider : public MemoryProvider
{
public:
    int failAt = 3;
    int seen = 0;
    MStream* OpenSource(void* context, MXMLItem* item) override
    {
        // The name is compared first, so just "file" items are counted. The count is raised after
        // the comparison: failAt = 3 hits the fourth file. It is a plain int and holds as long as
        // OpenSource is called from one thread at a time.
        if (CompareNoCase(item->GetNameRef(), "file") == 0 && seen++ == failAt)
            return new FailingStream();
        return MemoryProvider::OpenSource(context, item);
    }
};

// Works on its own copy, so the same good bytes can be damaged again in another place.
std::string Patch(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}
} // namespace

TEST(MLargeResourceLibrary, EveryFlagCombinationRoundTrips)
{
    LibraryFixture fixture(300);
    const uint32_t flagSets[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x08,
                                 0x09, 0x0B, 0x0F, 0x11, 0x13, 0x1B, 0x17};
    for (uint32_t flags : flagSets)
    {
        SCOPED_TRACE(flags);
        const std::string path = fixture.Write(flags);
        MLargeResourceLibrary library;
        library.Open(S(path));
        // The flags are read back from the file itself, which is how a library knows later how to
        // unpack its content.
        EXPECT_EQ(library.GetFlags(), flags);
        int files = 0;
        MXMLTreeIterator walk;
        walk.Start(library);
        int64_t expectedStart = 0;
        while (walk.Next())
        {
            MXMLItem* item = walk.GetCurrent();
            if (CompareNoCase(item->GetNameRef(), "file") != 0)
                continue;
            // The name comes from the tree stored in the library, so the path attribute has to
            // survive the round trip before the bytes can match.
            const std::string name = U(item->GetRequiredAttribute(kPath).ToString());
            // The test owns the returned object, and the stream taken from it may be used as long
            // as this pointer lives.
            std::unique_ptr<MLargeResourceLibrary::ResourceStream> resource(library.OpenResource(item));
            EXPECT_EQ(ReadAll(resource->GetStream()), fixture.files[name]) << name;
            if (flags == 0x08)
            {
                // Sequential and plain: files lie in tree order, back to back.
                EXPECT_EQ(item->GetRequiredAttribute(kFileStart).ToInt64(), expectedStart);
                // An empty file moves the expected start by nothing, so the file after it has the
                // same start.
                expectedStart += int64_t(fixture.files[name].size());
            }
            ++files;
        }
        // The comparisons sit inside the walk, so a library that lost items would pass them all;
        // the count catches that.
        EXPECT_EQ(files, 300);

        // Restoring replaces each file safely (synced); twice is enough for the cost.
        if (flags != 0x03 && flags != 0x17)
            continue;
        TempDir target;
        EXPECT_EQ(library.ExtractAll(S(target.Path())), 300);
        for (const auto& [name, bytes] : fixture.files)
            ASSERT_EQ(ReadFileBytes(target.File(name)), bytes) << name;
    }
}

TEST(MLargeResourceLibrary, ProviderRules)
{
    TempDir folder;
    folder.Write("a.bin", "alpha");
    folder.Write("b.bin", "beta");
    MXMLItem tree(MString("PresetBackup"));
    MXMLItem* capital = tree.AddSubItem("FILE");
    // The source path decides what is read, and the plain path is the name to restore to. No
    // "restored-a.bin" exists in the folder, so the write would fail if the two were mixed up.
    capital->SetAttributeText(MXMLKey(MString("srcpath")), "a.bin");
    capital->SetAttributeText(kPath, "restored-a.bin");
    // The path names a file that does exist, but the item is not called "file", so nothing may be
    // stored for it. The check for a missing start below relies on this.
    tree.AddSubItem("dir")->SetAttributeText(kPath, "b.bin");
    MMemoryStream out;
    MString base = S(folder.Path());
    MLargeResourceLibrary::FileSourceProvider provider;
    MLargeResourceLibrary::Write(&base, &tree, out, provider, 0x03);
    // Write enters the start and size into the caller's own tree; 5 is the length of "alpha",
    // before packing.
    EXPECT_EQ(capital->GetRequiredAttribute(kFileSize).ToInt64(), 5);
    EXPECT_EQ(tree.FindSubItem("dir")->FindAttribute(kFileStart), nullptr);

    // Not at the start of the output: the offsets would not be file offsets.
    MMemoryStream shifted;
    // A single byte is enough: the output then stands at position 1, and all the stored starts
    // would be off by one.
    shifted.Write("x", 1);
    EXPECT_MEXCEPTION(MLargeResourceLibrary::Write(&base, &tree, shifted, provider, 0),
                      "A resource library must be written at the start of its file.", 2);

    // AddPath names folders "dir" and everything else "file".
    MXMLItem list(MString("list"));
    MLargeResourceLibrary::AddPath(S(folder.Path()), &list);
    MLargeResourceLibrary::AddPath(S(folder.File("a.bin")), &list);
    EXPECT_TRUE(list.GetFirstSubItem()->GetName() == "dir");
    EXPECT_TRUE(list.GetLastSubItem()->GetName() == "file");
}

TEST(MLargeResourceLibrary, CorruptionIsReported)
{
    TempDir dir;
    MemoryProvider provider;
    provider.bytes = Pseudo(7, 20000, true);
    // Builds a small library of four equal files in memory and returns its bytes. The context may
    // be null because MemoryProvider does not look at it.
    auto build = [&](uint32_t flags) {
        MXMLItem tree(MString("PresetBackup"));
        for (int i = 0; i < 4; ++i)
            tree.AddSubItem("file")->SetAttributeText(kPath, S("f" + std::to_string(i)));
        MMemoryStream out;
        MLargeResourceLibrary::Write(nullptr, &tree, out, provider, flags);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
    };
    // Open takes a path, so the bytes go through a file first. If it throws, the pointer releases
    // the library on the way out.
    auto open = [&](const std::string& bytes) {
        const std::string path = dir.Write("lib", bytes);
        auto library = std::make_unique<MLargeResourceLibrary>();
        library->Open(S(path));
        return library;
    };

    // A flipped byte in a plain definition breaks its digest.
    const std::string plainDefinition = build(0x01);
    // The file ends in a 28-byte trailer: 16 bytes of digest, 8 of definition size, 4 of flags. 40
    // bytes from the end is thus 12 bytes before the trailer, inside the definition.
    EXPECT_MEXCEPTION(open(Patch(plainDefinition, plainDefinition.size() - 40,
                                 char(plainDefinition[plainDefinition.size() - 40] ^ 1))),
                      "Resource library file is corrupt.", 0);
    // So does a flipped digest byte.
    EXPECT_MEXCEPTION(open(Patch(plainDefinition, plainDefinition.size() - 20,
                                 char(plainDefinition[plainDefinition.size() - 20] ^ 1))),
                      "Resource library file is corrupt.", 0);

    // A flipped byte inside a compressed file fails its reading and restores nothing
    // (written one after another, so the first file starts at offset 0).
    const std::string good = build(0x09);
    // Opening still works, as the digest covers the definition and not the stored files; the
    // damage shows when the file is unpacked.
    auto library = open(Patch(good, 30, char(good[30] ^ 0x55)));
    TempDir target;
    EXPECT_THROW(library->ExtractAll(S(target.Path())), MException);
    EXPECT_FALSE(MFile::Exists(S(target.File("f0"))));

    // Trailer sizes: one byte above the limit is refused by size, the limit itself is read
    // (and then fails its digest).
    std::string trailer(28, '\0');
    // Makes a file that is right in its trailer layout alone: the size stands 12 bytes from the
    // end, low byte first, and the flags are zero. All the rest is filler, so the digest cannot
    // match.
    auto withSize = [&](uint64_t size, size_t fileSize) {
        std::string bytes(fileSize, 'z');
        for (int i = 0; i < 8; ++i)
            bytes[fileSize - 12 + i] = char(size >> (8 * i));
        bytes.replace(fileSize - 4, 4, std::string(4, '\0'));
        return bytes;
    };
    // 2097153 is 2 MiB plus one. The file is large enough to hold such a definition and its
    // trailer, so it is the limit that refuses it and not the length of the file.
    EXPECT_MEXCEPTION(open(withSize(2097153, 2097153 + 28)),
                      "Invalid large resource library format (incorrect definition size 2097153).", 0);
    EXPECT_MEXCEPTION(open(withSize(2097152, 2097152 + 28)), "Resource library file is corrupt.", 0);
    // A file of 60 bytes leaves 60 - 28 = 32 bytes for the definition, fewer than the 100 claimed.
    EXPECT_MEXCEPTION(open(withSize(100, 60)),
                      "Invalid large resource library format (incorrect definition size 100).", 0);
    // One byte short of a trailer, so the reading fails before any size can be judged.
    EXPECT_MEXCEPTION(open(std::string(27, '\0')), "Could not read the required data from stream.", 256);
}

TEST(MLargeResourceLibrary, DefinitionThatInflatesTooFarIsRefused)
{
    // 80 MB of zeros packed far below the stored definition limit, then the trailer.
    MMemoryStream packed;
    {
        MZlibStream zlib;
        zlib.Attach(&packed, true, 20);
        const std::string zeros(1 << 20, '\0');
        // The same 1 MiB string is written 80 times, 83886080 bytes in all, without the test
        // holding them in memory at once.
        for (int i = 0; i < 80; ++i)
            zlib.Write(zeros.data(), int64_t(zeros.size()));
        // The last packed bytes come out at Finish, so it has to come before the stream is
        // detached and its output used.
        zlib.Finish();
        zlib.Detach();
    }
    std::string bytes(reinterpret_cast<const char*>(packed.GetData()), size_t(packed.GetSize()));
    // The packed form must stay below the limit on the stored size; otherwise Open would refuse it
    // for that, and the limit on the unpacked size would not be tested.
    ASSERT_LT(bytes.size(), size_t(MLargeResourceLibrary::kMaxDefinitionSize));
    const uint64_t size = bytes.size();
    // Zeros are enough for the digest here, because the expected failure is the unpacked size and
    // not a mismatch.
    bytes += std::string(16, '\0');
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char(size >> (8 * i)));
    // The length is given because the text contains zero bytes and would otherwise end after the
    // first one.
    bytes += std::string("\x02\0\0\0", 4);
    TempDir dir;
    MLargeResourceLibrary library;
    EXPECT_MEXCEPTION(library.Open(S(dir.Write("bomb", bytes))), "Decompressed data exceeds the allowed size.", 256);
}

TEST(MLargeResourceLibrary, CraftedWindowsFailCleanly)
{
    // A library whose definition places files wherever it likes.
    TempDir dir;
    struct Case
    {
        int64_t start, size;
        uint32_t flags;
    };
    // The stored files take 20 bytes. 4 + INT64_MAX and INT64_MAX + 1 do not fit in 64 bits, so a
    // check that simply added start and size would go wrong on them. Start 20 is the first byte
    // after the files.
    const Case cases[] = {
        {-1, 4, 0},        {1000000, 4, 0}, {0, 1000000, 0}, {4, INT64_MAX, 0},
        {INT64_MAX, 1, 1}, {0, -5, 1},      {20, 1, 0}, // past the stored files, into the definition
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.size));
        MXMLItem tree(MString("PresetBackup"));
        MXMLItem* item = tree.AddSubItem("file");
        item->SetAttributeText(kPath, "x");
        MVariant value;
        value.SetInt64(c.start);
        item->SetAttribute(kFileStart, value);
        value.SetInt64(c.size);
        item->SetAttribute(kFileSize, value);
        MMemoryStream out;
        out.Write("0123456789abcdefghij", 20);
        // WriteDefinition stores the tree with the start and size just as they were set, whereas
        // Write would enter its own values.
        MLargeResourceLibrary::WriteDefinition(&tree, out, c.flags);
        const std::string path = dir.Write(
            "crafted", std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize())));
        MLargeResourceLibrary library;
        // The library itself opens, since its definition and digest are in order; a window is
        // judged when its resource is opened.
        library.Open(S(path));
        try
        {
            std::unique_ptr<MLargeResourceLibrary::ResourceStream> resource(
                library.OpenResource(library.GetFirstSubItem()));
            ADD_FAILURE() << "window accepted";
        }
        catch (const MException& e)
        {
            // rfind with position 0 finds the text at the very start or not at all, so the common
            // beginning is checked and the detail after it may vary.
            EXPECT_EQ(U(e.GetMessage()).rfind("Invalid file contents. ", 0), 0u) << U(e.GetMessage());
            EXPECT_EQ(e.GetCode(), 256);
        }
    }
}

TEST(MLargeResourceLibrary, CompressedWindowOfAnyClaimedSizeReadsWhatIsThere)
{
    // A compressed file may claim any size up to INT64_MAX; reading stops where its data ends.
    MMemoryStream packed;
    {
        // The packed data is complete after Finish, which has to happen before the bytes are
        // copied into the library.
        MZlibStream zlib;
        zlib.Attach(&packed, true, 100);
        zlib.Write("content", 7);
        zlib.Finish();
        zlib.Detach();
    }
    MXMLItem tree(MString("PresetBackup"));
    MXMLItem* item = tree.AddSubItem("file");
    item->SetAttributeText(kPath, "x");
    MVariant value;
    value.SetInt64(0);
    item->SetAttribute(kFileStart, value);
    // The claim is about 9.2 * 10^18 bytes for data that unpacks to 7. A reader that set memory
    // aside by the claim would fail here.
    value.SetInt64(INT64_MAX - 1);
    item->SetAttribute(kFileSize, value);
    MMemoryStream out;
    out.Write(packed.GetData(), packed.GetSize());
    MLargeResourceLibrary::WriteDefinition(&tree, out, MLargeResourceLibrary::CompressFiles);
    TempDir dir;
    const std::string path =
        dir.Write("huge", std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize())));
    MLargeResourceLibrary library;
    library.Open(S(path));
    std::unique_ptr<MLargeResourceLibrary::ResourceStream> resource(
        library.OpenResource(library.GetFirstSubItem()));
    EXPECT_EQ(ReadAll(resource->GetStream()), "content");
}

TEST(MLargeResourceLibrary, FileCutShortUnderUsFailsTheRestore)
{
    // Another program may truncate an open library: the restore fails, the process lives on.
    for (const uint32_t flags : {0u, uint32_t(MLargeResourceLibrary::CompressFiles)})
    {
        SCOPED_TRACE(flags);
        TempDir dir;
        MXMLItem tree(MString("PresetBackup"));
        tree.AddSubItem("file")->SetAttributeText(kPath, "big.bin");
        MemoryProvider provider;
        // The bytes hardly shrink when packed, so the compressed file is also much longer than the
        // 4096 bytes left after the cut.
        provider.bytes = Pseudo(7, 1 << 20, false);
        const std::string path = dir.File("lib");
        {
            MFileStream out;
            out.Open(S(path), MFileStream::OpenWrite | MFileStream::OpenCreate);
            MLargeResourceLibrary::Write(nullptr, &tree, out, provider, flags);
            out.Close();
        }
        MLargeResourceLibrary library;
        library.Open(S(path));
        // The cut comes after Open, so the definition has already been read and the loss is first
        // met while the file is being restored.
        ASSERT_EQ(truncate(path.c_str(), 4096), 0);
        mkdir(dir.File("target").c_str(), 0755);
        EXPECT_THROW(library.ExtractAll(S(dir.File("target"))), MException);
        // A failed restore must not leave a shortened file under the final name.
        EXPECT_FALSE(MFile::Exists(S(dir.File("target/big.bin"))));
    }
}

TEST(MLargeResourceLibrary, RestoreStaysInsideItsFolder)
{
    TempDir root;
    mkdir(root.File("target").c_str(), 0755);
    mkdir(root.File("outside").c_str(), 0755);
    // A path can look harmless and still lead out: "link/evil" would be written through this link
    // into the folder outside.
    symlink(root.File("outside").c_str(), root.File("target/link").c_str());
    // Besides climbing and absolute paths, drive letters and backslashes are refused on this
    // platform too. The last three name no new file: the link itself, nothing, and the target
    // folder.
    const std::string paths[] = {"../evil",  "/tmp/evil-absolute", "sub/../../evil", "C:\\evil",
                                 "..\\evil", "link/evil",          "link",           "",
                                 "./."};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        MXMLItem tree(MString("PresetBackup"));
        tree.AddSubItem("file")->SetAttributeText(kPath, S(path));
        const std::string file = root.File("lib");
        {
            MFileStream out;
            out.Open(S(file), MFileStream::OpenWrite | MFileStream::OpenCreate);
            MemoryProvider provider;
            // Writing takes these paths as they are; the refusal has to come at the restore, where
            // a library from elsewhere would first be judged.
            MLargeResourceLibrary::Write(nullptr, &tree, out, provider, 0x03);
            out.Close();
        }
        MLargeResourceLibrary library;
        library.Open(S(file));
        try
        {
            library.ExtractAll(S(root.File("target")));
            ADD_FAILURE() << "path accepted";
        }
        catch (const MException& e)
        {
            EXPECT_EQ(U(e.GetMessage()).rfind("Invalid file contents. ", 0), 0u) << U(e.GetMessage());
        }
    }
    // The exception alone is not enough, as a file could be created before it. From the target
    // folder, "../evil" and "sub/../../evil" both lead to this place.
    EXPECT_FALSE(MFile::Exists(S(root.File("evil"))));
    EXPECT_FALSE(MFile::Exists(S(root.File("outside/evil"))));
    EXPECT_FALSE(MFile::Exists("/tmp/evil-absolute"));

    // Plain sub-folders are fine and get created.
    MXMLItem tree(MString("PresetBackup"));
    // The "." step is dropped and the missing folders a and b are made, so the file ends up at
    // a/b/c.xml.
    tree.AddSubItem("file")->SetAttributeText(kPath, "a/b/./c.xml");
    MMemoryStream out;
    MemoryProvider provider;
    MLargeResourceLibrary::Write(nullptr, &tree, out, provider, 0);
    const std::string file = root.Write(
        "ok.lib", std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize())));
    MLargeResourceLibrary library;
    library.Open(S(file));
    EXPECT_EQ(library.ExtractAll(S(root.File("target"))), 1);
    EXPECT_EQ(ReadFileBytes(root.File("target/a/b/c.xml")), "content");
}

// A library of one "file" item (content "content") whose path in the stored definition (XML
// here) is given as raw bytes, as a crafted file can hold them: file, definition, trailer.
std::string LibraryWithRawPath(const std::string& rawPath)
{
    // The path goes into the XML without escaping, so it must not contain a quote, an ampersand or
    // a less-than sign. The size 7 is the length of "content", which lies at offset 0.
    const std::string definition =
        "<PresetBackup><file path=\"" + rawPath + "\" filestart=\"0\" filesize=\"7\"/></PresetBackup>";
    // The digest is taken over the definition alone, without the content in front of it.
    MMD5Stream md5;
    md5.Write(definition.data(), int64_t(definition.size()));
    md5.Finish();
    uint8_t trailer[28] = {};
    md5.GetDigest(trailer);
    // The size fills bytes 16 to 23, low byte first: a definition of 300 bytes, 0x012C, would give
    // 2C 01 and six zeros. Bytes 24 to 27 keep their zeros, which leaves all flags off.
    for (int i = 0; i < 8; ++i)
        trailer[16 + i] = uint8_t(uint64_t(definition.size()) >> (8 * i));
    return "content" + definition + std::string(reinterpret_cast<const char*>(trailer), 28);
}

TEST(MLargeResourceLibrary, RestoreJudgesTheBytesItWrites)
{
    // "." + an encoded lone surrogate + "." is no ".." step in the bytes the file is made
    // with, so it names a folder inside; a conversion that dropped the surrogate would climb out.
    TempDir root;
    // The target lies two folders down, so two climbing steps would end in a/escaped.txt, still
    // within the temporary folder, where the checks below can look for it.
    const std::string target = root.File("a/b/target");
    MFile::CreatePath(S(target));
    const std::string surrogates[] = {"\xED\xB3\xBF", "\xED\xB1\x81", "\xED\xA0\x80"}; // DCFF DC41 D800
    for (const std::string& lone : surrogates)
    {
        const std::string dots = "." + lone + ".";
        const std::string file = root.Write("lib", LibraryWithRawPath(dots + "/" + dots + "/escaped.txt"));
        MLargeResourceLibrary library;
        library.Open(S(file));
        const MString path = library.GetFirstSubItem()->GetRequiredAttribute(kPath).ToString();
        // Each dotted step must be 3 units long, a dot, the surrogate and a dot; with two slashes
        // and the 11 letters of "escaped.txt" that makes 19. If the surrogate were lost while
        // loading, the path would no longer be the one to be tested.
        ASSERT_EQ(path.Length(), 3 + 1 + 3 + 1 + 11);
        EXPECT_EQ(library.ExtractAll(S(target)), 1);
        // The expected file is found through the same path text that was loaded, so the name made
        // on disk has to keep the surrogate's bytes.
        EXPECT_EQ(ReadFileBytes(U(MFile::CombinePath(S(target), path))), "content");
        EXPECT_FALSE(MFile::Exists(S(root.File("escaped.txt"))));
        EXPECT_FALSE(MFile::Exists(S(root.File("a/escaped.txt"))));
    }
    // U+0000 would end the name early, turning "..<0>x" into "..": refused.
    EXPECT_THROW(MLargeResourceLibrary::ConfinePath(S(target), Text16(std::u16string(u"..\0x/evil", 9))),
                 MException);
}

TEST(MLargeResourceLibrary, FailedSourceFailsTheWrite)
{
    for (uint32_t flags : {0x01u, 0x03u, 0x09u, 0x00u})
    {
        SCOPED_TRACE(flags);
        MXMLItem tree(MString("PresetBackup"));
        for (int i = 0; i < 100; ++i)
            tree.AddSubItem("file")->SetAttributeText(kPath, S("f" + std::to_string(i)));
        FailingProvider provider;
        // The count starts at 0, so this is the 71st of the 100 files, with content before and
        // after it.
        provider.failAt = 70; // in the second batch of the parallel path
        MMemoryStream out;
        // The source's exception must come through to the caller for each of these flag sets, and
        // must not be lost on the way.
        EXPECT_THROW(MLargeResourceLibrary::Write(nullptr, &tree, out, provider, flags), MException);
        // No trailer: the output does not open as a library.
        TempDir dir;
        const std::string path = dir.Write(
            "partial", std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize())));
        MLargeResourceLibrary library;
        EXPECT_THROW(library.Open(S(path)), MException);
    }
}
