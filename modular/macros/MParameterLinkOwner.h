#pragma once

// An object that drives other parameters of the plug-in through a list of parameter links
// (the parameter lock; multiparameters and modulators share the stored form). It stores its
// links as "Parameter" sub-items, saves and loads them as presets of their own, and may offer
// the ranges of its first eight links to the host as 24 mirror parameters.
//
// LOADS. A load reads every "Parameter" item into a new list first and swaps it in only when
// all of them were read: a bad item leaves the old links in place and reports the failure.
//
// THREADS. The link list is replaced and walked under the owner's lock; LoadPreset takes the
// plug-in's state lock first. Not for the audio thread.

#include "core/events/MEvent.h"
#include "core/threads/MTableLock.h"
#include "modular/macros/MParameterLink.h"
#include "plugin/presets/MPresetClient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class MAudioPlugin;
class MAudioPluginBase;
class MLinkMirrorParameter;

class MParameterLinkOwner : public MPresetClient
{
public:
    enum : int32_t
    {
        MirrorGroups = 8,
        MirrorCount = 24, // Value, MaxValue and Range of each group
    };

    // targets: the plug-in's host parameter list as links see it; plugin may be null (tests).
    MParameterLinkOwner(MLinkTargets* targets, MAudioPlugin* plugin);
    ~MParameterLinkOwner() override;

    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    // False, with the links as they were, when the preset's links cannot be read.
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;
    // Makes the mirror parameters exist exactly when the owner's ranges flag or the process
    // option ("ACM") is on; true when they were created or destroyed.
    virtual bool UpdateLinkParameters();
    // prefix: the owner's group name, so that the mirrors of several owners stay apart.
    virtual void RegisterLinkParameters(MAudioPluginBase& plugin, const MString& prefix);
    virtual void ClearLinks();
    // Re-resolves every link's target by its stored name.
    virtual void AttachLinks();
    virtual bool IsInUse() const { return false; }

    // The links as "Parameter" sub-items of the context's item (see LOADS); throws on a bad one.
    void StoreParameterLinks(const MStoreContext& context);
    // One link's attributes on its item (a multiparameter adds its bank values).
    virtual void StoreLink(MParameterLink& link, const MStoreContext& context)
    {
        link.StoreLoad(context, targets);
    }

    int32_t GetLinkCount() const { return int32_t(links.size()); }
    MParameterLink* GetLink(int32_t i)
    {
        return i >= 0 && i < GetLinkCount() ? links[size_t(i)].get() : nullptr;
    }
    MLinkMirrorParameter* GetMirror(int32_t i) const;

    MLinkTargets* targets;
    MAudioPlugin* plugin;
    std::vector<std::unique_ptr<MParameterLink>> links;
    MBareEvent event;
    std::unique_ptr<MLinkMirrorParameter[]> linkParameters;
    bool parameterRangesEnabled = false;
    // The owner lock: held exclusively while the settings and links change, and shared by
    // readers of them that must not stand in each other's way (the audio thread's application,
    // which only tries it, and the host's text reads).
    MTableLock lock;
    // The process-wide option that offers the mirror parameters for every owner.
    static std::atomic<bool> globalRangesOption;
};
