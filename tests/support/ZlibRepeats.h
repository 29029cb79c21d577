#pragma once
// Compressed fixtures that inflate to far more than they hold, made piece by piece so the
// test never holds the inflated bytes.

#include <cstdint>
#include <string>
#include <zlib.h>

namespace thrumwell::test
{
// zlib of `head`, then `piece` repeated `count` times, then `tail`, made piece by piece.
inline std::string ZlibOfRepeats(const std::string& head, const std::string& piece, int64_t count,
                                 const std::string& tail)
{
    z_stream z{};
    deflateInit(&z, 1);
    std::string out;
    char buffer[65536];
    auto feed = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        do
        {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    std::string block;
    for (int i = 0; i < 4096; ++i)
        block += piece;
    for (int64_t done = 0; done < count; done += 4096)
        feed(count - done >= 4096 ? block : block.substr(0, size_t(count - done) * piece.size()), Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}
} // namespace thrumwell::test
