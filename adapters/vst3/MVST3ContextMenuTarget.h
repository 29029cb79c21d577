#pragma once

// The receiver of the host's parameter context menu: one per opened menu, counted by the
// menu's items, runs the chosen item on the plug-in of the adapter that opened it.

#include "adapters/vst3/VST3Interface.h"

#include <atomic>

class MAudioPluginVST3Adapter;

class MPluginContextMenuTarget final : public vst3::IContextMenuTarget
{
public:
    MPluginContextMenuTarget(MAudioPluginVST3Adapter* adapter, int32_t index)
        : m_adapter(adapter), m_index(index)
    {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
    uint32_t release() override;
    vst3::tresult executeMenuItem(int32_t tag) override;

private:
    ~MPluginContextMenuTarget() = default;

    std::atomic<uint32_t> m_references{1};
    MAudioPluginVST3Adapter* m_adapter; // not counted: menus close before their editor does
    int32_t m_index;
};
