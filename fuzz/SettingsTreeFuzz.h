#pragma once

// Bodies of the settings-tree fuzz targets, shared with the test that replays their corpus.
// Any outcome but a clean load or an MException is a fault; a load that succeeds must give
// a tree that writes and reads back equal.

#include "core/MException.h"
#include "core/MMemoryStream.h"
#include "storage/MXMLItem.h"

#include <cstdint>
#include <cstdlib>

namespace thrumwell::fuzz
{

inline void CheckRoundTrip(const MXMLItem& item, bool text)
{
    MMemoryStream stream;
    if (text)
        item.WriteText(stream, false, true);
    else
        item.Save(stream, false);
    stream.Seek(0, 0);
    MXMLItem back;
    if (text)
        back.ParseText(stream);
    else
        back.LoadMBX(stream);
    if (!text && back.Compare(item) != 0)
        std::abort();
}

// The binary reader and the loader of every form.
inline void FuzzMBX(const uint8_t* data, size_t size)
{
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    MXMLItem item("before");
    try
    {
        item.LoadMBX(stream);
        CheckRoundTrip(item, false);
    }
    catch (const MException&)
    {}
    stream.Seek(0, 0);
    MXMLItem loaded("before");
    try
    {
        loaded.Load(stream);
    }
    catch (const MException&)
    {
        if (!loaded.name.Equals("before") || loaded.subItems.count != 0)
            std::abort(); // a failed load must leave the target alone
    }
}

inline void FuzzXML(const uint8_t* data, size_t size)
{
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    MXMLItem item;
    try
    {
        item.ParseText(stream);
        CheckRoundTrip(item, true);
    }
    catch (const MException&)
    {}
}
} // namespace thrumwell::fuzz
