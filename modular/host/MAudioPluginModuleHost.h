#pragma once

// The second level of the modular host: the module registry (the types a host can build, in
// registration order) and its two alias tables, and the lookup of a type by a stored name.
// The registry is filled once by the modular level's constructor and never changes after.

#include "core/containers/MHashMap.h"
#include "modular/host/MAudioPluginWithFX.h"

#include <memory>
#include <span>
#include <vector>

class MAudioPluginModuleHost : public MAudioPluginWithFX
{
public:
    explicit MAudioPluginModuleHost(const MInstanceDescriptor& descriptor);
    ~MAudioPluginModuleHost() override;

    // The first entry whose type name equals the text, else the first whose short or display
    // name does (case and accents ignored); null when none.
    const MModuleType* FindModuleTypeByName(const MString& text) const;
    // As FindModuleTypeByName, then following the alternative-name table; a chain of aliases
    // that leads back to the text, or runs longer than the registry, finds nothing.
    const MModuleType* FindModuleType(const MString& text) const;

    MModuleType& RegisterModuleType(std::unique_ptr<MModuleType> type);
    int32_t GetModuleTypeCount() const { return int32_t(registry.size()); }
    const MModuleType& GetModuleType(int32_t i) const { return *registry[size_t(i)]; }

    // Alternative names of every lookup; former names of the single-module import only. The
    // built-in pairs are one table for every instance, looked at after an instance's own entries.
    MStringMap alternativeNames;
    MStringMap formerNames;
    struct NamePair
    {
        const char* from;
        const char* to;
    };
    std::span<const NamePair> builtInAlternativeNames, builtInFormerNames;
    // The name that name stands for (case and accents ignored); false when it stands for none.
    bool FindAlternativeName(const MString& name, MString& to) const;
    bool FindFormerName(const MString& name, MString& to) const;

private:
    std::vector<std::unique_ptr<MModuleType>> registry;
};
