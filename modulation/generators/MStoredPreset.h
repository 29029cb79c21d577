#pragma once
// The preset slots of the objects whose presets are their own settings items: the base save
// (name and info), then the object's store-and-load operation on the preset item.

#include "plugin/presets/MPresetClient.h"
#include "storage/settings/MXMLItem.h"

template <class Owner>
bool SaveStoredPreset(Owner& owner, MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                      const MString& name)
{
    if (!owner.MPresetClient::SavePreset(preset, index, parent, quiet, name))
        return false;
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = &preset;
    owner.Store(context);
    return true;
}

template <class Owner> bool LoadStoredPreset(Owner& owner, MXMLItem& preset)
{
    MStoreContext context;
    context.Item = &preset;
    owner.Store(context);
    return true;
}
