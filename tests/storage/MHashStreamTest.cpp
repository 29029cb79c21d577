// Digests against RFC 1321, the published RIPEMD-160 vectors and fixtures made by Python's
// hashlib (tests/data/hash/make_digests.py).

#include "storage/streams/MHashStream.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Two small letters or digits per byte, high half first: 0xD4 becomes "d4". The expected digests
// are written the same way and compared as text.
std::string Hex(const uint8_t* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i)
    {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

using thrumwell::test::Str;

// Writes data in pieces of the given sizes (cycled), then finishes and returns the digest.
template <class Hash> std::string Digest(const std::string& data, std::vector<size_t> pieces = {})
{
    Hash hash;
    size_t at = 0, k = 0;
    // Empty data skips the loop, so Finish then follows no Write at all and must still give the
    // digest of the empty message.
    while (at < data.size())
    {
        // The sizes are used in turn and the last piece is cut to what is left: 200 bytes with {1,
        // 63, 65, 7, 128} go in as 1, 63, 65, 7 and 64. At least one size must be above zero, or
        // the loop would never end.
        size_t n = pieces.empty() ? data.size() : pieces[k++ % pieces.size()];
        n = std::min(n, data.size() - at);
        hash.Write(data.data() + at, int64_t(n));
        at += n;
    }
    hash.Finish();
    MMemoryStream out;
    hash.WriteDigest(out);
    // The size that the class reports must agree with the number of bytes it really writes.
    EXPECT_EQ(out.GetSize(), hash.GetDigestSize());
    return Hex(out.GetData(), size_t(out.GetSize()));
}

// The fixture file holds just a seed and a length, so this must give the very bytes its digests
// were made from; a change to either constant breaks all of them. The 32-bit state wraps on
// purpose, and the top byte is used because the low bits of such a generator repeat after short
// cycles.
std::string LcgBytes(uint32_t state, size_t length)
{
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        state = state * 1664525u + 1013904223u;
        out[i] = char(state >> 24);
    }
    return out;
}

std::string MessageText(const MException& e)
{
    return Str(e.GetMessage());
}
} // namespace

TEST(MHashStream, PublishedVectors)
{
    // 80 digits, more than one 64-byte block.
    const std::string numbers =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    // 62 characters: with the end mark and the 8-byte length they need 71 bytes, so the padding
    // runs over into a second block.
    const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct Case
    {
        std::string message, md5, ripemd160;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {alnum, "d174ab98d277d9f5a5611c2c9f419d9f", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {numbers, "57edf4a22be3c955ac49da2e2107b67a", "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Digest<MMD5Stream>(c.message), c.md5) << c.message;
        EXPECT_EQ(Digest<MRIPEMD160Stream>(c.message), c.ripemd160) << c.message;
    }
    // 4097 is 64 * 64 + 1, so each write starts one byte further into a block than the one before,
    // and over the 245 writes all block offsets are used.
    EXPECT_EQ(Digest<MRIPEMD160Stream>(std::string(1000000, 'a'), {4097}),
              "52783243c1697bdbe16d37f97f68f08325dc1528");
    EXPECT_EQ(Digest<MMD5Stream>(std::string(1000000, 'a'), {4097}), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MHashStream, HashlibFixturesInAnyPieces)
{
    std::ifstream file(std::string(THRUMWELL_TEST_DATA) + "/hash/digests.txt");
    // Without the fixture file there is nothing to compare, so the test stops here with a clear
    // failure.
    ASSERT_TRUE(file.good());
    std::string line;
    int lines = 0;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        uint32_t seed;
        size_t length;
        std::string md5, rmd;
        in >> seed >> length >> md5 >> rmd;
        const std::string data = LcgBytes(seed, length);
        EXPECT_EQ(Digest<MMD5Stream>(data), md5) << length;
        EXPECT_EQ(Digest<MRIPEMD160Stream>(data), rmd) << length;
        // Pieces that straddle block edges give the same digests.
        EXPECT_EQ(Digest<MMD5Stream>(data, {1, 63, 65, 7, 128}), md5) << length;
        EXPECT_EQ(Digest<MRIPEMD160Stream>(data, {1, 63, 65, 7, 128}), rmd) << length;
        ++lines;
    }
    // A file that is empty or breaks off early would pass the loop with hardly a comparison, hence
    // the least number of lines.
    EXPECT_GT(lines, 10);
}

TEST(MHashStream, ResetStartsOver)
{
    MMD5Stream md5;
    // Four bytes do not fill a block, so they are still waiting inside the stream at the Reset.
    // Both they and the counted length have to go, or the digest of "abc" would differ.
    md5.Write("junk", 4);
    md5.Reset();
    md5.Write("abc", 3);
    md5.Finish();
    uint8_t d[16];
    md5.GetDigest(d);
    EXPECT_EQ(Hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");

    MRIPEMD160Stream rmd;
    rmd.Write("junk", 4);
    rmd.Reset();
    rmd.Write("abc", 3);
    rmd.Finish();
    uint8_t r[20];
    rmd.GetDigest(r);
    EXPECT_EQ(Hex(r, 20), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
}

TEST(MHashStream, TextDigests)
{
    // The text form is in capitals, unlike the Hex helper, and an empty string counts as an empty
    // message.
    EXPECT_EQ(Str(MD5HexText(MString())), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Str(MD5HexText("abc")), "900150983CD24FB0D6963F7D28E17F72");
    // The same ASCII characters in 16-bit storage give the same digest.
    const char16_t wide[] = u"abc";
    EXPECT_EQ(Str(MD5HexText(MString::FromUTF16(wide, 3))), "900150983CD24FB0D6963F7D28E17F72");
    // An accented 16-bit character is hashed as its 8-bit form (U+00E9 -> byte 0xE9).
    const char16_t accented[] = u"\u00e9";
    EXPECT_EQ(MD5HexText(MString::FromUTF16(accented, 1)), MD5HexText(MString::FromCString("\xe9")));

    struct Case
    {
        MString text;
        std::string expected; // hashlib.new("ripemd160", stream form)
    };
    // The stream form is a two-byte length, low byte first, then the text as UTF-8. The length
    // counts bytes: U+00E9 is one character but gives 02 00. MD5HexText above hashes the same
    // character as the single byte E9.
    const Case cases[] = {
        {MString(), "f7d50d120d655be4b88750873e00caf147f28a1b"},                       // 00 00
        {MString("hello"), "c3d25f710cd56232ba75fe7e1989deea31ca97b8"},                // 05 00 hello
        {MString::FromUTF16(accented, 1), "55e2810f3325c4492962ad8cafe97f5d0c885100"}, // 02 00 c3 a9
    };
    for (const Case& c : cases)
    {
        MMemoryStream out;
        WriteRIPEMD160Digest(c.text, out);
        // A fatal check, since Hex below reads 20 bytes from the output.
        ASSERT_EQ(out.GetSize(), 20);
        EXPECT_EQ(Hex(out.GetData(), 20), c.expected);
    }
}

namespace
{
// Reports a digest size of 0 and sets nothing up, so a Write on it reaches the check in
// MHashStream for a stream that is not initialized.
class UnsizedHash : public MHashStream
{
public:
    void WriteDigest(MStream&) override {}
    int32_t GetDigestSize() override { return 0; }
};
} // namespace

TEST(MHashStream, UnservedOperationsFailClearly)
{
    UnsizedHash unsized;
    try
    {
        unsized.Write("x", 1);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(MessageText(e), "Cryptographic hash stream has not been initialized.");
    }

    MMD5Stream md5;
    struct Case
    {
        std::function<void()> call;
        std::string message;
    };
    char buffer[4];
    // The calls share one stream by reference, so that the digest at the end of the test also
    // shows that none of these failures changed its state.
    const Case cases[] = {
        {[&] { md5.GetPosition(); }, "Service \"get stream position\" is not implemented."},
        {[&] { md5.Read(buffer, 4); }, "Service \"read from stream\" is not implemented."},
        {[&] { md5.Flush(); }, "Service \"flush stream\" is not implemented."},
        {[&] { md5.IsEnd(); }, "Service \"end of stream test\" is not implemented."},
        {[&] { md5.Truncate(); }, "Service \"truncate stream\" is not implemented."},
        {[&] { md5.GetSize(); }, "Service \"stream size detection\" is not implemented."},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.message;
        }
        catch (const MException& e)
        {
            EXPECT_EQ(MessageText(e), c.message);
            EXPECT_EQ(e.GetCode(), 1);
        }
    }
    // The stream still hashes after those failures.
    md5.Write("abc", 3);
    md5.Finish();
    uint8_t d[16];
    md5.GetDigest(d);
    EXPECT_EQ(Hex(d, 16), "900150983cd24fb0d6963f7d28e17f72");
}
