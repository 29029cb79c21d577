#pragma once

// The preset operations every storable object offers (controls, envelopes, generators, the
// plug-in classes). A preset manager saves presets through SavePreset and loads them through
// LoadPreset; both work on a settings tree.

#include "core/text/MString.h"

#include <cstdint>

class MXMLItem;
class MParameterView;

class MPresetClient
{
public:
    virtual ~MPresetClient();
    // Nothing in this system names presets from their content.
    virtual bool NamesPresetsFromContent() const { return false; }
    // The preset's "name" ("Unnamed preset" when empty); false when it has none.
    virtual bool GetPresetName(const MXMLItem& preset, MString& caption, MParameterView* control);
    // Quiet: true at once (callers that store without asking). Otherwise the name (empty:
    // "Preset <index + 1>") is written with the item's "info" text; the GUI asked the user for
    // both before ("Enter the name of the new preset"), so nothing here waits. Derived classes
    // call this first and then store their settings into the item.
    virtual bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                            const MString& name);
    // Loads the owner's settings from the tree; returns whether they were taken.
    virtual bool LoadPreset(MXMLItem& tree, MParameterView* control)
    {
        (void)tree;
        (void)control;
        return false;
    }
    virtual void OnPresetRandomized() {}

    // The name the object's presets go by (the arpeggiator's are "ARP"); empty by default.
    MString presetClientName;
};

