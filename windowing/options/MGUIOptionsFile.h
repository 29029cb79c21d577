#pragma once

// "GPU.xml": the global GUI options (MGUIOptions) in the user data root, shared by every
// product of the framework. One root item (named "GPU" when the file is first made), one
// attribute per option. An option is written only when it differs from its absent value and
// its attribute is removed otherwise; sub-items and other attributes stay.

struct MStoreContext;

// Moves every option between the variables and the context's item, in the direction its
// flags choose. Loading clamps "FPS" to 1..1000 (the file is user-editable).
void SerializeGUIOptions(MStoreContext& context);
// Reads the file into the variables; a missing or broken file changes nothing. Never throws.
void LoadGUIOptions();
// Writes the variables into the file, keeping what else it held; throws MException when the
// file cannot be written.
void SaveGUIOptions();
