/*
 * Keeps the list of registered meters and the host pointer inside each meter in step, so a meter
 * belongs to one host at a time.
 */
#include "modules/shared/MMeterHost.h"

#include "modules/shared/MLevelMeter.h"

MMeterHost::~MMeterHost()
{
    for (MLevelMeter* meter : m_meters)
        meter->SetHost(nullptr);
}

void MMeterHost::Register(MLevelMeter* meter)
{
    if (!meter)
        return;
    // Leaving the old host first takes the meter off its list, so that host's destructor cannot
    // clear the pointer set below.
    if (meter->GetHost() && meter->GetHost() != this)
        meter->GetHost()->Unregister(meter);
    meter->SetHost(this);
    for (MLevelMeter* known : m_meters)
        if (known == meter)
            return;
    m_meters.Add(meter);
}

void MMeterHost::Unregister(MLevelMeter* meter)
{
    for (int32_t i = 0; i < m_meters.GetCount(); ++i)
    {
        if (m_meters[i] == meter)
        {
            m_meters.RemoveAt(i, true);
            break;
        }
    }
    if (meter && meter->GetHost() == this)
        meter->SetHost(nullptr);
}
