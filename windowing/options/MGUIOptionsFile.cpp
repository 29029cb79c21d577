/*
 * Moves the global GUI options between the MGUIOptions variables and an XML item, and that item to
 * and from the user's options file. SerializeGUIOptions handles both directions, chosen by the
 * context's Save flag, so that names and absent values stay the same for loading and saving.
 * LoadGUIOptions reads the file and applies it, while SaveGUIOptions first reloads the file so
 * that content it does not know survives the rewrite.
 */
#include "windowing/options/MGUIOptionsFile.h"

#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>

namespace
{
MString GUIOptionsPath()
{
    return MModule::GetDataPath_File_User(MString("GPU.xml"), false);
}

class Serializer
{
public:
    explicit Serializer(MStoreContext& context)
        : m_item(*context.Item), m_saving((context.Flags & MStoreContext::Save) != 0)
    {
    }

    // The absent value serves both directions. With 40 for "FPS", saving 40 removes the attribute
    // and a later load without it gives 40 again, while 60 is written out.
    void Int(const char* name, std::atomic<int32_t>& variable, int32_t absent)
    {
        const MXMLKey key(MString::FromCString(name));
        if (m_saving)
        {
            const int32_t value = variable.load();
            if (value == absent)
                m_item.RemoveAttribute(key);
            else
                m_item.SetAttributeInt(key, value);
        }
        else
        {
            const MXMLAttribute* node = m_item.FindAttribute(key);
            variable = node ? node->value.ToInt() : absent;
        }
    }

    void Bool(const char* name, std::atomic<bool>& variable, bool absent)
    {
        const MXMLKey key(MString::FromCString(name));
        if (m_saving)
        {
            if (variable.load() == absent)
                m_item.RemoveAttribute(key);
            else
            {
                MVariant value;
                value.SetInt8(variable.load() ? 1 : 0);
                m_item.SetAttribute(key, value);
            }
        }
        else
        {
            const MXMLAttribute* node = m_item.FindAttribute(key);
            variable = node ? node->value.ToBool() : absent;
        }
    }

    bool Saving() const { return m_saving; }
    MXMLItem& Item() { return m_item; }

private:
    MXMLItem& m_item;
    bool m_saving;
};
} // namespace

void SerializeGUIOptions(MStoreContext& context)
{
    Serializer s(context);
    s.Int("Enable", MGUIOptions::enable, 1);
    s.Bool("HDPI", MGUIOptions::hdpi, true);
    s.Int("FPS", MGUIOptions::fps, 40);
    // Only a loaded value is clamped. A 0 typed into the file becomes 1, which keeps the GUI
    // timer's 1000 / FPS from dividing by zero.
    if (!s.Saving())
        MGUIOptions::fps = MGUIOptions::ClampFPS(MGUIOptions::fps.load());
    s.Bool("EnablePluginKeyboardInput", MGUIOptions::enablePluginKeyboardInput, true);
    s.Bool("ForwardPluginKeyboardInput", MGUIOptions::forwardPluginKeyboardInput, true);
    s.Bool("PluginSleepOnSilence", MGUIOptions::pluginSleepOnSilence, true);
    s.Bool("CheckForUpdates", MGUIOptions::checkForUpdates, true);
    s.Bool("SaturationAntialiasing", MGUIOptions::saturationAntialiasing, true);
    s.Int("SamplePreloadingLength", MGUIOptions::samplePreloadingLength, 1);
    s.Int("SampleMaxMemory", MGUIOptions::sampleMaxMemory, 4000);
    s.Bool("SampleMinimizeSize", MGUIOptions::sampleMinimizeSize, true);
    // MXMLItem keeps this switch behind a getter and a setter, so a local atomic carries it
    // through Bool. On saving, the setter just gets the same value back.
    std::atomic<bool> disableMBX{MXMLItem::GetDisableMBX()};
    s.Bool("DisableMBX", disableMBX, false);
    MXMLItem::SetDisableMBX(disableMBX.load());
    s.Int("ParallelLoadingThreads", MGUIOptions::parallelLoadingThreads, 4);

    MString& root = MGUIOptions::SampleRoot();
    const MXMLKey sampleRoot(MString("SampleRoot"));
    const MString& defaultRoot = MGUIOptions::DefaultSampleRoot();
    if (s.Saving())
    {
        // Case is ignored, so a root that differs from the default only in letter case counts as
        // the default and is not written.
        if (CompareNoCase(root, defaultRoot) == 0)
            s.Item().RemoveAttribute(sampleRoot);
        else
            s.Item().SetAttributeText(sampleRoot, root);
    }
    else
    {
        const MXMLAttribute* node = s.Item().FindAttribute(sampleRoot);
        root = node ? node->value.ToString() : defaultRoot;
    }
    s.Bool("TabletMode", MGUIOptions::tabletMode, false);
    s.Bool("SoftwareOpenGL", MGUIOptions::softwareOpenGL, false);

    root = MFile::GetAbsolutePath(root);
    // After loading, a root that is not an existing folder gives way to the default; saving does
    // not make this check.
    if (!s.Saving() && !MFile::IsDirectory(root))
        root = defaultRoot;
}

void LoadGUIOptions()
{
    try
    {
        MXMLItem tree(MString("GPU"));
        // An exception here skips SerializeGUIOptions, which is what leaves the variables
        // unchanged when the file is missing.
        tree.LoadFile(GUIOptionsPath());
        MStoreContext context;
        context.Item = &tree;
        SerializeGUIOptions(context);
    }
    catch (const MException&)
    {
    }
}

void SaveGUIOptions()
{
    MXMLItem tree(MString("GPU"));
    const MString path = GUIOptionsPath();
    try
    {
        tree.LoadFile(path);
    }
    catch (const MException&)
    {
        // An unreadable file is replaced by a fresh item. Errors from the writing further down are
        // not caught and reach the caller.
        tree.Clear();
        tree.SetName(MString("GPU"));
    }
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = &tree;
    SerializeGUIOptions(context);
    MFile::CreateFolderOf(path); // the data folder comes with its first file
    tree.SaveTextFile(path, false);
}
