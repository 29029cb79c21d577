// The exported ACF entries of the AAX library; the version script (aax.map) keeps every other
// symbol hidden. Each forwards to its registration routine and turns an escaping exception into
// the ACF unexpected-error result.

#include "adapters/aax/MAudioPluginAAXAdapter.h"

#define THRUMWELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
template <class F> int32_t Forward(F&& routine)
{
    try
    {
        return routine();
    }
    catch (...)
    {
        return aax::kUnexpected;
    }
}
} // namespace

THRUMWELL_EXPORT int32_t ACFRegisterPlugin(void* host, void** definition)
{
    return Forward([&] { return MAAXRegisterPlugin(host, definition); });
}

THRUMWELL_EXPORT int32_t ACFRegisterComponent(void* host, uint32_t index, void** definition)
{
    (void)host, (void)index, (void)definition;
    return Forward([] { return aax::kNotImplemented; });
}

THRUMWELL_EXPORT int32_t ACFGetClassFactory(void* host, const void* classId, const void* interfaceId,
                                            void** factory)
{
    (void)host, (void)classId, (void)interfaceId;
    return Forward([&] {
        if (factory)
            *factory = nullptr;
        return aax::kNotImplemented;
    });
}

THRUMWELL_EXPORT int32_t ACFCanUnloadNow(void* host)
{
    (void)host;
    return Forward([] { return 0; });
}

THRUMWELL_EXPORT int32_t ACFStartup(void* host)
{
    (void)host;
    return Forward([] { return 0; });
}

THRUMWELL_EXPORT int32_t ACFShutdown(void* host)
{
    (void)host;
    return Forward([] { return 0; });
}

THRUMWELL_EXPORT int32_t ACFGetSDKVersion(uint64_t* version)
{
    return Forward([&] { return MAAXGetSDKVersion(version); });
}
