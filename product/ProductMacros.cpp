#include "product/ProductMacros.h"

#include "core/text/MString.h"
#include "core/threads/MNoWaitScope.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

bool ProductMacroParameter::SetNormalized(double x)
{
    const bool changed = MRealParameter::SetNormalized(x);
    PassToMacro(GetNormalized());
    return changed;
}

void ProductMacroParameter::ApplyNormalized(double x)
{
    MRealParameter::ApplyNormalized(x);
    // The processing value: a host's change inside a block ramps there, and the macro follows
    // the ramp sub-block by sub-block rather than taking the end value at the block's start.
    PassToMacro(GetProcessingNormalized());
}

void ProductMacroParameter::PassToMacro(double x)
{
    // The links follow at the next block (or sub-block), as a loaded value would reach them: a
    // switch macro has no glide or transition that would carry the value there by itself.
    if (macro && macro->SetValue(x))
        macro->RequestBlockApply();
}

int32_t ProductMacroParameter::GetStepCount() const
{
    return macro ? macro->GetValueStepCount() : MRealParameter::GetStepCount();
}

MString ProductMacroParameter::NormalizedToText(double x) const
{
    return macro ? macro->ValueToText(x) : MRealParameter::NormalizedToText(x);
}

double ProductMacroParameter::TextToNormalized(const MString& text) const
{
    return macro ? macro->TextToValue(text) : MRealParameter::TextToNormalized(text);
}

ProductMacro::ProductMacro(MLinkTargets* targets, const std::vector<MMultiParameter*>* list, int32_t index)
    : MMultiParameter(targets, list, index)
{
    row.macro = this;
}

void ProductMacro::ApplyValue(double v, bool interactive)
{
    MMultiParameter::ApplyValue(v, interactive);
    row.MRealParameter::SetNormalized(GetValue());
    SyncState();
}

ProductMacroSet::ProductMacroSet(MAudioPlugin& owner, int32_t count)
    : plugin(owner), targets(owner), host(dynamic_cast<MAudioPluginWithFX*>(&owner))
{
    if (host)
        host->metersRead = &metersFollowed;
    for (int32_t i = 0; i < count; ++i)
    {
        macros.push_back(std::make_unique<ProductMacro>(&targets, &list, i));
        // Link presets load under the plug-in's state lock and report replaced names.
        macros.back()->plugin = &owner;
        list.push_back(macros.back().get());
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ProductMacroParameter& row = macros[size_t(i)]->row;
        row.value.SetRange(0, 1);
        row.value.SetDefault(0.5);
        row.value.SetNumber(0.5);
        MString name("Macro ");
        name.Append(MString::FromInteger(i + 1, 10, 0, u' '));
        // "~": the row is not stored with the plug-in's parameters; the macro stores itself.
        row.SetupReal(&plugin, name, MString("~"), MString());
    }
}

// The plug-in's control sets go only with the plug-in, after its host part: the host's pointer
// to the flag is not reset here.
ProductMacroSet::~ProductMacroSet() = default;

void ProductMacroSet::Setup(MAudioPlugin&)
{
    for (auto& m : macros)
        m->SyncState();
    UpdateMeterFollowing();
}

void ProductMacroSet::UpdateMeterFollowing()
{
    const bool metersRead = std::any_of(macros.begin(), macros.end(), [](const auto& m) {
        return m->Mode == MMultiParameter::Meter && m->IsReadByOthers();
    });
    metersDrive.store(metersRead, std::memory_order_relaxed);
    const bool readByMacros = metersRead || std::any_of(macros.begin(), macros.end(), [](const auto& m) {
        return m->Mode != MMultiParameter::Meter && m->HasLinkExpression();
    });
    const bool follow = meterReaders.load(std::memory_order_relaxed) > 0 || readByMacros;
    if (!follow || MetersFollowed())
    {
        metersFollowed.store(follow, std::memory_order_relaxed);
        return;
    }
    // Unfed until now: what the module meters hold is old. They start again as after a set-up
    // and the meter macros read that before the blocks move both on.
    if (host)
        host->RestartMeters();
    const bool wait = !MNoWaitScope::Active();
    for (auto& m : macros)
        m->UpdateMeter(wait);
    metersFollowed.store(true, std::memory_order_release);
}

void ProductMacroSet::AddMeterReader()
{
    meterReaders.fetch_add(1, std::memory_order_relaxed);
    UpdateMeterFollowing();
}

void ProductMacroSet::RemoveMeterReader()
{
    if (meterReaders.load(std::memory_order_relaxed) > 0)
        meterReaders.fetch_sub(1, std::memory_order_relaxed);
    UpdateMeterFollowing();
}

bool ProductMacroSet::NeedsBlockWork() const
{
    return MMultiParameter::NeedsProcessing(list, metersDrive.load(std::memory_order_relaxed));
}

void ProductMacroSet::Prepare(float* const*, int32_t frames)
{
    const double rate = plugin.sampleRate > 0 ? plugin.sampleRate : 48000.0;
    for (auto& m : macros)
        if (m->NeedsBlockUpdate())
            m->UpdateBlock(frames, rate);
}

void ProductMacroSet::Finish(int32_t)
{
    // The meter macros read the module meters: marked as their feeding is, so that a restart
    // of the module meters waits for a block that read the flag before it went false.
    if (host && host->metersRead == &metersFollowed)
    {
        const MAudioPluginWithFX::MeterFeed reading(*host, false);
        if (reading.on)
            for (auto& m : macros)
                m->UpdateMeter();
        return;
    }
    if (MetersFollowed())
        for (auto& m : macros)
            m->UpdateMeter();
}

void ProductMacroSet::Store(MStoreContext& context)
{
    MXMLItem& root = *context.Item;
    const MString listName("MultiParameters");
    MXMLItem* items = root.FindSubItem(listName);
    if (context.IsSaving() && !items)
        items = root.AddSubItem(listName);
    loaded = items && !context.IsSaving();
    if (!items)
        return;

    for (size_t i = 0; i < macros.size(); ++i)
    {
        MString name("MultiParameter");
        name.Append(MString::FromInteger(int32_t(i), 10, 0, u' '));
        MXMLItem* item = items->FindSubItem(name);
        if (context.IsSaving())
        {
            if (!item)
                item = items->AddSubItem(name);
            macros[i]->StoreLoad(MStoreContext{context.Flags, item});
            continue;
        }
        if (!item)
            continue;
        ProductMacro& m = *macros[i];
        m.StoreLoad(MStoreContext{context.Flags, item});
        m.row.displayName = m.Name;
        m.row.value.SetDefault(m.DefaultValue);
    }
}

void ProductMacroSet::StoreParameters(MStoreContext& context)
{
    if (context.IsSaving() || !loaded)
        return;
    loaded = false;
    MMultiParameter::RegisterAllDependencies(list);
    UpdateMeterFollowing();
    // The loaded values reach the links now, so the chain plays what the settings say.
    for (auto& m : macros)
        if (m->Mode != MMultiParameter::Meter)
            m->ApplyValue(m->GetValue(), false);
}
