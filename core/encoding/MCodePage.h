#pragma once

// The 28 single-byte code pages behind the code-page codecs. Bytes 0 to 127 are always the
// characters 0 to 127; the table holds the characters of the bytes 128 to 255, U+FFFD where
// a code page leaves a byte unassigned. The reverse table (character to byte) is built on
// the first encoding and emptied at module shutdown.

#include "core/containers/MHashMap.h"

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int32_t kCodePageCount = 28;

struct MCodePageData
{
    const char* names[7]; // the code page's own name first, then aliases; null ends the list
    char16_t upper[128];
};

extern const MCodePageData kCodePageData[kCodePageCount];

class MCodePage
{
public:
    explicit MCodePage(const MCodePageData& data) : m_data(data) {}
    MCodePage(const MCodePage&) = delete;
    MCodePage& operator=(const MCodePage&) = delete;

    const MCodePageData& Data() const { return m_data; }
    // The character of a byte.
    char16_t Decode(uint8_t byte) const { return byte < 128 ? char16_t(byte) : m_data.upper[byte - 128]; }
    // The byte of a character; false when the code page cannot hold it.
    bool Encode(char16_t c, uint8_t& byte);
    void ReleaseReverse();

    static MCodePage& Get(int32_t index);

private:
    void BuildReverse();

    const MCodePageData& m_data;
    MCharMap m_reverse;
    std::atomic<bool> m_built{false};
    std::mutex m_buildLock;
};
