// The AAX registration road: the effect description (one component per channel configuration),
// the facts read from a temporary plug-in, instance creation and the native process procedure.

#include "adapters/aax/MAAXGUI.h"
#include "adapters/aax/MAudioPluginAAXAdapter.h"
#include "adapters/shared/MAdapterSupport.h"
#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace aax;

namespace
{
constexpr uint32_t kManufacturer = FourCC("FaDw");
constexpr uint32_t kProduct = FourCC("Thrm");
constexpr uint32_t kAudioSuiteBase = 0x2B173C11;

enum Property : int32_t
{
    kPropManufacturer = 11,
    kPropProduct = 12,
    kPropNativeType = 13,
    kPropAudioSuiteType = 14,
    kPropInputStem = 51,
    kPropOutputStem = 52,
    kProp60 = 60,
    kProp304 = 304,
    kProp308 = 308,
};

void* CreateEffectParameters()
{
    return MAAXDispatchCreateInstance("Thrumwell", "");
}

void* CreateEffectGUI()
{
    return MAAXDispatchCreateGUI("Thrumwell");
}

// Builds one component: its context fields, its properties, the process procedure and last the
// hand-over to the effect. If the host returns no component, only this configuration is left out.
void DescribeComponent(IEffectDescriptor* effect, const MAAXPluginInformation& info, int32_t inputs,
                       int32_t outputs, uint32_t offset, bool ambisonic)
{
    IComponentDescriptor* component = effect->NewComponentDescriptor();
    if (!component)
        return;
    component->AddAudioIn(kFieldInputs);
    if (info.inputBusCount >= 2)
        component->AddSideChainIn(kFieldSideChain);
    component->AddAudioOut(kFieldOutputs);
    // Bus 1 is the main output declared above, so the count starts at 2: three output buses add
    // "Output 2" and "Output 3", one adds nothing.
    for (int32_t k = 2; k <= info.outputBusCount; ++k)
        component->AddAuxOutputStem(0, 0x10002, ("Output " + std::to_string(k)).c_str());
    component->AddAudioBufferLength(kFieldBufferLength);
    component->AddDataInPort(kFieldBypassPort, 4, 1);
    // Eight bytes hold one pointer: ResetFieldData writes the adapter's address into this field
    // and MAAXProcessCallback reads it back.
    component->AddPrivateData(kFieldPrivateData, 8, 0);
    if (info.midiInput)
        component->AddMIDINode(kFieldMidiIn, 0, "Thrumwell", 0xFFFF);
    if (info.midiOutput)
        component->AddMIDINode(kFieldMidiOut, 1, "Thrumwell Out", 0xFFFF);

    IPropertyMap* properties = component->NewPropertyMap();
    if (properties)
    {
        properties->AddProperty(kPropManufacturer, kManufacturer);
        properties->AddProperty(kPropProduct, kProduct);
        properties->AddProperty(kProp60, 1);
        properties->AddProperty(kPropInputStem, MAAXStemFormat(inputs, ambisonic));
        properties->AddProperty(kPropOutputStem, MAAXStemFormat(outputs, ambisonic));
        // The offset has to differ between configurations, or two components would share both type
        // IDs. The stereo entry has offset 2 and so gets kManufacturer + 2 and kAudioSuiteBase +
        // 2.
        properties->AddProperty(kPropNativeType, int64_t(kManufacturer) + offset);
        properties->AddProperty(kPropAudioSuiteType, int64_t(kAudioSuiteBase) + offset);
        properties->AddProperty(kProp304, 1);
        properties->AddProperty(kProp308, 1);
    }
    component->AddProcessProc_Native(MAAXProcessCallback, properties);
    effect->AddComponent(component);
}
} // namespace

// The low 16 bits of each stem value are its channel count, and PreparePlugin relies on that to
// get the count back: six channels give 0x60006, and 0x60006 & 0xFFFF is 6. kNoStem has zeros
// there, so a count without a stem reads back as no channels.
uint32_t MAAXStemFormat(int32_t channels, bool ambisonic)
{
    // Four channels exist in both families, so the count alone can't choose: the flag gives
    // 0xE0004 here where the table below has 0x40004.
    if (ambisonic)
        return channels == 4 ? 0xE0004 : channels == 9 ? 0x120009 : channels == 16 ? 0x130010 : kNoStem;
    static constexpr uint32_t ordinary[] = {0x1,     0x10002, 0x20003, 0x40004,
                                            0x50005, 0x60006, 0xB0007, 0xC0008};
    return channels >= 1 && channels <= 8 ? ordinary[channels - 1] : kNoStem;
}

void MAAXDescribeEffect(IEffectDescriptor* effect)
{
    // Read before anything is added: if creating the temporary plug-in throws, the effect has no
    // name, procedures or components yet.
    MAAXPluginInformation info;
    MAAXDispatchGetPluginInformation("Thrumwell", "", &info);
    effect->AddName("Thrumwell");
    effect->AddProcPtr(CreateEffectParameters, 0);
    effect->AddProcPtr(CreateEffectGUI, 1);

    // The configurations in order: {threshold on the maximum, inputs, outputs, offset}. The walk
    // starts at the first entry the minimum reaches and stops at the first the maximum misses.
    struct Configuration
    {
        int32_t start, threshold, inputs, outputs;
        uint32_t offset;
        bool ambisonic;
    };
    // Neither start nor threshold decreases down the list; the skip and the early stop depend on
    // it. With a minimum of 1 and a maximum of 2 the walk describes mono, mono to stereo and
    // stereo, then stops at the three-channel entry. With a minimum of 2 only the mono entry is
    // skipped.
    static constexpr Configuration list[] = {
        {1, 1, 1, 1, 0, false},  {2, 2, 1, 2, 1, false},  {2, 2, 2, 2, 2, false},  {3, 3, 3, 3, 5, false},
        {4, 4, 4, 4, 9, false},  {5, 5, 5, 5, 14, false}, {6, 6, 6, 6, 20, false}, {7, 7, 7, 7, 27, false},
        {8, 8, 8, 8, 35, false}, {9, 9, 4, 4, 36, true},  {9, 9, 9, 9, 37, true},  {9, 9, 16, 16, 38, true},
    };
    const int32_t m = std::max(info.minChannelCount, 1), M = info.maxChannelCount;
    // Nine is the highest start value, so a larger minimum is capped there; uncapped, a minimum of
    // 16 would skip the whole list.
    const int32_t first = std::min(m, 9);
    for (const Configuration& c : list)
    {
        if (c.start < first)
            continue;
        if (M < c.threshold)
            break;
        DescribeComponent(effect, info, c.inputs, c.outputs, c.offset, c.ambisonic);
    }
}

Result MAAXGetEffectDescriptions(ICollection* collection)
{
    IEffectDescriptor* effect = collection ? collection->NewDescriptor() : nullptr;
    if (!effect)
        return kNullObject;
    MAAXDescribeEffect(effect);
    collection->AddEffect("Thrumwell", effect);
    collection->SetManufacturerName("Farrowdyne");
    collection->AddPackageName("Thrumwell");
    collection->SetPackageVersion(0x20800);
    return kSuccess;
}

extern "C" void MAAXDispatchGetPluginInformation(const char* name, const char* text,
                                                 MAAXPluginInformation* out)
{
    // A temporary plug-in, destroyed on every path; an exception goes on to the registration.
    auto destroy = [](MAudioPlugin* p) {
        p->Destroy();
        delete p;
    };
    const MHeldInstanceDescriptor held(name, text);
    std::unique_ptr<MAudioPlugin, decltype(destroy)> plugin(MCreateProductPlugin(held.descriptor), destroy);
    plugin->Initialize();
    out->inputBusCount = plugin->inputBusCount;
    out->outputBusCount = plugin->GetOutputBusCount();
    out->minChannelCount = plugin->minChannelCount;
    out->maxChannelCount = plugin->maxChannelCount;
    out->midiInput = MTakesMIDI(*plugin);
    out->midiOutput = MGivesMIDI(*plugin);
}

extern "C" MAudioPluginAAXAdapter* MAAXDispatchCreateInstance(const char* name, const char* text)
{
    try
    {
        // The plug-in goes before the descriptor's module reference on every path.
        const MHeldInstanceDescriptor held(name, text);
        std::unique_ptr<MAudioPlugin> plugin(MCreateProductPlugin(held.descriptor));
        // release leaves the local pointer empty, so its destructor deletes nothing once the
        // adapter has the plug-in.
        return new MAudioPluginAAXAdapter(plugin.release());
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("AAX Plugin main");
    }
    return nullptr;
}

// The contexts form a half-open range with last excluded. A null first, a null context or an empty
// private field is passed over without rendering.
extern "C" void MAAXProcessCallback(AlgorithmContext* const* first, AlgorithmContext* const* last)
{
    try
    {
        for (AlgorithmContext* const* c = first; c && c != last; ++c)
        {
            const void* data = *c ? (*c)->fields[kFieldPrivateData] : nullptr;
            if (!data)
                continue;
            MAudioPluginAAXAdapter* adapter = nullptr;
            // The bytes are copied rather than read through a cast pointer, so the slot needs no
            // particular alignment. The type must match what ResetFieldData stored: a pointer to
            // the adapter class itself, not to one of its bases.
            std::memcpy(&adapter, data, sizeof(adapter));
            if (adapter)
                adapter->Process(*c);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginAAXAdapter::MAAXProcessCallback");
    }
}

int32_t MAAXRegisterPlugin(void* host, void** definition)
{
    auto* collection = static_cast<ICollection*>(host);
    // Set before registration is tried, so the caller gets the collection back even when the
    // result is kNullObject.
    if (definition)
        *definition = collection;
    return collection && MAAXGetEffectDescriptions(collection) == kSuccess ? 0 : kNullObject;
}

int32_t MAAXGetSDKVersion(uint64_t* version)
{
    if (!version)
        return kNullObject;
    *version = kLayerVersion;
    return 0;
}
