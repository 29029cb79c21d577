// Preset identifiers, the A/B macro banks, randomizing and the definition's options.

#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MLeadingInteger.h"
#include "core/text/MStringArray.h"
#include "plugin/MPluginDefinition.h"

#include <algorithm>

namespace
{
MString Trimmed(const MString& text)
{
    MString piece = text;
    piece.TrimLeft();
    piece.TrimRight();
    return piece;
}

// Null means the attribute is absent, which lets callers tell a missing option from one set to 0.
// The pointer refers into the tree's own attribute, so it must not outlive it.
const MVariant* FindOption(const MXMLItem& root, const char* key)
{
    const MXMLAttribute* node = root.FindAttribute(MXMLKey(MString::FromCString(key)));
    return node ? &node->value : nullptr;
}
} // namespace

// Names match without regard to case and the first match wins; entries with no module are passed
// over. An unknown id throws, so a caller never has to test the result.
MAudioPluginCore& MAudioPlugin::FindStoredModule(const MString& id)
{
    for (MStoredModule& entry : definition->storedModules)
        if (entry.module && CompareNoCase(entry.name, id) == 0)
            return *entry.module;
    MFormatter message("Module with id {0} has not been found.");
    message.Arg(id);
    throw MException(MString(), message.GetResult());
}

// The definition's stored modules must be in place first, because module names are resolved
// through FindStoredModule and an unknown one ends the read with an exception.
void MAudioPlugin::ReadPresetIds()
{
    MPluginPresetList& list = definition->presetList;
    static const MXMLKey nameKey(MString("name"));
    static const MXMLKey modulesKey(MString("Modules"));
    for (MXMLItem* item = definition->root.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (CompareNoCase(item->GetNameRef(), MString("presetid")) != 0)
            continue;
        const MString id = item->GetRequiredAttribute(nameKey).ToString();
        std::vector<int32_t> multis;
        MStringArray pieces;
        item->GetValue().ToString().Split(u',', pieces, MString());
        for (int32_t i = 0; i < pieces.GetCount(); ++i)
        {
            const MString piece = Trimmed(pieces[i]);
            // The definition counts multiparameters from 1, the lists from 0: "1, 3,,5" becomes 0,
            // 2, 4, with the empty piece dropped. Range is not checked here; ScopeOf and
            // RandomizePreset skip indices outside the list when they use them.
            if (!piece.IsEmpty())
                multis.push_back(int32_t(MLeadingInteger(piece, INT32_MAX)) - 1);
        }
        std::vector<MStoredModule> modules;
        const MString names = item->GetAttributeText(modulesKey, MString());
        MStringArray moduleIds;
        if (!names.IsEmpty())
            names.Split(u',', moduleIds, MString());
        for (int32_t i = 0; i < moduleIds.GetCount(); ++i)
        {
            const MString name = Trimmed(moduleIds[i]);
            // The entry refers to the same module object as the definition's stored list, but
            // under the name as spelled in this item. StoreModule uses that spelling as the
            // sub-item name in preset trees.
            modules.push_back(MStoredModule{name, &FindStoredModule(name), 1});
        }
        // Read whole before anything is added: a failing item leaves the list as it was.
        list.AddPresetId(id);
        // Both lists run one place behind the identifiers, as index 0 is the main preset and has
        // no entry: readers take index - 1. They must grow together, once per identifier.
        list.multiParameterLists.push_back(std::move(multis));
        list.moduleLists.push_back(std::move(modules));
    }
}

void MAudioPlugin::ApplyDefinitionOptions()
{
    MPluginDefinition& d = *definition;
    const size_t count = size_t(std::max(d.publicMultiCount, 0));
    // Both banks are resized and zeroed, so values captured earlier are lost.
    for (std::vector<double>& bank : d.bankValues)
        bank.assign(count, 0.0);
    const MVariant* maxOversampling = FindOption(d.root, "maxoversampling");
    uint32_t m = maxOversampling ? uint32_t(maxOversampling->ToInt()) : 8u;
    int32_t exponent = 0;
    // The exponent is the base-2 logarithm rounded down: the default 8 gives 3, 6 gives 2 (a
    // factor of 4), and a value below 2 gives 0.
    if (maxOversampling == nullptr || (maxOversampling->ToInt() >= 2))
        for (exponent = 1; m > 3; m >>= 1)
            ++exponent;
    d.oversamplingChoiceMax = exponent;
    d.oversamplingChoice = std::clamp(d.oversamplingChoice, 0, exponent);
    const MVariant* resizable = FindOption(d.root, "resizable");
    if (!resizable || resizable->ToInt() != 0)
        options |= OptEditorResizable;
    else
        options &= ~OptEditorResizable;
}

void MAudioPlugin::ApplyOversamplingChoice(bool rerunSetup)
{
    // The choice is an exponent, so 3 selects a factor of 8. The mask keeps the shift within the
    // 32 bits.
    SetOversamplingFactor(1u << (uint32_t(definition->oversamplingChoice) & 31u));
    if (rerunSetup)
        Resetup();
}

void MAudioPlugin::RandomizePreset(const MString& id, bool vary)
{
    // Taken before any value changes, so that the undo state holds the sound from before.
    UndoStoreSettings(false);
    MPluginDefinition& d = *definition;
    const int32_t index = d.presetList.GetPresetIndex(id);
    const int32_t multiCount = int32_t(d.multiParameters.size());
    // A further identifier randomizes just its own list, even an empty one; index 0 falls through
    // to the public multiparameters.
    if (index > 0 && size_t(index - 1) < d.presetList.multiParameterLists.size())
    {
        // Indices outside the multiparameter list are skipped.
        for (int32_t m : d.presetList.multiParameterLists[size_t(index - 1)])
            if (m >= 0 && m < multiCount)
                d.multiParameters[size_t(m)]->Randomize(vary);
        return;
    }
    for (int32_t i = 0; i < std::min(d.publicMultiCount, multiCount); ++i)
        d.multiParameters[size_t(i)]->Randomize(vary);
}

void MAudioPlugin::CaptureBank()
{
    MPluginDefinition& d = *definition;
    std::vector<double>& current = d.bankValues[d.currentBank & 1];
    // The smallest of the three sizes, so neither the bank nor the multiparameter list is read
    // past its end.
    const size_t count =
        std::min({current.size(), size_t(std::max(d.publicMultiCount, 0)), d.multiParameters.size()});
    for (size_t i = 0; i < count; ++i)
        current[i] = d.multiParameters[i]->GetNormalized();
    // The first capture also fills the other bank. Without it the first switch would apply the
    // zeros set by ApplyDefinitionOptions instead of leaving the sound as it is.
    if (!d.otherBankInitialised)
    {
        d.bankValues[(d.currentBank & 1) ^ 1] = current;
        d.otherBankInitialised = 1;
    }
}

void MAudioPlugin::ApplyBank(bool interactive)
{
    MPluginDefinition& d = *definition;
    const std::vector<double>& bank = d.bankValues[d.currentBank & 1];
    const size_t count =
        std::min({bank.size(), size_t(std::max(d.publicMultiCount, 0)), d.multiParameters.size()});
    for (size_t i = 0; i < count; ++i)
    {
        MPresetMultiParameter& multi = *d.multiParameters[i];
        // A multiparameter outside the banks keeps its live value through a switch, although
        // CaptureBank records it too.
        if (!multi.InBanks())
            continue;
        double v = bank[i];
        v = std::min(v, multi.GetMaximum());
        v = std::max(v, multi.GetMinimum()); // the minimum wins
        multi.ApplyValue(v, interactive);
    }
}

void MAudioPlugin::UpdateBankIndicators()
{
    definition->bankIndicators[0] = definition->currentBank == 0;
    definition->bankIndicators[1] = definition->currentBank == 1;
}

void MAudioPlugin::SwitchBank()
{
    // Capture must come before the flip: CaptureBank and ApplyBank both work on the current bank,
    // so flipping first would overwrite the target's values with the live ones.
    CaptureBank();
    definition->currentBank = uint8_t((definition->currentBank & 1) ^ 1);
    UpdateBankIndicators();
    ApplyBank(true);
}

void MAudioPlugin::CopyBankToOther()
{
    // Brings the current bank up to date first, so that edits made since the last switch are
    // copied too. The preset names and folders go along; the current bank and the live values
    // stay.
    CaptureBank();
    MPluginDefinition& d = *definition;
    const int32_t from = d.currentBank & 1, to = from ^ 1;
    d.bankValues[to] = d.bankValues[from];
    d.presetList.names[to] = d.presetList.names[from];
    d.presetList.folders[to] = d.presetList.folders[from];
}
