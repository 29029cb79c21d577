#pragma once

// A product instance as an adapter makes it (constructed, attached, set up at 48 kHz stereo),
// and small helpers for its trees.

#include "core/text/MString.h"
#include "plugin/MPluginDefinition.h"
#include "product/CustomPlugin.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::string Str(const MString& t)
{
    std::string out;
    for (int32_t i = 0; i < t.Length(); ++i)
        out += char(t[i] < 128 ? t[i] : '?');
    return out;
}

inline MXMLKey Key(const char* text)
{
    return MXMLKey(MString::FromCString(text));
}

inline std::unique_ptr<CustomPlugin> MakeProduct(bool initialize = true)
{
    auto plugin = std::make_unique<CustomPlugin>(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
    if (initialize)
    {
        plugin->Initialize();
        // As the adapter's attach step leaves it.
        plugin->hostChannelsPerBus = plugin->maxChannelCount;
        plugin->sampleRate = 48000;
        plugin->Setup();
    }
    return plugin;
}
