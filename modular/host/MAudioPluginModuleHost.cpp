#include "modular/host/MAudioPluginModuleHost.h"

MAudioPluginModuleHost::MAudioPluginModuleHost(const MInstanceDescriptor& descriptor)
    : MAudioPluginWithFX(descriptor)
{}

MAudioPluginModuleHost::~MAudioPluginModuleHost()
{
    formerNames.Clear(true);
    alternativeNames.Clear(true);
    // The processors refer to their types: they go first.
    DeleteAllProcessors();
    registry.clear();
}

MModuleType& MAudioPluginModuleHost::RegisterModuleType(std::unique_ptr<MModuleType> type)
{
    registry.push_back(std::move(type));
    return *registry.back();
}

const MModuleType* MAudioPluginModuleHost::FindModuleTypeByName(const MString& text) const
{
    for (const auto& type : registry)
        if (CompareNoCase(type->typeName, text) == 0)
            return type.get();
    for (const auto& type : registry)
        if (CompareNoCase(type->shortName, text) == 0 || CompareNoCase(type->displayName, text) == 0)
            return type.get();
    return nullptr;
}

const MModuleType* MAudioPluginModuleHost::FindModuleType(const MString& text) const
{
    if (const MModuleType* type = FindModuleTypeByName(text))
        return type;
    MString n = text;
    auto& aliases = const_cast<MStringMap&>(alternativeNames);
    for (size_t i = 0; i < registry.size(); ++i)
    {
        const MString* next = aliases.Find(n);
        if (!next)
            return nullptr;
        n = *next;
        if (CompareNoCase(n, text) == 0)
            return nullptr;
        if (const MModuleType* type = FindModuleTypeByName(n))
            return type;
    }
    return nullptr;
}
