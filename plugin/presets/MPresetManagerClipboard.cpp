// The Copy and Paste buttons of the preset bar: the owner's complete settings through the
// clipboard as text. The tree carries no preset mark, so settings that presets leave out
// travel too.

#include "core/errors/MException.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/settings/MClipboard.h"

bool MPresetManager::ClipboardCopy(MParameterView* sender, uint32_t keyState)
{
    if (!IsActive() || !owner)
        return false;
    try
    {
        MXMLItem tree(presetSetName);
        owner->SavePreset(tree, 0, sender, true, MString());
        MClipboard::CopySettings(tree, !(keyState & KeyAlt));
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MPresetManager::ClipboardCopy");
    }
    return false;
}

bool MPresetManager::ClipboardPaste(MParameterView* sender)
{
    if (!IsActive() || !owner)
        return false;
    try
    {
        MXMLItem tree(presetSetName);
        MClipboard::PasteSettings(tree);
        if (!owner->LoadPreset(tree, sender))
            return false;
        RaisePresetLoaded();
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MPresetManager::ClipboardPaste");
    }
    return false;
}
