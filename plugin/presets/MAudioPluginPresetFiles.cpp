// Preset files: one XML settings tree per preset below the user's documents folder, per
// preset identifier; writing, reading, applying and stepping through them.

#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "core/threads/MLock.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginDefinition.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
const MXMLKey& NameKey()
{
    static const MXMLKey key(MString("name"));
    return key;
}

// Every character of code 32 or below removed.
MString WithoutBlanks(const MString& text)
{
    MString out;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] > 32)
            out.Append(text.Mid(i, 1));
    return out;
}

// The item name of an identifier below "Presets": ASCII letters and digits only.
MString LettersAndDigits(const MString& text)
{
    MString out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out.Append(text.Mid(i, 1));
    }
    return out;
}

MString DefinitionText(const MXMLItem& root, const char* key, const MString& fallback)
{
    const MXMLAttribute* node = root.FindAttribute(MXMLKey(MString::FromCString(key)));
    return node ? node->value.ToString() : fallback;
}

[[noreturn]] void ThrowUnsafeName(const MString& text)
{
    MFormatter message("Invalid preset name \"{0}\".");
    message.Arg(text);
    throw MException(MString(), message.GetResult());
}

// The value a preset file keeps: 0 for a fixed multiparameter, quantised to the steps.
double Quantised(const MPresetMultiParameter& multi, double v)
{
    const int32_t steps = multi.GetStepCount();
    if (steps >= 3)
        v = std::round(v * (steps - 1)) / (steps - 1);
    return v;
}

int32_t SeparatorBefore(const MString& path, int32_t end)
{
    for (int32_t i = end - 1; i >= 0; --i)
        if (path[i] == u'/' || path[i] == u'\\')
            return i;
    return -1;
}

char16_t FoldedUpper(char16_t c)
{
    c = FoldAccentChar(c);
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Natural order: runs of digits compare by value, letters ignore case and accents.
int32_t CompareNatural(const MString& a, const MString& b)
{
    int32_t i = 0, j = 0;
    while (i < a.Length() && j < b.Length())
    {
        if (IsDigit(a[i]) && IsDigit(b[j]))
        {
            while (i < a.Length() && a[i] == u'0')
                ++i;
            while (j < b.Length() && b[j] == u'0')
                ++j;
            int32_t ei = i, ej = j;
            while (ei < a.Length() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.Length() && IsDigit(b[ej]))
                ++ej;
            if (ei - i != ej - j)
                return (ei - i) - (ej - j);
            for (; i < ei; ++i, ++j)
                if (a[i] != b[j])
                    return int32_t(a[i]) - int32_t(b[j]);
            continue;
        }
        const char16_t x = FoldedUpper(a[i++]), y = FoldedUpper(b[j++]);
        if (x != y)
            return int32_t(x) - int32_t(y);
    }
    return (a.Length() - i) - (b.Length() - j);
}

bool Contains(const MString& text, char16_t c)
{
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] == c)
            return true;
    return false;
}

// The covered multiparameters and modules of an identifier.
struct PresetScope
{
    std::vector<int32_t> multis;
    std::vector<MStoredModule>* modules = nullptr;
    bool main = true;
};

PresetScope ScopeOf(MPluginDefinition& d, int32_t index)
{
    PresetScope scope;
    const int32_t multiCount = int32_t(d.multiParameters.size());
    if (index > 0 && size_t(index - 1) < d.presetList.multiParameterLists.size())
    {
        scope.main = false;
        for (int32_t m : d.presetList.multiParameterLists[size_t(index - 1)])
            if (m >= 0 && m < multiCount) // indices beyond the list are skipped
                scope.multis.push_back(m);
        scope.modules = &d.presetList.moduleLists[size_t(index - 1)];
        return scope;
    }
    for (int32_t i = 0; i < std::min(d.publicMultiCount, multiCount); ++i)
        scope.multis.push_back(i);
    scope.modules = &d.storedModules;
    return scope;
}

void StoreModule(MStoredModule& entry, MXMLItem& tree, uint8_t flags)
{
    if (!entry.module)
        return;
    MStoreContext context{flags, tree.GetOrAddSubItem(entry.name)};
    entry.module->Store(context);
}
} // namespace

MString MAudioPlugin::GetPresetRoot(const MString& id, bool common)
{
    const MXMLItem& root = definition->root;
    MString path =
        MModule::GetSystemPath(common ? MSystemFolders::CommonDocuments : MSystemFolders::Documents);
    path = MFile::CombinePath(path, WithoutBlanks(DefinitionText(root, "company", MString("Farrowdyne"))));
    path = MFile::CombinePath(path, DefinitionText(root, "name", pluginName));
    if (!id.IsEmpty())
    {
        // The identifier as the definition spells it: one folder however a caller writes it.
        MString folder("@");
        folder.Append(definition->presetList.ids[size_t(definition->presetList.GetPresetIndex(id))]);
        if (!MIsSafePresetName(folder))
            ThrowUnsafeName(id);
        path = MFile::CombinePath(path, folder);
    }
    if (!common && !MFile::IsDirectory(path))
    {
        // The first use seeds the user's presets from the factory presets of all users, when
        // there are any and they are not this very folder (one documents folder for both).
        // Otherwise nothing is made: the folder comes when a preset is saved into it.
        try
        {
            const MString commonRoot = GetPresetRoot(id, true);
            if (MFile::IsDirectory(commonRoot) &&
                !(MFile::GetAbsolutePath(commonRoot) == MFile::GetAbsolutePath(path)))
            {
                MFile::CreatePath(path);
                MFile::CopyFileOrFolder(commonRoot, path);
            }
        }
        catch (const MException& e)
        {
            MModule::ShowWarning(e.GetMessage());
        }
    }
    return path;
}

MString MAudioPlugin::GetPresetPath(const MString& folder, const MString& name, const MString& id)
{
    if (!MIsSafePresetFolder(folder))
        ThrowUnsafeName(folder);
    if (!MIsSafePresetName(name))
        ThrowUnsafeName(name);
    MString path = MFile::CombinePath(MFile::CombinePath(GetPresetRoot(id, false), folder), name);
    path.Append(".preset");
    return path;
}

MString& MAudioPlugin::GetCurrentPresetName(const MString& id)
{
    MPluginPresetList& list = definition->presetList;
    const int32_t index = list.GetPresetIndex(id);
    std::vector<MString>& names = list.names[definition->currentBank & 1];
    if (size_t(index) >= names.size())
        throw MException(MString(), "Internal preset system failure.");
    return names[size_t(index)];
}

void MAudioPlugin::BuildPresetTree(MXMLItem& tree, const MString& id)
{
    MPluginDefinition& d = *definition;
    const PresetScope scope = ScopeOf(d, d.presetList.GetPresetIndex(id));
    for (int32_t m : scope.multis)
    {
        const MPresetMultiParameter& multi = *d.multiParameters[size_t(m)];
        if (!multi.InPresets())
            continue;
        const double v =
            multi.GetMinimum() == multi.GetMaximum() ? 0.0 : Quantised(multi, multi.GetNormalized());
        tree.SetAttributeText(MXMLKey(MString::FromInteger(m + 1, 10, 0, u'0')), MString::FromDouble(v, 10));
    }
    for (MStoredModule& entry : *scope.modules)
        if (!scope.main || entry.includeInPresets)
            StoreModule(entry, tree, MStoreContext::Save);
    if (!scope.main)
        return;
    MXMLItem& presets = *tree.GetOrAddSubItem(MString("Presets"));
    const int32_t bank = d.currentBank & 1;
    for (size_t k = 1; k < d.presetList.names[bank].size(); ++k)
    {
        MXMLItem& item = *presets.GetOrAddSubItem(LettersAndDigits(d.presetList.ids[k]));
        item.GetValue().SetText(d.presetList.folders[bank][k]);
        item.SetAttributeText(NameKey(), d.presetList.names[bank][k]);
    }
}

void MAudioPlugin::SavePresetFile(const MString& folder, const MString& name, const MString& id)
{
    const MString path = GetPresetPath(folder, name, id);
    MXMLItem tree(MString("preset"));
    tree.flags |= MXMLItem::FlagPresetTree;
    BuildPresetTree(tree, id);
    MFile::CreateFolderOf(path); // the preset folders come with their first preset
    tree.SaveTextFile(path, false); // a temporary file renamed over the old one
    const int32_t index = definition->presetList.GetPresetIndex(id);
    const int32_t bank = definition->currentBank & 1;
    definition->presetList.folders[bank][size_t(index)] = folder;
    definition->presetList.names[bank][size_t(index)] = name;
}

MString MAudioPlugin::NewPresetFile(const MString& folder, const MString& name, const MString& id)
{
    MString candidate = name;
    for (int32_t n = 2; MFile::Exists(GetPresetPath(folder, candidate, id)); ++n)
    {
        if (n > 9999)
        {
            MFormatter message("A preset named \"{0}\" already exists.");
            message.Arg(name);
            throw MException(MString(), message.GetResult());
        }
        candidate = name;
        candidate.Append(" ");
        candidate.Append(MString::FromInteger(n, 10, 0, u'0'));
    }
    SavePresetFile(folder, candidate, id);
    return candidate;
}

void MAudioPlugin::LoadPresetFile(const MString& id)
{
    MPluginDefinition& d = *definition;
    const int32_t index = d.presetList.GetPresetIndex(id);
    const int32_t bank = d.currentBank & 1;
    const MString path =
        GetPresetPath(d.presetList.folders[bank][size_t(index)], GetCurrentPresetName(id), id);
    MXMLItem tree;
    tree.LoadFile(path);
    // A settings tree of another kind is no preset: applying it would reset the sound.
    if (CompareNoCase(tree.GetName(), MString("preset")) != 0)
    {
        MFormatter message("File \"{0}\" is not a preset.");
        message.Arg(path);
        throw MException(MString(), message.GetResult());
    }
    tree.flags |= MXMLItem::FlagPresetTree;
    LoadPresetTree(tree, id);
    if (index != 0)
        return;
    // The other identifiers only take the current folder and name the preset names.
    MXMLItem& presets = *tree.GetOrAddSubItem(MString("Presets"));
    for (size_t k = 1; k < d.presetList.names[bank].size(); ++k)
    {
        MXMLItem& item = *presets.GetOrAddSubItem(LettersAndDigits(d.presetList.ids[k]));
        MString folder = item.GetValue().ToString();
        MString name = item.GetAttributeText(NameKey(), MString());
        if (!MIsSafePresetFolder(folder))
            folder = MString();
        if (!MIsSafePresetName(name))
            name = MString("INIT");
        d.presetList.folders[bank][k] = folder;
        d.presetList.names[bank][k] = name;
    }
}

void MAudioPlugin::LoadPresetTree(MXMLItem& tree, const MString& id)
{
    MPluginDefinition& d = *definition;
    const PresetScope scope = ScopeOf(d, d.presetList.GetPresetIndex(id));
    UndoStoreSettings(false);
    // What the preset changes, kept so that a failure half-way leaves the sound as it was.
    std::vector<double>& bankValues = d.bankValues[d.currentBank & 1];
    const std::vector<double> oldBank = bankValues;
    std::vector<double> oldValues;
    for (int32_t m : scope.multis)
        oldValues.push_back(d.multiParameters[size_t(m)]->GetNormalized());
    MXMLItem oldModules(MString("preset"));
    oldModules.flags |= MXMLItem::FlagPresetTree;
    for (MStoredModule& entry : *scope.modules)
        if (!scope.main || entry.includeInPresets)
            StoreModule(entry, oldModules, MStoreContext::Save);

    const auto apply = [&] {
        for (MStoredModule& entry : *scope.modules)
            if (!scope.main || entry.includeInPresets)
                StoreModule(entry, tree, 0);
        for (int32_t m : scope.multis)
        {
            MPresetMultiParameter& multi = *d.multiParameters[size_t(m)];
            if (multi.IsLocked() || !multi.InPresets())
                continue;
            const MXMLAttribute* node = tree.FindAttribute(MXMLKey(MString::FromInteger(m + 1, 10, 0, u'0')));
            double v = node ? node->value.ToDouble() : multi.GetDefault();
            if (!std::isfinite(v))
                v = multi.GetDefault();
            if (!node)
                v = std::max(std::min(v, multi.GetMaximum()), multi.GetMinimum());
            v = Quantised(multi, std::clamp(v, 0.0, 1.0));
            if (size_t(m) < bankValues.size())
                bankValues[size_t(m)] = v;
            multi.ApplyValue(v, false);
        }
    };
    // Best effort back to the old state: every part is tried even when one fails again.
    const auto restore = [&] {
        for (MStoredModule& entry : *scope.modules)
            if (!scope.main || entry.includeInPresets)
                try
                {
                    StoreModule(entry, oldModules, 0);
                }
                catch (...)
                {}
        for (size_t i = 0; i < scope.multis.size(); ++i)
        {
            MPresetMultiParameter& multi = *d.multiParameters[size_t(scope.multis[i])];
            if (multi.GetNormalized() != oldValues[i])
                multi.ApplyValue(oldValues[i], false);
        }
        bankValues = oldBank;
    };
    {
        // As a host's state load: the blocks take their busy road while the values change, so
        // no block reads a value half-written and the audio thread never waits.
        MLockGuard processing(&GetProcessingLock(), true, MLockGuard::Exclusive);
        MLockGuard state(&GetStateLock(), true, MLockGuard::Exclusive);
        try
        {
            apply();
        }
        catch (...)
        {
            restore();
            throw;
        }
        // Still under the locks (they let their holder in again): no block runs the new values
        // before the set-up.
        if (options & OptLockOnPresetLoad)
            RequestSetup();
    }
    MAudioPluginInterface::SendAllAutomation(*this);
    if (!parent && hostInterface)
        hostInterface->NotifyPresetChanged();
}

void MAudioPlugin::StoreStoredModules(MStoreContext& context, std::vector<MStoredModule>& modules)
{
    const bool presetTree = (context.Item->GetRootFlags() & MXMLItem::FlagPresetTree) != 0;
    for (MStoredModule& entry : modules)
        if (entry.includeInPresets || !presetTree)
            StoreModule(entry, *context.Item, context.Flags);
}

void MAudioPlugin::StepPreset(int32_t step, const MString& id)
{
    MPluginDefinition& d = *definition;
    const int32_t index = d.presetList.GetPresetIndex(id);
    const MString root = GetPresetRoot(id, false);
    MStringArray files;
    MFile::GetFileList(false, true, root, root, true, files);
    std::vector<MString> list;
    for (int32_t i = 0; i < files.GetCount(); ++i)
        // Exactly ".preset": a preset is loaded by its name with that extension added.
        if (MFile::GetExtension(files[i]).Equals(MString("preset")) &&
            (index != 0 || !Contains(files[i], u'@'))) // the main list skips the other roots
            list.push_back(files[i]);
    if (list.empty())
        return;
    // Files in the root first, then those in folders; natural order, ignoring case.
    std::stable_sort(list.begin(), list.end(), [](const MString& a, const MString& b) {
        const bool aDeep = SeparatorBefore(a, a.Length()) >= 0, bDeep = SeparatorBefore(b, b.Length()) >= 0;
        if (aDeep != bDeep)
            return bDeep;
        return CompareNatural(a, b) < 0;
    });
    const int32_t bank = d.currentBank & 1;
    MString& folder = d.presetList.folders[bank][size_t(index)];
    MString& name = GetCurrentPresetName(id);
    MString current = name;
    current.Append(".preset");
    current = MFile::CombinePath(folder, current);
    MPluginPresetList::FailedStep& failed = d.presetList.failedStep;
    const bool pastFailure =
        failed.index == index && failed.bank == bank && CompareNoCase(failed.from, current) == 0;
    const MString& from = pastFailure ? failed.entry : current;
    const int64_t count = int64_t(list.size());
    int64_t position = 0;
    for (int64_t p = 0; p < count; ++p)
        if (CompareNoCase(list[size_t(p)], from) == 0)
        {
            position = ((p + step % count) + count) % count;
            break;
        }
    const MString entry = list[size_t(position)];
    const int32_t separator = SeparatorBefore(entry, entry.Length());
    const MString oldFolder = folder, oldName = name;
    folder = separator < 0 ? MString() : entry.Mid(0, separator);
    name = MFile::GetFileNameWithoutExtension(entry);
    try
    {
        LoadPresetFile(id);
        failed = MPluginPresetList::FailedStep();
    }
    catch (...)
    {
        // The sound did not change: neither does the name shown for it. The next step goes on
        // from the entry that failed.
        folder = oldFolder;
        name = oldName;
        failed = MPluginPresetList::FailedStep{index, bank, current, entry};
        throw;
    }
}
