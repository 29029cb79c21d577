/*
 * Loads and saves the configuration trees. Both loads go through ReadConfiguration, which turns a
 * missing file or an MException from loading into a tree named "Configuration"; the process
 * switches are then read from such a tree one key at a time, each with its own default.
 */
#include "plugin/MPluginConfiguration.h"

#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

namespace
{
void ReadConfiguration(MXMLItem& tree, const MString& path)
{
    // Most machines have no such file: asked first, the load throws nothing, and a first
    // instance no longer reads the library's unwind tables (some 350 KB of pages).
    if (!MFile::IsFile(path))
    {
        tree.SetName(MString("Configuration"));
        return;
    }
    try
    {
        tree.LoadFile(path);
    }
    catch (const MException&)
    {
        // The check above does not make this needless: a file that exists can still be malformed,
        // or vanish before it is opened.
        tree.SetName(MString("Configuration"));
    }
}

bool Flag(const MXMLItem& tree, const char* key, bool absent)
{
    const MXMLAttribute* node = tree.FindAttribute(MXMLKey(MString::FromCString(key)));
    // A stored 0 wins over a default of true; only a missing key takes the default.
    return node ? node->value.ToInt() != 0 : absent;
}
} // namespace

void ReadPluginConfiguration(MXMLItem& tree)
{
    ReadConfiguration(tree, MModule::GetDataPath_File_User(MString("MPluginConfiguration.xml"), false));
}

MPluginProcessOptions ProcessOptionsFromConfiguration(const MXMLItem& tree)
{
    MPluginProcessOptions options;
    options.acm = Flag(tree, "ACM", false);
    options.surround = Flag(tree, "Surround", false);
    options.ambisonics = Flag(tree, "Ambisonics", false);
    options.confirmationEnabled = Flag(tree, "ConfirmationEnabled", true);
    options.defaultColorsByType = Flag(tree, "DefaultColorsByType", true);
    options.allowStyleChangeToFit = Flag(tree, "AllowStyleChangeToFit", true);
    return options;
}

void LoadGlobalConfiguration(MAudioPlugin* plugin, MXMLItem& tree)
{
    // Saving has to build its path from the same module and file name, or the next load would not
    // find what was written.
    ReadConfiguration(tree, MModule::GetDataPath_File_User(plugin ? plugin->module : nullptr,
                                                           MString("GlobalConfiguration.xml"), false));
}

void SaveGlobalConfiguration(MAudioPlugin* plugin, MXMLItem& tree)
{
    tree.SetName(MString("Configuration"));
    // This edits the caller's own tree, so the items are gone from it afterwards even when the
    // write fails.
    tree.RemoveSubItems(MString("BandPluginDefaultSettings"));
    const MString path =
        MModule::GetDataPath_File_User(plugin ? plugin->module : nullptr, MString("GlobalConfiguration.xml"), false);
    MFile::CreateFolderOf(path); // the data folder comes with its first file
    tree.SaveFile(path, MXMLItem::Compressed);
}
