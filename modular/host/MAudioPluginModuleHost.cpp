/*
 * Resolves the text stored for a module to a registered type, first by the type's own names and
 * then by walking the alias tables one step at a time. Both alias lookups share one helper, and
 * only the alternative names take part in finding a type. The types must outlive the processors
 * built from them, which fixes the order of the destructor.
 */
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
    // The vector holds pointers, so a returned reference stays valid when later registrations make
    // it grow.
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

namespace
{
bool FindName(MStringMap& own, std::span<const MAudioPluginModuleHost::NamePair> builtIn, const MString& name,
              MString& to)
{
    if (const MString* found = own.Find(name))
    {
        // The caller may pass one string as both name and to; this works because name is not read
        // again once to is written.
        to = *found;
        return true;
    }
    for (const auto& pair : builtIn)
        if (CompareNoCase(MString::Literal(pair.from), name) == 0)
        {
            to = MString::Literal(pair.to);
            return true;
        }
    return false;
}
} // namespace

bool MAudioPluginModuleHost::FindAlternativeName(const MString& name, MString& to) const
{
    return FindName(const_cast<MStringMap&>(alternativeNames), builtInAlternativeNames, name, to);
}

bool MAudioPluginModuleHost::FindFormerName(const MString& name, MString& to) const
{
    return FindName(const_cast<MStringMap&>(formerNames), builtInFormerNames, name, to);
}

const MModuleType* MAudioPluginModuleHost::FindModuleType(const MString& text) const
{
    if (const MModuleType* type = FindModuleTypeByName(text))
        return type;
    MString n = text;
    // The count ends loops that never return to the text: a to b to c to b passes the comparison
    // below each time. With three types, at most three aliases are followed.
    for (size_t i = 0; i < registry.size(); ++i)
    {
        if (!FindAlternativeName(n, n))
            return nullptr;
        if (CompareNoCase(n, text) == 0)
            return nullptr;
        if (const MModuleType* type = FindModuleTypeByName(n))
            return type;
    }
    return nullptr;
}
