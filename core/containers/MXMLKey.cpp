#include "core/containers/MXMLKey.h"

void MXMLKey::SetText(const MString& text)
{
    m_name = text;
    m_hash = HashNoCase(m_name);
}

void MXMLKey::SetText(const MString24& text)
{
    m_name = text;
    m_hash = HashNoCase(m_name);
}

int32_t MXMLKey::Compare(const MXMLKey& other) const
{
    if (m_hash != other.m_hash)
        return static_cast<int32_t>(m_hash - other.m_hash);
    // The same characters (the usual case of a hash match) need no folding.
    if (m_name.Equals(other.m_name))
        return 0;
    return CompareNoCase(m_name, other.m_name, 2147483647);
}
