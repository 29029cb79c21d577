// The product's own state: the keys of the host's chunk. A load reads and checks every key
// before it changes anything, so a bad state throws with the instance as it was.

#include "product/CustomPlugin.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MLeadingInteger.h"
#include "plugin/MPluginDefinition.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern const unsigned char kProductDefinitionData[];
extern const long kProductDefinitionDataSize;
extern const unsigned char kProductDefaultStateData[];
extern const long kProductDefaultStateDataSize;

namespace
{
// An embedded tree inflated once for the process: every instance builds its own tree from the
// same plain bytes, which nothing changes after they are made (made on first use, from any
// thread). A form that does not inflate to the binary form is kept as it is, for the general
// load to read as before.
class MInflatedTree
{
public:
    MInflatedTree(const unsigned char* data, long size)
    {
        m_bytes.reserve(size_t(size) * 4);
        try
        {
            MMemoryStream packed;
            packed.Attach(data, size);
            MZlibStream zlib;
            zlib.SetOutputLimit(MXMLItem::kMaxInflatedSize);
            zlib.Attach(&packed, false, 100);
            uint8_t piece[16384];
            for (int64_t got; (got = zlib.Read(piece, int64_t(sizeof(piece)))) > 0;)
                m_bytes.insert(m_bytes.end(), piece, piece + got);
            // Once read here, so a form other than the binary one takes the general load.
            MXMLItem tree;
            LoadInto(tree);
        }
        catch (const MException&)
        {
            m_binary = false;
            m_bytes.assign(data, data + size);
        }
    }

    // Into an empty item. The binary form is read as it is, without the general load's zlib
    // attempt, which would fail on it.
    void LoadInto(MXMLItem& root) const
    {
        MMemoryStream stream;
        stream.Attach(m_bytes.data(), int64_t(m_bytes.size()));
        if (!m_binary)
        {
            root.Load(stream);
            return;
        }
        MXMLItem loaded;
        loaded.LoadMBX(stream);
        root.SwapContent(loaded);
    }

private:
    std::vector<uint8_t> m_bytes;
    bool m_binary = true;
};

MXMLKey Key(const MString& text)
{
    return MXMLKey(text);
}

MXMLKey Key(const char* text)
{
    return MXMLKey(MString::FromCString(text));
}

const MVariant* Find(const MXMLItem& item, const MXMLKey& key)
{
    const MXMLAttribute* node = item.FindAttribute(key);
    return node ? &node->value : nullptr;
}

MVariant Int8(int8_t v)
{
    MVariant variant;
    variant.SetInt8(v);
    return variant;
}

// Two integers separated by the separator; a field that does not match reads 0. False when
// either number is missing.
bool ReadPair(const MString& text, char16_t separator, int64_t& first, int64_t& second)
{
    auto number = [&](int32_t& i, int64_t& out) {
        while (i < text.Length() && text[i] == u' ')
            ++i;
        bool digits = false;
        out = MReadLeadingInteger(text, i, text.Length(), INT32_MAX, &digits);
        return digits;
    };
    first = second = 0;
    int32_t i = 0;
    const bool a = number(i, first);
    if (!a || i >= text.Length() || text[i] != separator)
        return false;
    ++i;
    return number(i, second);
}

MString Suffixed(const char* key, const MString& suffix)
{
    MString text = MString::FromCString(key);
    text.Append(suffix);
    return text;
}
} // namespace

void CustomPlugin::StoreMultiParameterBank(MStoreContext& context, const char* key, int32_t slot)
{
    MPluginDefinition& d = *definition;
    const MString name = MString::FromCString(key);
    MXMLItem* item = context.Item->FindSubItem(name);
    if (!item)
        item = context.Item->AddSubItem(name);
    std::vector<double>& bank = d.bankValues[slot & 1];
    const size_t count = size_t(std::max(d.publicMultiCount, 0));
    bank.resize(count, 0.0);
    if (context.IsSaving())
    {
        bankMemos[slot & 1].SetValueData(*item, bank.data(), int64_t(count * sizeof(double)));
        return;
    }
    std::vector<double> loaded(count, 0.0);
    const int32_t got =
        bankMemos[slot & 1].GetValueData(*item, loaded.data(), int32_t(count * sizeof(double)), 2);
    const size_t whole = std::min(size_t(std::max(got, 0)) / sizeof(double), count);
    for (size_t i = 0; i < count; ++i)
    {
        const MPresetMultiParameter* multi = i < d.multiParameters.size() ? d.multiParameters[i] : nullptr;
        if (i >= whole)
            loaded[i] = multi ? multi->GetNormalized() : 0.0;
        else if (!std::isfinite(loaded[i]))
            // A non-finite value would pass the min/max clamp: the default takes its place.
            loaded[i] = multi ? multi->GetDefault() : 0.0;
    }
    bank = std::move(loaded);
}

int32_t CustomPlugin::Store(MStoreContext& context)
{
    try
    {
        MPluginDefinition& d = *definition;
        MXMLItem& item = *context.Item;
        const bool resizable = (options & OptEditorResizable) != 0;
        const bool folders = [&] {
            const MXMLAttribute* a = d.root.FindAttribute(Key("presetfolders"));
            return !a || a->value.ToInt() != 0;
        }();
        MPluginPresetList& presets = d.presetList;
        if (context.IsSaving())
        {
            if (IsBypassed())
                item.SetAttribute(Key("Bypass"), Int8(1));
            if (d.oversamplingChoice != 0)
                item.SetAttributeInt(Key("Oversampling"), d.oversamplingChoice);
            if (d.currentBank == 1)
                item.SetAttribute(Key("AB"), Int8(1));
            if (resizable && storedEditorWidth > 0 && storedEditorHeight > 0)
            {
                MString size = MString::FromInteger(storedEditorWidth, 10, 0, u' ');
                size.Append(",");
                size.Append(MString::FromInteger(storedEditorHeight, 10, 0, u' '));
                item.SetAttributeText(Key("EditorSize2"), size);
            }
            for (int32_t k = 0; k < presets.GetCount(); ++k)
            {
                const MString& suffix = presets.ids[size_t(k)];
                auto put = [&](const char* key, const MString& text) {
                    if (!text.IsEmpty())
                        item.SetAttributeText(Key(Suffixed(key, suffix)), text);
                };
                if (folders)
                {
                    put("PresetFolderA", presets.folders[0][size_t(k)]);
                    put("PresetFolderB", presets.folders[1][size_t(k)]);
                }
                put("PresetNameA", presets.names[0][size_t(k)]);
                put("PresetNameB", presets.names[1][size_t(k)]);
            }
            StoreStoredModules(context, d.storedModules);
            CaptureBank();
            StoreMultiParameterBank(context, "a", 0);
            StoreMultiParameterBank(context, "b", 1);
            d.otherBankInitialised = 1;
            return 1;
        }

        // Load: everything is read into locals first.
        const MVariant* bypassed = Find(item, Key("Bypass"));
        const bool bypassOn = bypassed && bypassed->ToBool();
        const MVariant* step = Find(item, Key("Oversampling"));
        // The step is an exponent: a stored 20 or 31 (or a negative one) would size buffers
        // 2^20-fold or overflow the shift, so it is held to the definition's range.
        const int32_t oversampling = std::clamp(step ? step->ToInt() : 0, 0, d.oversamplingChoiceMax);
        const MVariant* ab = Find(item, Key("AB"));
        const uint8_t slot = ab && ab->ToBool() ? 1 : 0;
        int32_t width = storedEditorWidth, height = storedEditorHeight;
        if (resizable)
            if (const MVariant* size = Find(item, Key("EditorSize2")))
            {
                const MString text = size->ToString();
                int64_t w = 0, h = 0;
                if (!ReadPair(text, u',', w, h))
                    ReadPair(text, u';', w, h);
                // A negative side means none; a huge one would ask for a giant back bitmap.
                width = int32_t(std::clamp<int64_t>(w, 0, kMaxEditorSide));
                height = int32_t(std::clamp<int64_t>(h, 0, kMaxEditorSide));
            }
        std::vector<MString> names[2], folderNames[2];
        for (int32_t k = 0; k < presets.GetCount(); ++k)
        {
            const MString& suffix = presets.ids[size_t(k)];
            auto get = [&](const char* key) {
                const MVariant* v = Find(item, Key(Suffixed(key, suffix)));
                return v ? v->ToString() : MString();
            };
            folderNames[0].push_back(folders ? get("PresetFolderA") : presets.folders[0][size_t(k)]);
            folderNames[1].push_back(folders ? get("PresetFolderB") : presets.folders[1][size_t(k)]);
            names[0].push_back(get("PresetNameA"));
            names[1].push_back(get("PresetNameB"));
        }
        const std::vector<double> banksBefore[2] = {d.bankValues[0], d.bankValues[1]};
        try
        {
            StoreMultiParameterBank(context, "a", 0);
            StoreMultiParameterBank(context, "b", 1);
        }
        catch (...)
        {
            d.bankValues[0] = banksBefore[0];
            d.bankValues[1] = banksBefore[1];
            throw;
        }

        // Apply. The oversampling and the stored modules' settings are what a set-up reads;
        // the rest the processing follows as it runs.
        const bool keepsSetup = oversampling == d.oversamplingChoice && d.storedModules.empty();
        const std::vector<int64_t> setupInputs = LoadedSetupInputs();
        SetBypass(bypassOn);
        d.oversamplingChoice = oversampling;
        ApplyOversamplingChoice(false);
        d.currentBank = slot;
        UpdateBankIndicators();
        storedEditorWidth = width;
        storedEditorHeight = height;
        for (int32_t b = 0; b < 2; ++b)
        {
            presets.names[b] = names[b];
            presets.folders[b] = folderNames[b];
        }
        StoreStoredModules(context, d.storedModules);
        ApplyBank(false);
        d.otherBankInitialised = 1;
        setupKeptByLoad = keepsSetup && LoadedSetupInputs() == setupInputs;
        return 1;
    }
    catch (const MException&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        throw MException(MString("CustomPlugin::Store"), MString::FromCString(e.what()));
    }
}

void LoadProductDefinition(MXMLItem& root)
{
    static const MInflatedTree tree(kProductDefinitionData, kProductDefinitionDataSize);
    tree.LoadInto(root);
}

void LoadProductDefaultState(MXMLItem& root)
{
    static const MInflatedTree tree(kProductDefaultStateData, kProductDefaultStateDataSize);
    tree.LoadInto(root);
}
