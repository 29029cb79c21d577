#pragma once
// Presets trees written as XML text, and their texts back, for the preset browser tests.

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <zlib.h>

#include <memory>
#include <string>

namespace thrumwell::test
{
inline std::unique_ptr<MXMLItem> Tree(const std::string& xml)
{
    MMemoryStream stream;
    stream.Write(xml.data(), int64_t(xml.size()));
    stream.Seek(0, MStream::FromStart);
    auto tree = std::make_unique<MXMLItem>();
    tree->Load(stream);
    return tree;
}

inline std::string Attr(const MXMLItem& item, const char* key)
{
    return Str(item.GetAttributeText(MXMLKey(MString::FromCString(key)), MString("<none>")));
}

// "name" of every direct sub-item, folders as "[Name]", joined by ",".
inline std::string Names(const MXMLItem& folder)
{
    std::string out;
    for (MXMLItem* item = folder.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!out.empty())
            out += ",";
        const bool dir = CompareNoCase(item->GetNameRef(), MString("Directory")) == 0;
        out += dir ? "[" + Attr(*item, "Name") + "]" : Attr(*item, "name");
    }
    return out;
}
// A zlib stream that inflates to about `inflated` zero bytes while holding a thousandth of
// that: one fully flushed block of 64 KiB of zeros repeated (the checksum at its end is wrong,
// which a reader that stops in time never reaches).
inline std::string ZeroBomb(int64_t inflated)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::string zeros(65536, '\0'), out(1 << 18, '\0');
    auto run = [&](Bytef* in, uInt count, int flush) {
        z.next_in = in;
        z.avail_in = count;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        return out.substr(0, out.size() - z.avail_out);
    };
    const std::string head = run(reinterpret_cast<Bytef*>(zeros.data()), uInt(zeros.size()), Z_FULL_FLUSH);
    const std::string block = run(reinterpret_cast<Bytef*>(zeros.data()), uInt(zeros.size()), Z_FULL_FLUSH);
    std::string bomb = head;
    for (int64_t done = 2 * 65536; done < inflated; done += 65536)
        bomb += block;
    bomb += run(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return bomb;
}
} // namespace thrumwell::test
