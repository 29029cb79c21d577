// The product libraries loaded by the offline test host as a Linux host loads them: the
// default state on a bass line, latency against an impulse, and a state carried from the
// VST3 entry to the VST2 entry.

#include "ProductHostSupport.h"
#include "ProductTestSupport.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace producthost;

namespace
{
// An attribute of the product's definition, as the library embeds it (ASCII).
std::string DefinitionText(const char* key)
{
    MXMLItem root;
    LoadProductDefinition(root);
    const MXMLAttribute* node = root.FindAttribute(MXMLKey(MString::FromCString(key)));
    EXPECT_NE(node, nullptr) << key;
    return node ? Str(node->value.ToString()) : std::string();
}

// The libraries an ELF shared object names as needed (its DT_NEEDED entries), read from the
// file as the loader reads it; empty when the file is not a 64-bit shared object.
std::vector<std::string> NeededLibraries(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto at = [&](uint64_t offset, uint64_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset ? bytes.data() + offset : nullptr;
    };
    Elf64_Ehdr header;
    if (!at(0, sizeof header))
        return {};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const char* entry = at(header.e_phoff + i * sizeof(Elf64_Phdr), sizeof(Elf64_Phdr));
        if (!entry)
            return {};
        std::memcpy(&segments[i], entry, sizeof(Elf64_Phdr));
    }
    // The dynamic section names strings by their address once loaded.
    const auto fileOffset = [&](uint64_t address) -> uint64_t {
        for (const Elf64_Phdr& s : segments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address - s.p_vaddr < s.p_filesz)
                return s.p_offset + (address - s.p_vaddr);
        return UINT64_MAX;
    };
    std::vector<Elf64_Dyn> dynamic;
    for (const Elf64_Phdr& s : segments)
        if (s.p_type == PT_DYNAMIC)
            for (uint64_t offset = 0; offset + sizeof(Elf64_Dyn) <= s.p_filesz; offset += sizeof(Elf64_Dyn))
            {
                const char* entry = at(s.p_offset + offset, sizeof(Elf64_Dyn));
                if (!entry)
                    return {};
                dynamic.emplace_back();
                std::memcpy(&dynamic.back(), entry, sizeof(Elf64_Dyn));
            }
    uint64_t strings = UINT64_MAX;
    for (const Elf64_Dyn& d : dynamic)
        if (d.d_tag == DT_STRTAB)
            strings = fileOffset(d.d_un.d_ptr);
    std::vector<std::string> names;
    for (const Elf64_Dyn& d : dynamic)
        if (d.d_tag == DT_NEEDED && at(strings, 1) && at(strings + d.d_un.d_val, 1))
            names.emplace_back(bytes.data() + strings + d.d_un.d_val);
    return names;
}

// Heap bytes the process holds: small blocks and mapped ones (large chunks are mapped).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST(ProductLibrary, DefaultStateThroughBothEntries)
{
    const Audio in = BassLine();
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        const MHostPluginInfo info = host->Scan();
        EXPECT_EQ(info.name, "Thrumwell");
        EXPECT_EQ(info.vendor, DefinitionText("company"));
        if (std::string(entry.name) == "VST3")
        {
            EXPECT_EQ(info.url, DefinitionText("www"));
            EXPECT_EQ(info.email, DefinitionText("email"));
        }
        ASSERT_GE(info.parameterNames.size(), 6u);
        EXPECT_EQ(info.parameterNames[0], "Input");
        EXPECT_EQ(info.parameterNames[5], "LP ON");
        const Audio out = Process(*host, in);
        float peak = 0;
        for (const auto& channel : out)
            for (float s : channel)
            {
                ASSERT_TRUE(std::isfinite(s));
                peak = std::max(peak, std::fabs(s));
            }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(peak, 1.0f) << "below 0 dBFS";
        const double before = EnergyBelow60Hz(in[0]), after = EnergyBelow60Hz(out[0]);
        RecordProperty(std::string(entry.name) + "_sub_before", std::to_string(before));
        RecordProperty(std::string(entry.name) + "_sub_after", std::to_string(after));
        // Sub at 0 keeps the sub-bass generator dry; raised, it adds energy below 60 Hz.
        auto raised = Open(entry);
        raised->SetParameter(Row(info, "Sub"), 1.0);
        const double withSub = EnergyBelow60Hz(Process(*raised, in)[0]);
        RecordProperty(std::string(entry.name) + "_sub_raised", std::to_string(withSub));
        EXPECT_GT(withSub, std::max(before, after) * 1.25) << before << " " << after;

        // The reported latency is where an impulse comes out: its peak, which the default
        // state's 20 kHz low-pass band moves on by up to two samples.
        auto fresh = Open(entry);
        Audio impulse(2, std::vector<float>(size_t(kRate / 2)));
        impulse[0][0] = impulse[1][0] = 0.5f;
        const Audio response = Process(*fresh, impulse);
        const auto loudest = std::max_element(response[0].begin(), response[0].end(),
                                              [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        const long at = long(loudest - response[0].begin()), latency = long(fresh->Scan().latency);
        EXPECT_GE(at, latency);
        EXPECT_LE(at, latency + 2);
    }
}

#ifdef THRUMWELL_PRODUCT_VST3
TEST(ProductLibrary, StateSavedThroughVST3LoadsThroughVST2)
{
    const std::vector<Entry> entries = Entries();
    auto vst3 = Open(entries[1]);
    const MHostPluginInfo info = vst3->Scan();
    vst3->SetParameter(Row(info, "Input"), 0.7);
    vst3->SetParameter(Row(info, "Output"), 0.3);
    vst3->SetParameter(Row(info, "Sub"), 0.8);
    const std::vector<uint8_t> state = vst3->SaveState();
    ASSERT_FALSE(state.empty());

    auto vst2 = Open(entries[0]);
    ASSERT_TRUE(vst2->LoadState(state));
    const MHostPluginInfo loaded = vst2->Scan();
    EXPECT_NEAR(vst2->GetParameter(Row(loaded, "Input")), 0.7, 1e-6);
    EXPECT_NEAR(vst2->GetParameter(Row(loaded, "Sub")), 0.8, 1e-6);

    auto reference = Open(entries[1]);
    ASSERT_TRUE(reference->LoadState(state));
    const Audio in = BassLine();
    const Audio a = Process(*reference, in), b = Process(*vst2, in);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[size_t(c)].size(); ++i)
            ASSERT_EQ(a[size_t(c)][i], b[size_t(c)][i]) << "channel " << c << " sample " << i;
}
#endif

// Left-out and silenced inputs of every instance read one shared block of zeros: that holds
// only while the plug-in never writes what it reads. Host buffers and a guard-silenced channel
// (whose first sample is absurd) go in; the host's buffers must come back as they went.
TEST(ProductLibrary, ThePluginNeverWritesItsInputs)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        const Audio in = BassLine(0.25);
        for (bool guarded : {false, true})
            for (size_t at = 0; at + kBlock <= in[0].size(); at += kBlock)
            {
                Audio block(2), out(2, std::vector<float>(kBlock));
                for (size_t c = 0; c < 2; ++c)
                    block[c].assign(in[c].begin() + long(at), in[c].begin() + long(at + kBlock));
                if (guarded)
                    block[1][0] = 200000.0f;
                const Audio sent = block;
                host->Process(block, out, {}, {});
                ASSERT_EQ(block, sent) << "block at " << at << (guarded ? " with a silenced channel" : "");
            }
    }
}

// A host that makes its set-up call twice before switching processing on gets the plug-in
// exactly as a host that makes it once: the same state, the same sound to the last bit.
TEST(ProductLibrary, ARepeatedSetUpCallChangesNothing)
{
    const Audio in = BassLine(1);
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto once = Open(entry);
        auto twice = entry.make();
        twice->setsUpTwice = true;
        std::string error;
        ASSERT_TRUE(twice->Open(entry.path, error)) << error;
        ASSERT_TRUE(twice->Setup(kRate, kBlock, 2));
        EXPECT_EQ(once->SaveState(), twice->SaveState());
        EXPECT_EQ(FirstDifference(Process(*once, in), Process(*twice, in)), "");
        EXPECT_EQ(once->SaveState(), twice->SaveState());
    }
}

TEST(ProductLibrary, ABadStateIsRefusedAndChangesNothing)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        auto host = Open(entry);
        const MHostPluginInfo info = host->Scan();
        host->SetParameter(Row(info, "Sub"), 0.8);
        std::vector<uint8_t> state = host->SaveState();
        ASSERT_FALSE(state.empty());
        std::vector<uint8_t> cut(state.begin(), state.begin() + long(state.size() / 2));
        EXPECT_FALSE(host->LoadState(cut));
        EXPECT_FALSE(host->LoadState(std::vector<uint8_t>(64, 0xA5)));
        EXPECT_NEAR(host->GetParameter(Row(info, "Sub")), 0.8, 1e-6);
        EXPECT_EQ(host->SaveState(), state) << "the instance kept its settings";
    }
}

// Hosts scan plug-ins by loading and unloading them many times: each unload gives back what the
// library made, its pools of settings nodes (1 MiB chunks) and its tables made once per load
// among them. Each round runs on a thread of its own, whose exit returns the blocks its malloc
// cache held, so what stays counts; the loader itself keeps under 300 bytes a round (its table
// of loaded objects), a table the library forgot about 2 KiB.
TEST(ProductLibrary, UnloadingGivesItsMemoryBack)
{
    constexpr int kRounds = 8;
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        const auto round = [&] {
            std::thread([&] {
                auto host = Open(entry);
                host->Scan();
                EXPECT_FALSE(host->SaveState().empty());
                host->Close();
            }).join();
        };
        round(); // the host's own allocations on first use
        const size_t before = HeapInUse();
        for (int i = 0; i < kRounds; ++i)
            round();
        const size_t after = HeapInUse();
        EXPECT_LT(after, before + kRounds * 1024)
            << "grew by " << (int64_t(after) - int64_t(before)) / kRounds << " bytes a round";
    }
}

// A project loads many instances that never show an editor: loading the library, making,
// setting up, playing, saving and closing an instance start no thread of the plug-in's own
// (a worker pool is the editor's and the browsers' to start, on first use).
TEST(ProductLibrary, AnInstanceWithoutAnEditorStartsNoThreads)
{
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        const int32_t before = ThreadCount();
        auto host = entry.make();
        host->audioOnCallingThread = true; // the host's own audio thread is not the plug-in's
        std::string error;
        ASSERT_TRUE(host->Open(entry.path, error)) << error;
        ASSERT_TRUE(host->Setup(kRate, kBlock, 2));
        EXPECT_EQ(ThreadCount(), before) << "after the set-up";
        Process(*host, BassLine(0.25));
        EXPECT_FALSE(host->SaveState().empty());
        EXPECT_TRUE(host->LoadState(host->SaveState()));
        EXPECT_EQ(ThreadCount(), before) << "after playing and a state saved and loaded";
        host->Close();
        EXPECT_EQ(ThreadCount(), before) << "after the close";
    }
}

// A host that only runs the effect does not load the editor's graphics libraries or the audio
// file readers with the plug-in: those are opened when the feature is first used. Each is
// named here with the feature that opens it.
TEST(ProductLibrary, LoadsTheLibrariesOfLaterFeaturesAtTheirFirstUse)
{
    const char* const atFirstUse[] = {
        "libepoxy.so.0", // the OpenGL drawer, at its first context
        // the X11 window system, at the first X call (an editor opened in a host's window)
        "libX11.so.6", "libX11-xcb.so.1", "libXi.so.6", "libXrandr.so.2", "libXrender.so.1",
        "libxkbcommon.so.0", "libxkbcommon-x11.so.0",
        // the audio codecs, at the first FLAC or MPEG file read, or a generator's custom sample in a state
        "libFLAC.so.12", "libmpg123.so.0",
        "libfreetype.so.6",                // the first font (an editor, a rendered picture)
        "libpng16.so.16", "libjpeg.so.62", // the first PNG or JPEG image read or written
    };
    const auto loaded = [](const char* name) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    // Those this process holds already (the test host's own X connection, an earlier test in
    // the same run) say nothing about the plug-in.
    std::vector<const char*> watched;
    for (const char* name : atFirstUse)
        if (!loaded(name))
            watched.push_back(name);
    for (const Entry& entry : Entries())
    {
        SCOPED_TRACE(entry.name);
        const std::vector<std::string> needed = NeededLibraries(MPluginBinaryPath(entry.path));
        ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << "not read";
        for (const char* name : atFirstUse)
            EXPECT_EQ(std::find(needed.begin(), needed.end(), name), needed.end()) << name;
        // Nor does an instance that is set up, plays and has its state saved and loaded.
        auto host = Open(entry);
        Process(*host, BassLine(0.25));
        EXPECT_TRUE(host->LoadState(host->SaveState()));
        host->Close();
        for (const char* name : watched)
            EXPECT_FALSE(loaded(name)) << name << " opened by an instance without an editor";
    }
    EXPECT_GE(watched.size(), 5u) << "too few libraries left to watch in this process";
}
