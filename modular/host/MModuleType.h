#pragma once

// One entry of a modular host's module registry: the names a module type is known by, its
// category, the function that builds a module of the type and the inputs and outputs a new
// processor of the type starts with.
//
// The module classes live in a layer above this one, so an entry may be registered without a
// create function: it then builds through the process-wide table that the module layer fills
// with InstallModuleCreator (tests install small modules of their own there).

#include "core/text/MString.h"
#include "plugin/MAudioPluginCore.h"

#include <cstdint>

class MAudioPlugin;

using MModuleCreateFunction = MAudioPlugin* (*)(const MInstanceDescriptor& context);

// Colour bytes in the order blue, green, red, alpha.
struct MModuleColor
{
    uint8_t blue = 0, green = 0, red = 0, alpha = 255;
    bool operator==(const MModuleColor&) const = default;
};

class MModuleType
{
public:
    // An empty type name takes the short name, then an empty display name the type name.
    MModuleType(const MString& shortName, const MString& typeName, const MString& displayName,
                const MString& category, MModuleCreateFunction create, int32_t inputs, int32_t outputs,
                bool midi);

    // A new module of the type; throws "Module not found: " and the type name when no create
    // function is known for it.
    MAudioPlugin* CreateModule(const MInstanceDescriptor& context) const;
    // A create function is known for the type (its own or an installed one).
    bool CanCreate() const;

    // The editor's colour of a category: exact category names first, then keywords.
    static MModuleColor GetCategoryColor(const MString& category);
    // The same, false (colour untouched) for a text that names no category.
    static bool FindCategoryColor(const MString& category, MModuleColor& colour);

    // Makes type names without a create function of their own buildable (null removes).
    static void InstallModuleCreator(const MString& typeName, MModuleCreateFunction create);

    MString shortName, typeName, displayName, category;
    MModuleCreateFunction create = nullptr;
    int32_t defaultInputCount = 0;
    int32_t defaultOutputCount = 0; // negative: a variable count starting at the magnitude
    bool takesMIDI = false;
};
