// Host values against saved states, through the product libraries as a host loads them: a
// macro the host sets must sound exactly as the same macro restored from a state, so that an
// automated session sounds the same after it is saved and reopened, in either format.

#include "ProductHostSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace producthost;

namespace
{
// The automatable macros, in host order.
const char* const kMacros[] = {"Input", "Cure", "Saturation", "Sub", "Output", "LP ON"};

// A bass line at -1 dBFS: loud enough that the low-pass behind "LP ON" changes the output.
const Audio& Loud()
{
    static const Audio audio = BassLine(0.25, 0.89);
    return audio;
}
} // namespace

TEST(ProductHostValues, EveryMacroSetByTheHostPlaysAsTheSameValueRestored)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        const MHostPluginInfo info = Open(entry)->Scan();
        for (const char* macro : kMacros)
            for (double value : {0.0, 0.35, 1.0})
            {
                SCOPED_TRACE(std::string(macro) + " = " + std::to_string(value));
                auto set = Open(entry);
                set->SetParameter(Row(info, macro), value);
                EXPECT_NEAR(set->GetParameter(Row(info, macro)), value, 1e-6);
                const std::vector<uint8_t> state = set->SaveState();
                ASSERT_FALSE(state.empty());
                auto restored = Open(entry);
                ASSERT_TRUE(restored->LoadState(state));
                EXPECT_NEAR(restored->GetParameter(Row(info, macro)), value, 1e-6);
                const std::string difference = FirstDifference(Process(*set, Loud()), Process(*restored, Loud()));
                EXPECT_TRUE(difference.empty()) << difference;
            }
    }
}

// "LP ON" switches the equalizer's low-pass: off lets the top of a -1 dBFS saw through.
TEST(ProductHostValues, LowPassSwitchFollowsTheHost)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto on = Open(entry), off = Open(entry);
        const uint32_t id = Row(on->Scan(), "LP ON");
        on->SetParameter(id, 1.0);
        off->SetParameter(id, 0.0);
        EXPECT_FALSE(FirstDifference(Process(*on, Loud()), Process(*off, Loud())).empty());
    }
}

// Every macro automated through one format's process calls; the state it saves then restores
// into a fresh instance of either format, and each plays what a fresh instance plays with the
// same values set by its host.
TEST(ProductHostValues, AutomatedStatesRestoreAcrossFormats)
{
    const std::vector<Entry> entries = Entries();
    // Values a float carries exactly, so the formats hand the same numbers on.
    const double values[] = {0.625, 0.375, 0.75, 0.5, 0.375, 0.0};
    const Audio& in = Loud();
    for (const Entry& source : entries)
    {
        SCOPED_TRACE(std::string("saved through ") + source.name);
        auto automated = Open(source);
        const MHostPluginInfo info = automated->Scan();
        std::vector<MHostAutomation> automation;
        for (size_t i = 0; i < std::size(kMacros); ++i)
            automation.push_back({Row(info, kMacros[i]), 0, values[i]});
        Process(*automated, in, automation);
        const std::vector<uint8_t> state = automated->SaveState();
        ASSERT_FALSE(state.empty());
        for (const Entry& target : entries)
        {
            SCOPED_TRACE(std::string("restored through ") + target.name);
            auto restored = Open(target);
            ASSERT_TRUE(restored->LoadState(state));
            auto set = Open(target);
            for (size_t i = 0; i < std::size(kMacros); ++i)
            {
                set->SetParameter(Row(info, kMacros[i]), values[i]);
                EXPECT_NEAR(restored->GetParameter(Row(info, kMacros[i])), values[i], 1e-6) << kMacros[i];
            }
            const std::string difference = FirstDifference(Process(*set, in), Process(*restored, in));
            EXPECT_TRUE(difference.empty()) << difference;
        }
    }
}

// The host rows show the macros' own value texts (VST2 hosts put the unit behind, as the
// label, so both fit their 8 bytes) and their steps: "LP ON" is a switch.
TEST(ProductHostValues, MacroRowsShowTheirOwnTextsAndSteps)
{
    struct Case
    {
        const char* macro;
        double value;
        const char* text;
    };
    const Case cases[] = {{"Input", 0.5, "0.00 dB"}, {"Input", 1.0, "+24.00 dB"}, {"Cure", 0.35, "35.0%"},
                          {"Sub", 1.0, "100.0%"},    {"Output", 0.0, "-24.00 dB"}, {"LP ON", 0.0, "Off"},
                          {"LP ON", 1.0, "On"}};
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        const MHostPluginInfo info = host->Scan();
        ASSERT_EQ(info.parameterSteps.size(), info.parameterIds.size());
        for (size_t i = 0; i < std::size(kMacros); ++i)
            EXPECT_EQ(info.parameterSteps[i], std::string(kMacros[i]) == "LP ON" ? 1 : 0) << kMacros[i];
        for (const Case& c : cases)
        {
            host->SetParameter(Row(info, c.macro), c.value);
            const std::string text = host->GetParameterText(Row(info, c.macro));
            const std::string label = host->GetParameterLabel(Row(info, c.macro));
            EXPECT_EQ(label.empty() ? text : text + " " + label, c.text) << c.macro << " at " << c.value;
            if (std::string(entry.name) == "VST2")
            {
                EXPECT_TRUE(text.size() < 8 && label.size() < 8) << text << " " << label;
            }
        }
    }
}
