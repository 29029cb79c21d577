// Every module type through the processing frame: a parameter that moves while blocks run
// takes effect on the audio thread, which must not allocate for it.

#include "support/AllocationCounter.h"

#include "ModuleTestSupport.h"

#include "modular/host/MModuleType.h"
#include "modules/crossover/CrossoverModule.h"
#include "modules/dynamics/DynamicsModule.h"
#include "modules/dynamics/DynamicsModuleMB.h"
#include "modules/equalizer/MTonematcherPlugin.h"
#include "modules/lowhaven/LowhavenModule.h"
#include "modules/ratio/RatioModule.h"
#include "modules/ratio/RatioModuleMB.h"
#include "modules/saturator/SaturatorModule.h"
#include "modules/saturator/SaturatorModuleMB.h"
#include "modules/utility/UtilityModule.h"

#include <memory>
#include <string>

namespace
{
using thrumwell::test::AllocationCounter;
using thrumwell::test::Str;

// Each test calls this for itself rather than counting on an earlier one, so registering the same
// module repeatedly has to work.
void RegisterAll()
{
    UtilityModule::Register();
    DynamicsModule::Register();
    DynamicsModuleMB::Register();
    SaturatorModule::Register();
    SaturatorModuleMB::Register();
    MTonematcherPlugin::Register();
    LowhavenModule::Register();
    CrossoverModule::Register();
    RatioModule::Register();
    RatioModuleMB::Register();
}

class ModuleParameterChanges : public ::testing::TestWithParam<const char*>
{};

TEST_P(ModuleParameterChanges, AreAppliedWithoutAllocating)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    RegisterAll();
    const MString name = MString::FromCString(GetParam());
    // One name fills all three name fields, so the test parameter has to equal the name the module
    // registers under.
    const MModuleType type(name, name, name, MString(), nullptr, 1, 1, false);
    MAudioPlugin* module = type.CreateModule(MInstanceDescriptor{nullptr, name, MString()});
    MAudioPluginInterface host;
    host.AttachPlugin(module, MString("VST"));
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    ModuleSignal s(64);
    // Eight blocks run first, so buffers sized on first use are not blamed on a parameter.
    for (int b = 0; b < 8; ++b)
        host.ProcessAudio(s.ip, s.op, 64);
    std::string allocating;
    int32_t k = 0;
    for (MParameter* p : module->parameterList)
    {
        // Parameters without a host row cannot be moved by the host and are skipped.
        const int32_t row = module->FindParameterIndex(p);
        if (row < 0)
            continue;
        // Reals spread over 0.1 to 0.737 in steps of 0.013, starting again after 50 of them; k
        // advances for reals alone. Other kinds are mirrored, so a switch at 0 goes to 1.
        const double x =
            p->GetKind() == MParameterKind::Real ? 0.1 + 0.013 * double(k++ % 50) : 1 - p->GetNormalized();
        // Set before the counter exists, so only the processing that takes over the change is
        // measured. Earlier parameters keep their moved values, so the changes add up along the
        // list.
        module->SetParameterFromHost(0, row, x);
        AllocationCounter counter;
        for (int b = 0; b < 2; ++b)
            host.ProcessAudio(s.ip, s.op, 64);
        // Collects the names instead of stopping at the first, so one failure lists each offending
        // parameter of the module.
        if (counter.Allocations() > 0)
            allocating +=
                " \"" + Str(p->GetName(false)) + "\" (" + std::to_string(counter.Allocations()) + ")";
    }
    EXPECT_TRUE(allocating.empty()) << GetParam() << ":" << allocating;
}

// The modules' parameters borrow their labels, keys and help texts from the modules' own
// literals: an instance keeps no copies of them (every copy of a short key is a heap block).
TEST(ModuleParameterTexts, AreBorrowedFromTheModulesLiterals)
{
    RegisterAll();
    // The help column says whether a help text is expected at all; false demands an empty one.
    const struct
    {
        const char* module;
        const char* parameter;
        bool help;
    } cases[] = {
        {"Utility", "Volume", false},           {"Utility", "Silence when playback is ON", false},
        {"Dynamics", "Input gain", true},       {"Dynamics", "Knee size", false},
        {"Saturator", "Dry/Wet", true},         {"Saturator", "Mode", true},
        {"Saturator", "Enable clipping", true}, {"Saturator", "Harmonics", true},
        {"Equalizer", "Shift", true},           {"Lowhaven", "Gain In", true},
        {"Crossover", "Slope", false},          {"Ratio", "Ratio", true},
    };
    // An empty text passes because it has no characters to copy. The lambda is generic, so it
    // takes whichever text type a field has.
    const auto borrowed = [](const auto& text) { return text.IsEmpty() || text.GetLiteral() != nullptr; };
    for (const auto& c : cases)
    {
        const MString name = MString::FromCString(c.module);
        const MModuleType type(name, name, name, MString(), nullptr, 1, 1, false);
        std::unique_ptr<MAudioPlugin> module(
            type.CreateModule(MInstanceDescriptor{nullptr, name, MString()}));
        const MParameter* found = nullptr;
        // Keeps the first match should a display name occur twice.
        for (const MParameter* p : module->parameterList)
            if (!found && Str(p->displayName) == c.parameter)
                found = p;
        ASSERT_NE(found, nullptr) << c.module << " " << c.parameter;
        // No allowance for empty text here, since the parameter was found by a non-empty name.
        EXPECT_TRUE(found->displayName.GetLiteral()) << c.module << " " << c.parameter;
        EXPECT_TRUE(borrowed(found->shortId)) << c.module << " " << c.parameter;
        EXPECT_TRUE(borrowed(found->alternateName())) << c.module << " " << c.parameter;
        // The returned MString must still refer to the literal, so building it from a copy would
        // fail below.
        const MString help = found->GetHelpText();
        EXPECT_EQ(help.IsEmpty(), !c.help) << c.module << " " << c.parameter;
        EXPECT_TRUE(borrowed(help)) << c.module << " " << c.parameter;
        // Destroy runs while the unique_ptr still owns the object, which is deleted when the
        // iteration ends.
        module->Destroy();
    }
}

// A new module type needs an entry both here and in RegisterAll, under the same name it registers.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleParameterChanges,
                         ::testing::Values("Utility", "Dynamics", "DynamicsMB", "Saturator", "SaturatorMB",
                                           "Equalizer", "Lowhaven", "Crossover", "Ratio", "RatioMB"));
} // namespace
