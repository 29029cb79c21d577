#include "core/encoding/MCodePage.h"

namespace
{
// Static records: the codecs point at them for the life of the library.
MCodePage* BuildPages()
{
    alignas(MCodePage) static unsigned char storage[kCodePageCount][sizeof(MCodePage)];
    MCodePage* first = reinterpret_cast<MCodePage*>(storage[0]);
    for (int32_t i = 0; i < kCodePageCount; ++i)
        new (storage[i]) MCodePage(kCodePageData[i]);
    return first;
}
} // namespace

MCodePage& MCodePage::Get(int32_t index)
{
    // Built on first use and kept to process exit (never destroyed: codecs may run late).
    static MCodePage* pages = BuildPages();
    return pages[index];
}

void MCodePage::BuildReverse()
{
    std::lock_guard<std::mutex> guard(m_buildLock);
    if (m_built.load(std::memory_order_relaxed))
        return;
    for (int32_t i = 0; i < 128; ++i)
        m_reverse.Insert(m_data.upper[i], uint8_t(128 + i));
    m_built.store(true, std::memory_order_release);
}

bool MCodePage::Encode(char16_t c, uint8_t& byte)
{
    if (c < 128)
    {
        byte = uint8_t(c);
        return true;
    }
    if (!m_built.load(std::memory_order_acquire))
        BuildReverse();
    const uint8_t* found = m_reverse.Find(c);
    if (!found)
        return false;
    byte = *found;
    return true;
}

void MCodePage::ReleaseReverse()
{
    std::lock_guard<std::mutex> guard(m_buildLock);
    m_built.store(false, std::memory_order_release);
    m_reverse.Clear(true);
}
