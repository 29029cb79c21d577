#pragma once

// The last block an owner packed (zlib at level 100, as compressed settings values and state
// chunks are stored) with its packed form: for an owner that stores the same small block again
// and again, as a plug-in's state that a host saves and restores many times. Deflating the same
// bytes at the same level gives the same bytes, and a fresh compressor costs far more than the
// few bytes of such a block, so an unchanged block takes its packed form from here; packed bytes
// equal to the kept ones inflate to the kept block. Blocks above kMaxKept bytes are packed and
// read as without the memo. Saves may run on more than one thread: the memo guards itself.

#include "core/memory/MBuffer.h"

#include <cstdint>
#include <mutex>

class MXMLItem;

class MPackedValueMemo
{
public:
    static constexpr int64_t kMaxKept = 4096;

    // packed = the zlib form of the size bytes at data.
    void Pack(const void* data, int64_t size, MBuffer& packed);
    // True, with plain a copy of the kept plain block, when packed holds the kept packed bytes.
    bool Unpack(const void* packed, int64_t size, MBuffer& plain);
    // item.SetValueData(data, size, true).
    void SetValueData(MXMLItem& item, const void* data, int64_t size);
    // item.GetValueData(buffer, length, true, mode).
    int32_t GetValueData(const MXMLItem& item, void* buffer, int32_t length, int32_t mode);

private:
    std::mutex m_lock;
    MBuffer m_plain, m_packed; // empty before the first pack
};
