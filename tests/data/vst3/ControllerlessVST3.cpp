// A VST3 module whose one audio effect is a processor without any edit controller (it is not
// its own and names none): a host's Open of it fails late, after the factory, the component
// and the processor were made, and the host must let all of them go again.

#include "adapters/vst3/VST3Interface.h"

#include <atomic>
#include <cstring>

using namespace vst3;

namespace
{
// getClassInfo reports this id and createInstance accepts no other, so both have to use the same
// constant.
constexpr InterfaceId kClassId = MakeId(0x6E6F4374, 0x726C0001, 0x54657374, 0x486F7374);

// Counts its own references and deletes itself at zero, so it must be created with new and let go
// through release.
class Component : public IComponent, public IAudioProcessor
{
public:
    virtual ~Component() = default;
    tresult queryInterface(const TUID iid, void** object) override
    {
        // The casts matter: the two interfaces are separate base parts with their own addresses,
        // and FUnknown can be reached through both. Answering the base ids through IComponent
        // gives a caller the same pointer each time.
        if (SameId(iid, IComponent::iid) || SameId(iid, IPluginBase::iid) || SameId(iid, FUnknown::iid))
            *object = static_cast<IComponent*>(this);
        else if (SameId(iid, IAudioProcessor::iid))
            *object = static_cast<IAudioProcessor*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        // The reference belongs to the caller, who owes a release. The refusing branch returns
        // before this, with a null pointer and the count unchanged.
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return ++m_count; }
    uint32_t release() override
    {
        // The new count is kept in a local because m_count no longer exists once the object has
        // deleted itself.
        const uint32_t left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    // Names no controller class. As queryInterface does not answer to a controller interface
    // either, a host finds no controller by either route.
    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(int32_t) override { return kResultOk; }
    // One audio bus in each direction and none for other media.
    int32_t getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult getBusInfo(MediaType, BusDirection, int32_t, BusInfo&) override { return kResultFalse; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult activateBus(MediaType, BusDirection, int32_t, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    tresult setBusArrangements(SpeakerArrangement*, int32_t, SpeakerArrangement*, int32_t) override
    {
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection, int32_t, SpeakerArrangement& arrangement) override
    {
        // Reports stereo whatever the direction or index.
        arrangement = kStereo;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32_t size) override
    {
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    uint32_t getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData&) override { return kResultOk; }
    uint32_t getTailSamples() override { return 0; }

private:
    // Starts at 1 for the reference held by the creator, which createInstance gives up again.
    std::atomic<uint32_t> m_count{1};
};

// Lives as one static object, so addRef and release return a constant and delete nothing. That is
// also why queryInterface hands out the pointer without counting.
class Factory : public IPluginFactory
{
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        *object = SameId(iid, IPluginFactory::iid) || SameId(iid, FUnknown::iid) ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo{};
        std::strcpy(info->vendor, "Test");
        return kResultOk;
    }
    int32_t countClasses() override { return 1; }
    tresult getClassInfo(int32_t index, PClassInfo* info) override
    {
        // With one class, 0 is the sole valid index; info is left untouched for others.
        if (index != 0)
            return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kClassId.bytes, 16);
        std::strcpy(info->category, "Audio Module Class");
        std::strcpy(info->name, "No Controller");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** object) override
    {
        *object = nullptr;
        if (!SameId(cid, kClassId))
            return kResultFalse;
        // The count starts at 1, queryInterface raises it to 2 and the release brings it to 1, the
        // caller's reference. If the interface is refused, the same release brings it to 0 and the
        // component deletes itself, so nothing leaks.
        auto* component = new Component;
        const tresult result = component->queryInterface(iid, object);
        component->release();
        return result;
    }
};
Factory g_factory;
} // namespace

extern "C" {
// Default visibility keeps the symbol exported when the module is built with hidden symbols, and C
// linkage keeps its name plain for a lookup by name.
__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit()
{
    return true;
}
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
{
    // Each call returns the same object, which stays valid while the module is loaded.
    return &g_factory;
}
}
