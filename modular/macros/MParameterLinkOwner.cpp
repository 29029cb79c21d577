/*
 * Stores, loads and re-targets the owner's parameter links, and keeps an optional array of
 * host-visible mirror parameters. Saving and loading both go through StoreParameterLinks, which
 * passes each link to the virtual StoreLink. Freshly loaded links find their targets again by name
 * in AttachLinks. The mirrors must exist before RegisterLinkParameters can hand them to the host.
 */
#include "modular/macros/MParameterLinkOwner.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "modular/macros/MLinkMirrorParameter.h"
#include "plugin/MAudioPlugin.h"
#include "storage/settings/MXMLItem.h"

std::atomic<bool> MParameterLinkOwner::globalRangesOption{false};

MParameterLinkOwner::MParameterLinkOwner(MLinkTargets* linkTargets, MAudioPlugin* owner)
    : targets(linkTargets), plugin(owner)
{
    // During construction this call reaches this class's own version, and the ranges flag is still
    // false, so only the process option can create mirrors here.
    UpdateLinkParameters();
}

MParameterLinkOwner::~MParameterLinkOwner() = default;

MLinkMirrorParameter* MParameterLinkOwner::GetMirror(int32_t i) const
{
    return linkParameters && i >= 0 && i < MirrorCount ? &linkParameters[size_t(i)] : nullptr;
}

void MParameterLinkOwner::StoreParameterLinks(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    if (context.IsSaving())
    {
        std::lock_guard<MTableLock> guard(lock);
        for (auto& link : links)
        {
            MXMLItem* sub = MXMLItem::NewItem(MString("Parameter"));
            item.AppendSubItem(sub);
            StoreLink(*link, MStoreContext{context.Flags, sub});
        }
        return;
    }
    // Read everything first: a bad item must not cost the links the owner has now.
    std::vector<std::unique_ptr<MParameterLink>> loaded;
    for (MXMLItem* sub = item.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        // Sub-items with other names are skipped, so the links can share their item with other
        // data.
        if (!(sub->GetName() == MString("Parameter")))
            continue;
        auto link = std::make_unique<MParameterLink>();
        StoreLink(*link, MStoreContext{context.Flags, sub});
        loaded.push_back(std::move(link));
    }
    std::lock_guard<MTableLock> guard(lock);
    // The replaced links move into the local list, which was declared before the guard and is
    // therefore destroyed after the lock is released.
    links.swap(loaded);
    // AttachLinks takes the same lock again on this thread, so the lock has to allow nesting.
    AttachLinks();
}

bool MParameterLinkOwner::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                     const MString& name)
{
    if (!MPresetClient::SavePreset(preset, index, parent, quiet, name))
        return false;
    StoreParameterLinks(MStoreContext{MStoreContext::Save, &preset});
    return true;
}

bool MParameterLinkOwner::LoadPreset(MXMLItem& tree, MParameterView* control)
{
    (void)control;
    bool loaded = false;
    try
    {
        // The guard lives inside the try block, so the state lock is already released when the
        // replacement log is reported below, after success and failure alike.
        MLockGuard state(plugin ? &plugin->GetStateLock() : nullptr);
        if (plugin)
            plugin->workSetupRecord->replacementLog = MString();
        StoreParameterLinks(MStoreContext{0, &tree});
        loaded = true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("LoadPreset");
    }
    if (plugin)
        plugin->LogParameterReplacement(true, nullptr);
    return loaded;
}

bool MParameterLinkOwner::UpdateLinkParameters()
{
    const bool wanted = parameterRangesEnabled || globalRangesOption.load();
    // Nothing happens while the array already matches the wish, so mirrors in use keep their
    // addresses.
    if (wanted == (linkParameters != nullptr))
        return false;
    if (!wanted)
    {
        linkParameters.reset();
        return true;
    }
    static const char* const kinds[3] = {"Value", "MaxValue", "Range"};
    linkParameters.reset(new MLinkMirrorParameter[MirrorCount]);
    for (int32_t i = 0; i < MirrorCount; ++i)
    {
        // Mirrors lie in threes: i = 7 gives group 2 and kind 1, named "Parameter 3 MaxValue".
        const int32_t group = i / 3, kind = i % 3;
        MString name = MFormatter(MString("Parameter {0} ")).Arg(group + 1).GetResult();
        name.Append(MString::FromCString(kinds[kind]));
        MLinkMirrorParameter& p = linkParameters[size_t(i)];
        p.Attach(this, group, kind, name);
        // Only the mirrors of the first four groups keep their automatable flag.
        if (group >= 4)
        {
            p.flags0 = uint8_t(p.flags0 & ~MParameter::F0Automatable);
            p.groupIndex = 120000;
        }
    }
    return true;
}

void MParameterLinkOwner::RegisterLinkParameters(MAudioPluginBase& host, const MString& prefix)
{
    if (!linkParameters)
        return;
    for (int32_t i = 0; i < MirrorCount; ++i)
        host.AddParameterInGroup(&linkParameters[size_t(i)], prefix, linkParameters[size_t(i)].groupIndex, -1,
                                 true);
}

void MParameterLinkOwner::ClearLinks()
{
    std::lock_guard<MTableLock> guard(lock);
    links.clear();
}

void MParameterLinkOwner::AttachLinks()
{
    std::lock_guard<MTableLock> guard(lock);
    for (auto& link : links)
        link->ResolveTarget(targets);
}
