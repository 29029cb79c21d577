/*
 * Counts references to one menu's target and forwards the chosen item's tag, with the stored
 * index, to the plug-in; the release that brings the count to zero deletes the object.
 */
#include "adapters/vst3/MVST3ContextMenuTarget.h"

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/vst3/MAudioPluginVST3Adapter.h"
#include "plugin/MAudioPlugin.h"

using namespace vst3;

tresult MPluginContextMenuTarget::queryInterface(const TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    if (SameId(iid, IContextMenuTarget::iid) || SameId(iid, FUnknown::iid))
    {
        addRef();
        *object = this;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t MPluginContextMenuTarget::release()
{
    // The result stays in a local because no member may be read after the delete.
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

tresult MPluginContextMenuTarget::executeMenuItem(int32_t tag)
{
    MGuarded<int>("MPluginContextMenuTarget::executeMenuItem", 0, [&] {
        if (MAudioPlugin* plugin = m_adapter ? m_adapter->GetPlugin() : nullptr)
            plugin->ExecuteParameterMenuCommand(m_index, tag);
        return 0;
    });
    // Also the answer when the adapter or its plug-in is null.
    return kResultOk;
}
