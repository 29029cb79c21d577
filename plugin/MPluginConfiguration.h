#pragma once

// The two configuration files outside any plug-in state, both settings trees with the root
// "Configuration" in any stored form: "MPluginConfiguration.xml" (process-wide switches, in
// the user data root, never written by the program) and "GlobalConfiguration.xml" (the
// product's editor layout choice, in the module's user data folder). A missing or broken file
// is not an error: the tree is left empty and every key takes its default.

class MAudioPlugin;
class MXMLItem;
struct MPluginProcessOptions;

void ReadPluginConfiguration(MXMLItem& tree);
// The process-wide switches of a configuration tree (a flag is on when its integer is not 0).
MPluginProcessOptions ProcessOptionsFromConfiguration(const MXMLItem& tree);
void LoadGlobalConfiguration(MAudioPlugin* plugin, MXMLItem& tree);
// Writes through the file stream's atomic replace; "BandPluginDefaultSettings" items are
// dropped first. Failures are the caller's.
void SaveGlobalConfiguration(MAudioPlugin* plugin, MXMLItem& tree);
