#include "product/CustomPlugin.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MLeadingInteger.h"
#include "graphics/raster/MBitmap.h"
#include "modulation/modulators/MLFOSet.h"
#include "plugin/MPluginDefinition.h"
#include "product/ProductModules.h"
#include "product/ProductSkin.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
const MVariant* Find(const MXMLItem& root, const char* key)
{
    const MXMLAttribute* node = root.FindAttribute(MXMLKey(MString::FromCString(key)));
    return node ? &node->value : nullptr;
}

int32_t ReadInt(const MXMLItem& root, const char* key, int32_t fallback)
{
    const MVariant* v = Find(root, key);
    return v ? v->ToInt() : fallback;
}

// Flags keep the low 8 bits of their integer: "256" reads as off.
uint8_t ReadFlag(const MXMLItem& root, const char* key)
{
    return uint8_t(ReadInt(root, key, 0) & 0xFF);
}
} // namespace

MAudioPlugin* CreateCustomPlugin(const MInstanceDescriptor& descriptor)
{
    try
    {
        return new CustomPlugin(descriptor);
    }
    catch (const MException& e)
    {
        MFormatter text("Could not create plugin {0}.\n\nError: {1}");
        text.Arg(MString(descriptor.name)).Arg(e.GetMessage());
        MModule::ShowWarning(text.GetResult());
        throw;
    }
}

namespace
{
// The instances alive: the last one to go lets go of the skin's decoded images, which a host
// that keeps the library loaded would otherwise hold for the rest of its session.
std::atomic<int32_t> liveInstances{0};
} // namespace

CustomPlugin::CustomPlugin(const MInstanceDescriptor& descriptor) : MModularEffect(descriptor)
{
    liveInstances.fetch_add(1);
    RegisterProductModules();
    // A definition with "mod" above 0 gets its modulator set from the frame.
    MInstallModulators();
    SetPluginName("Thrumwell", MString());
    definition = std::make_unique<MPluginDefinition>();
    UpdateBankIndicators();
    LoadProductDefinition(definition->root);
    ReadFeatureFlags(shared, definition->root);
}

CustomPlugin::~CustomPlugin()
{
    // The rows point at the macros' parameters: both go before the macros do.
    ClearParameters();
    parameterList.DeleteAll(true, true);
    if (liveInstances.fetch_sub(1) == 1)
    {
        ReleaseProductSkinImages();
        MBitmap::ReleaseSpareBlocks();
    }
}

void CustomPlugin::ReadFeatureFlags(MPluginSharedSettings& s, const MXMLItem& root)
{
    s.oscAutomateStepSequencer = ReadFlag(root, "OscAutomateStepSequencer");
    s.oscAutomateCustomShape = ReadFlag(root, "OscAutomateCustomShape");
    s.oscAutomateTransform = ReadFlag(root, "OscAutomateTransform");
    s.oscAutomateShapeHarmonics = ReadFlag(root, "OscAutomateShapeHarmonics");
    s.oscAutomateHarmonics = ReadFlag(root, "OscAutomateHarmonics");
    s.modulatorAutomateShape = ReadFlag(root, "ModulatorAutomateShape");
    s.modularExMods = ReadInt(root, "ModularExMods", 1);
    s.modularExMPs = ReadInt(root, "ModularExMPs", 0);
    s.dynamicsAutomateCustomShape = ReadFlag(root, "DynamicsAutomateCustomShape");
    s.dynamicsAutomateEq = ReadFlag(root, "DynamicsAutomateEq");
}

void CustomPlugin::CreateParameters()
{
    SetupFeatures();
}

void CustomPlugin::SetupFeatures()
{
    MModularEffect::CreateParameters();
    minChannelCount = 1;
    maxChannelCount = 2;
    const MXMLItem& root = definition->root;
    // The counts come from the definition alone, hosted or not: the hosted-module counts of
    // the shared record ("ModularExMods", "ModularExMPs") are for the modules this plug-in
    // hosts, and reading both would let the second silently replace the first.
    multiParameterCount = std::clamp(ReadInt(root, "multi", 0), 0, 1024);
    modulatorCount = std::clamp(ReadInt(root, "mod", 0), 0, 1024);
    midiControllerCount = std::clamp(ReadInt(root, "midi", 0), 0, 1024);
    if (ReadInt(root, "resetonpreset", 0) & 1)
        options |= OptLockOnPresetLoad;
    else
        options &= ~OptLockOnPresetLoad;
    const bool sidechain = ReadInt(root, "sidechain", 0) != 0;
    inputBusCount = sidechain ? 2 : 1;
    outputBusCount = sidechain ? 2 : 1;
    definition->publicMultiCount = std::max(ReadInt(root, "publicmulti", 0), 0);
    ApplyDefinitionOptions();
    // MIDI is taken only where the definition has something that takes it: a VST2 host that
    // sees a MIDI input keeps a mono track's second audio input for itself (Ardour feeds it
    // silence), which leaves one side of the output without the bass.
    if (midiControllerCount > 0 || (options & OptArpeggiatorWanted))
        hostOptions |= HostTakesMIDI;
    else
        hostOptions &= uint8_t(~HostTakesMIDI);
    // Every earlier version announced the VST3 event input, and hosts keep the pin maps they
    // saved with it.
    hostOptions |= HostKeepsEventInput;
    const int32_t piece = std::clamp(ReadInt(root, "smartinterpolation", 32), 1, kMaxProcessingFrames);
    shared.subBlockLength = shared.subBlockLengthOffline = piece;
    SetLFOBlockSizes(piece, piece);
}

void CustomPlugin::SetupMultiParameters()
{
    MModularEffect::SetupMultiParameters();
    if (!macros)
    {
        auto set = std::make_unique<ProductMacroSet>(*this, multiParameterCount);
        macros = set.get();
        controlSets.push_back(std::move(set));
        definition->multiParameters.assign(macros->GetList().begin(), macros->GetList().end());
    }
    const MVariant* ignore = Find(definition->root, "ignoremultiparameters");
    if (!ignore)
        return;
    for (int32_t i = 0; i < macros->GetCount(); ++i)
        (*macros)[i].storable = true;
    const MString text = ignore->ToString();
    int32_t start = 0;
    for (int32_t i = 0; i <= text.Length(); ++i)
    {
        if (i < text.Length() && text[i] != u',')
            continue;
        const int64_t n = MLeadingInteger(text.Mid(start, i - start), INT32_MAX);
        start = i + 1;
        if (n < 1 || n > macros->GetCount())
            throw MException(MString(), "Incorrect ignore multiparameters settings.");
        ProductMacro& m = (*macros)[int32_t(n - 1)];
        m.storable = false;
        m.storableInPresets = false;
    }
}

void CustomPlugin::UpdatePublicMultiParameters()
{
    for (int32_t row = 0; row < MAudioPluginBase::GetRowCount(); ++row)
        if (MParameter* p = GetRow(row).param)
            p->flags0 &= uint8_t(~MParameter::F0Automatable);
    const int32_t publicCount = definition->publicMultiCount;
    for (int32_t i = 0; macros && i < macros->GetCount(); ++i)
    {
        MParameter& row = (*macros)[i].row;
        if (i < publicCount)
            row.flags0 |= MParameter::F0Automatable;
        else
            row.flags0 &= uint8_t(~MParameter::F0Automatable);
    }
}

double CustomPlugin::GetCeilingValue() const
{
    if (auto* value = dynamic_cast<MValueParameter*>(ceilingParameter))
        return value->ProcessingValue();
    return MModularEffect::GetCeilingValue();
}

void CustomPlugin::Initialize()
{
    MModularEffect::Initialize();
    {
        MSuspendParameterUpdates guard(this);
        MXMLItem state;
        LoadProductDefaultState(state);
        MStoreContext context{0, &state};
        MAudioPluginModular::Store(context);
        SetBypass(false);
        const MXMLItem& root = definition->root;
        if (const MVariant* reporting = Find(root, "latencyreporting"))
            enableLatencyReporting = uint8_t(reporting->ToInt() != 0);
        definition->storedModules.clear();
        MXMLSubItemIterator it;
        it.Start(root, MString("storemodule"));
        while (it.Next())
        {
            const MXMLItem& item = *it.GetCurrent();
            const MString id = item.GetValue().ToString();
            MStoredModule record;
            record.name = item.GetAttributeText(MXMLKey(MString("id")), id);
            record.module = &FindProcessorById(id).GetModule();
            record.includeInPresets = uint8_t(ReadInt(item, "presets", 1) != 0);
            definition->storedModules.push_back(record);
        }
        if (const MVariant* ceiling = Find(root, "CeilingParam"))
        {
            const MString name = ceiling->ToString();
            const int32_t row = FindParameterByName(name);
            if (row < 0)
                throw MException(name, "Ceiling parameter has not been found.");
            ceilingParameter = GetRow(row).param;
        }
        ReadPresetIds();
    }
    // The macros carry their loaded names now; the default state made and moved no row, so
    // the rows stay where they are (the links resolved by row index hold) and take the names.
    RenameRows();
}

int32_t CustomPlugin::StoreModular(MStoreContext& context)
{
    const int32_t count = MAudioPluginModular::Store(context);
    if (!context.IsSaving())
        RefreshParameterTable();
    return count;
}

bool CustomPlugin::ReapplyMultiParameter(int32_t index)
{
    if (!macros || index < 0 || index >= macros->GetCount())
        return false;
    ProductMacro& macro = (*macros)[index];
    for (int32_t i = 0; i < macro.GetLinkCount(); ++i)
    {
        const int32_t target = macro.GetLink(i)->targetIndex;
        if (target >= 0 && target < GetRowCount() &&
            dynamic_cast<ProductMacroParameter*>(GetRow(target).param))
            return false;
    }
    macro.ApplyValue(macro.GetNormalized(), false);
    return true;
}
