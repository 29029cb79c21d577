// The plug-in factory hosts find through GetPluginFactory: one audio effect class.

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/vst3/MAudioPluginVST3Adapter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace vst3;

namespace
{
constexpr char kClassId[17] = "wDaFpaorThrmThrm";

// Copies a text into a fixed field: zero-filled behind a shorter text, cut (without a
// terminator) when it is as long as the field.
template <size_t N> void CopyField(char (&field)[N], const char* text)
{
    // "Fx" in a 128-byte field leaves two letters and 126 zeros, so no old bytes of the host's
    // record remain.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

// The same for a text of ours, as UTF-8.
template <size_t N> void CopyField(char (&field)[N], const MString& text)
{
    // Larger than the field, so a text that fills the field can still carry a terminator here; the
    // second copy measures with strlen and cuts at N.
    char bytes[N + 4];
    MCopyTextToHost(text, bytes, int32_t(sizeof(bytes)));
    CopyField(field, bytes);
}

class MPluginFactory : public IPluginFactory2
{
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (!object)
            return kInvalidArgument;
        if (SameId(iid, IPluginFactory2::iid) || SameId(iid, IPluginFactory::iid) ||
            SameId(iid, FUnknown::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // The count starts at zero, unlike that of the view or the menu target: MVST3GetPluginFactory
    // adds the caller's reference each time.
    uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
    // The factory is process-wide; the last release only leaves it ready for the next host.
    uint32_t release() override { return m_references.fetch_sub(1) - 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        return MGuarded<tresult>("MPluginFactory::getFactoryInfo", kInternalError, [&] {
            const MProductInfo& product = MGetProductInfo();
            CopyField(info->vendor, product.vendor);
            CopyField(info->url, product.url);
            CopyField(info->email, product.email);
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        });
    }
    int32_t countClasses() override { return 1; }
    tresult getClassInfo(int32_t index, PClassInfo* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        // The array's 17th char is the literal's terminator; an id is exactly 16 bytes.
        std::memcpy(info->cid, kClassId, 16);
        info->cardinality = 0x7FFFFFFF;
        CopyField(info->category, "Audio Module Class");
        CopyField(info->name, "Thrumwell");
        return kResultOk;
    }
    tresult getClassInfo2(int32_t index, PClassInfo2* info) override
    {
        // One class is counted, so index 0 is the sole valid one.
        if (index != 0 || !info)
            return kInvalidArgument;
        // Id, category and name must stay equal to those in getClassInfo, since a host may read
        // either record for the same class.
        std::memcpy(info->cid, kClassId, 16);
        info->cardinality = 0x7FFFFFFF;
        CopyField(info->category, "Audio Module Class");
        CopyField(info->name, "Thrumwell");
        info->classFlags = 0;
        CopyField(info->subCategories, "Fx");
        CopyField(info->vendor, "");
        CopyField(info->version, "2.8");
        CopyField(info->sdkVersion, "VST 3.6.5");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** object) override
    {
        if (!object)
            return kInvalidArgument;
        *object = nullptr;
        // Compared as 16 raw bytes, not as a string, although the parameter's type is a const char
        // pointer.
        if (!cid || std::memcmp(cid, kClassId, 16) != 0)
            return kNoInterface;
        IAudioProcessor* instance = MVST3DispatchCreateInstance(nullptr, "Thrumwell", "");
        if (!instance)
            return kResultFalse;
        // A successful query adds the host's reference and the release then drops the one from
        // creation, leaving the host as owner. If the query fails, the same release gives up the
        // unused instance, so it must run on both paths.
        const tresult result = instance->queryInterface(iid, object);
        instance->release();
        return result;
    }
    uint32_t GetReferences() const { return m_references.load(); }

private:
    std::atomic<uint32_t> m_references{0};
};
} // namespace

IPluginFactory2* MVST3GetPluginFactory()
{
    // Built on the first call, which C++ makes thread-safe, and shared by later callers. Its
    // static storage is why release must not delete it.
    static MPluginFactory factory;
    factory.addRef();
    return &factory;
}
