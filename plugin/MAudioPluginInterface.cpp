#include "plugin/MAudioPluginInterface.h"

#include "core/MException.h"
#include "plugin/MAudioPluginBase.h"

MAudioPluginInterface::~MAudioPluginInterface() = default;

void MAudioPluginInterface::SendAutomation(MAudioPluginBase& plugin, int32_t index, double normalized)
{
    if (index < 0 || index >= plugin.GetHostParameterCount())
        return;
    plugin.automationSending.fetch_add(1);
    try
    {
        PerformEdit(index, normalized);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::SendAutomation");
    }
    // Never below 0, also when a host lowered it behind our back.
    int32_t current = plugin.automationSending.load();
    while (current > 0 && !plugin.automationSending.compare_exchange_weak(current, current - 1))
    {}
}
