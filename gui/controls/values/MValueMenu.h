#pragma once

// The menu of all values of a list value, planned before any window is made: a grid of
// buttons (the value asks for columns), a menu of groups (items named "Group # Item", or long
// lists whose names share first words), or a plain popup list. The plan is what the value
// control builds its popup from.

#include "core/text/MString.h"
#include "graphics/captions/MCaption.h"
#include "gui/controls/menus/MPopupMenuList.h"

#include <cstdint>
#include <vector>

class MTypedValue;

struct MValueMenuEntry
{
    int32_t index = 0;  // the item of the value
    MString text;       // the item's text
    MString group;      // its group name
    MString buttonText; // what its button shows in a group menu
};

struct MValueMenuGroup
{
    MString label;
    std::vector<int32_t> entries; // indexes into MValueMenuPlan::entries
};

struct MValueMenuPlan
{
    enum Kind : uint8_t
    {
        Grid,
        Groups,
        List,
    };
    Kind kind = List;
    bool groupedByHash = false; // some item names hold " # "
    int32_t current = 0;        // the value's current item
    int32_t columns = 0;        // grid columns, or the list's column setting
    std::vector<MValueMenuEntry> entries;
    std::vector<MValueMenuGroup> groups;

    // gridColumns: the value's menu column count; grouping: whether group menus are allowed.
    static MValueMenuPlan Make(const MTypedValue& value, int32_t gridColumns, bool grouping);
};

// The popup list form of the menu: a menu list with a column setting.
class MValueChoiceList : public MPopupMenuList
{
public:
    using MPopupMenuList::MPopupMenuList;
    int32_t columns = 0;
};
