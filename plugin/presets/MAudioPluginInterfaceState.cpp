// The state chunk: the plug-in's settings tree as the host stores it.

#include "plugin/MAudioPluginInterface.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "params/store/MStoreJournal.h"
#include "storage/module/MModule.h"
#include "storage/settings/MPackedValueMemo.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"

namespace
{
void ShowStateError(const char* pattern, const MString& pluginName, const MString& message)
{
    MFormatter text(MString::FromCString(pattern));
    text.Arg(pluginName).Arg(message);
    MModule::ShowWarning(text.GetResult());
}

// Saves the plug-in into a new tree rooted at name; throws when the store fails. A tree that
// is only written out afterwards may keep the numbers in their binary form.
void SaveTree(MAudioPlugin& plugin, MXMLItem& tree, bool writeOnly)
{
    MStoreContext context;
    context.Flags = MStoreContext::Save | (writeOnly ? MStoreContext::WriteOnly : 0);
    context.Item = &tree;
    if (!plugin.StoreLock(context, true, true))
        throw MException(MString("MAudioPluginInterface::SaveSettings"),
                         MString("Could not store the plugin settings."));
}

// Takes a tree's binary form: a small one is kept plain for the memo; from the first write past
// the memo's bound on, the form goes into the compressor, the bytes kept so far first (deflate
// gives the same bytes however its input is cut), so a large tree is written once.
class StateFormStream : public MMemoryStream
{
public:
    void Write(const void* data, int64_t count) override
    {
        if (!m_spilled && count <= MPackedValueMemo::kMaxKept - GetSize())
        {
            MMemoryStream::Write(data, count);
            return;
        }
        if (!m_spilled)
        {
            m_zlib.Attach(&m_packed, true, 100);
            m_spilled = true;
            m_zlib.Write(GetData(), GetSize());
        }
        m_zlib.Write(data, count);
    }
    // After the whole form: true, with the chunk, when the form went into the compressor.
    bool TakePacked(MBuffer& chunk)
    {
        if (!m_spilled)
            return false;
        m_zlib.Finish();
        m_zlib.Detach();
        m_packed.TakeBlock(chunk);
        return true;
    }

private:
    MMemoryStream m_packed;
    MZlibStream m_zlib;
    bool m_spilled = false;
};
} // namespace

void MAudioPluginInterface::PackState(const MXMLItem& tree, MBuffer& chunk)
{
    MMemoryStream stream;
    if (MXMLItem::GetDisableMBX())
    {
        tree.Save(stream, true);
        stream.TakeBlock(chunk);
        return;
    }
    // A small binary form goes through the memo: hosts save an unchanged state again and again.
    StateFormStream form;
    tree.Save(form, false);
    if (!form.TakePacked(chunk))
        m_stateMemo->Pack(form.GetData(), form.GetSize(), chunk);
}

MString MAudioPluginInterface::GetSettingsRootName() const
{
    MString name;
    if (m_plugin)
    {
        const MString& full = m_plugin->pluginName;
        for (int32_t i = 0; i < full.Length(); ++i)
        {
            const char16_t c = full[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                name.Append(MTextRef(&c, 1));
        }
    }
    name.Append("settings");
    return name;
}

void MAudioPluginInterface::SaveSettings(MStream& stream)
{
    if (!m_plugin)
        return;
    try
    {
        // A value set that still waits for a block is the row's value now: the save holds it.
        m_plugin->ShowPendingValues();
        MXMLItem tree(GetSettingsRootName());
        SaveTree(*m_plugin, tree, true);
        tree.Save(stream, true);
    }
    catch (const MException& e)
    {
        ShowStateError("Error saving plugin settings for {0}.\n\n{1}", m_plugin->pluginName, e.GetMessage());
    }
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::SaveSettings");
    }
}

bool MAudioPluginInterface::GetChunk(MBuffer& chunk)
{
    chunk.Clear();
    if (!m_plugin)
        return false;
    try
    {
        // A value set that still waits for a block is the row's value now: the save holds it.
        m_plugin->ShowPendingValues();
        MXMLItem tree(GetSettingsRootName());
        SaveTree(*m_plugin, tree, true);
        PackState(tree, chunk);
        return true;
    }
    catch (const MException& e)
    {
        ShowStateError("Error saving plugin settings for {0}.\n\n{1}", m_plugin->pluginName, e.GetMessage());
    }
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::GetChunk");
    }
    chunk.Clear();
    return false;
}

bool MAudioPluginInterface::LoadSettings(const void* data, int64_t size)
{
    if (!m_plugin)
        return false;
    MAudioPlugin& plugin = *m_plugin;
    try
    {
        // The whole chunk is read before the plug-in is touched: unreadable bytes change nothing.
        // The bytes of the last small save are read in their plain form, kept beside them.
        const int64_t limit = kStateInflation * plugin.GetLargestStateSize();
        MBuffer plain;
        MMemoryStream stream;
        if (size > 0 && m_stateMemo->Unpack(data, size, plain) && plain.GetSize() <= limit)
            stream.Attach(plain.GetData(), plain.GetSize());
        else
            stream.Attach(data, size);
        MXMLItem tree;
        // The store walks look the root's numbers up by key.
        tree.Load(stream, true, limit);
        // A store that fails half-way is rolled back to the state saved here; the own parameter
        // list goes into the journal instead (numbers, no tree).
        // The editor waits for the whole transaction, the roll-back of a failed one included.
        MLockGuard editor(plugin.editorLock);
        MXMLItem before(GetSettingsRootName());
        MStoreJournal journal(tree, before);
        if (plugin.CaptureWaitsForLoadWalk())
            journal.DeferCapture();
        // A load nested in another one's hands the outer journal back when it ends.
        struct Attach
        {
            MAudioPlugin& plugin;
            MStoreJournal* outer;
            ~Attach() { plugin.storeJournal.store(outer, std::memory_order_release); }
        } attach{plugin, plugin.storeJournal.exchange(&journal, std::memory_order_acq_rel)};
        SaveTree(plugin, before, false);
        // Values set before the load and still on their way to a block are older than it; those
        // that come while it runs are queued anew and kept.
        plugin.ForgetQueuedHostValues();
        MStoreContext context;
        context.Item = &tree;
        if (!plugin.StoreLock(context, true, true))
        {
            context.Item = &before;
            context.Flags = 0;
            plugin.StoreLock(context, false, true);
            throw MException(MString("MAudioPluginInterface::LoadSettings"),
                             MString("The plugin settings could not be applied."));
        }
        return true;
    }
    catch (const MException& e)
    {
        ShowStateError("Error loading plugin settings for {0}.\n\n{1}", plugin.pluginName, e.GetMessage());
    }
    catch (...)
    {
        MTraceSystemException("MAudioPluginInterface::LoadSettings");
    }
    return false;
}
