#include "storage/settings/MPackedValueMemo.h"

#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLItem.h"

#include <cstring>

namespace
{
bool SameBytes(const MBuffer& block, const void* data, int64_t size)
{
    return block.GetSize() == size && std::memcmp(block.GetData(), data, size_t(size)) == 0;
}
} // namespace

void MPackedValueMemo::Pack(const void* data, int64_t size, MBuffer& packed)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (size > 0 && m_packed.GetSize() > 0 && SameBytes(m_plain, data, size))
    {
        packed = m_packed;
        return;
    }
    MVariant value;
    value.SetBuffer(data, size, true);
    packed = value.GetBlock() ? *value.GetBlock() : MBuffer();
    if (size > kMaxKept || packed.GetSize() == 0)
        return;
    MBuffer plain = MBuffer::Allocate(size);
    std::memcpy(plain.GetData(), data, size_t(size));
    m_packed = packed;
    m_plain = std::move(plain);
}

bool MPackedValueMemo::Unpack(const void* packed, int64_t size, MBuffer& plain)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_packed.GetSize() == 0 || !SameBytes(m_packed, packed, size))
        return false;
    plain = m_plain;
    return true;
}

void MPackedValueMemo::SetValueData(MXMLItem& item, const void* data, int64_t size)
{
    if (size <= 0 || size > kMaxKept)
    {
        item.SetValueData(data, size, true);
        return;
    }
    MBuffer packed;
    Pack(data, size, packed);
    item.GetValue().SetBlock(packed.GetData(), packed.GetSize(), true);
}

int32_t MPackedValueMemo::GetValueData(const MXMLItem& item, void* buffer, int32_t length, int32_t mode)
{
    const MVariant& value = item.GetValue();
    if (length > 0 && value.IsCompressed() && value.GetBlock())
    {
        const MBuffer& packed = *value.GetBlock();
        // A kept block that holds at least what is asked for: the read would stop there too.
        // The kept block does not change while it is copied: only Pack replaces it, under the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_packed.GetSize() > 0 && SameBytes(m_packed, packed.GetData(), packed.GetSize()) &&
            m_plain.GetSize() >= length)
        {
            std::memcpy(buffer, m_plain.GetData(), size_t(length));
            return length;
        }
    }
    return item.GetValueData(buffer, length, true, mode);
}
