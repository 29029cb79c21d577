#include "plugin/MAudioPluginInterface.h"

#include "core/MException.h"
#include "plugin/MAudioPluginBase.h"

MAudioPluginInterface::~MAudioPluginInterface() = default;

void MAudioPluginInterface::SendAutomation(MAudioPluginBase& plugin, int32_t index, double normalized)
{
    if (index < 0 || index >= plugin.GetHostParameterCount())
        return;
    MAutomationSendScope sending(plugin.automationSending);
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
}
