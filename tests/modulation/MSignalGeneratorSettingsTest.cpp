/*
 * Checks how the generator's settings are written to and read from a tree of MXMLItem nodes. Store
 * handles both directions, and the context it gets decides which; saves are compared as text lines
 * from DumpSettings. A load fills the edited settings, commits and renders, so the tests can read
 * the committed copies and the table straight after it. Further tests feed in missing, odd, older
 * and broken data, where a load that throws must leave the generator's saved settings as they
 * were. The last two cover the indexed list helpers and presets that name a sample file.
 */
#include "modulation/generators/MIndexedValueLists.h"
#include "modulation/generators/MSignalGenerator.h"

#include "SettingsDump.h"
#include "audio/flac/MFLACCoding.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using thrumwell::test::DumpSettings;
using thrumwell::test::TempDir;

namespace
{
// Points in a custom shape. Encoded audio of another length loads as silence, and raw data of a
// wrong size fails the load.
constexpr int32_t kSettingsLength = 8192;

// The context keeps just a pointer, so the item has to outlive it.
MStoreContext Saving(MXMLItem& item)
{
    MStoreContext c;
    c.Flags = MStoreContext::Save;
    c.Item = &item;
    return c;
}

// Leaving the Save flag out is what makes Store read from the item.
MStoreContext Loading(MXMLItem& item)
{
    MStoreContext c;
    c.Item = &item;
    return c;
}

void Save(MSignalGenerator& g, MXMLItem& item)
{
    g.Store(Saving(item));
}

// An MException from Store passes through to the caller; the failed-load test depends on that.
void Load(MSignalGenerator& g, MXMLItem& item)
{
    g.Store(Loading(item));
}

MXMLKey SettingsKey(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// Saves into a new item on each call, so two results can be compared as snapshots of the settings.
// A line holds the depth, the item's name and its keys, with a letter for the type, such as i for
// integers and d for doubles.
std::vector<std::string> SaveLines(MSignalGenerator& g)
{
    MXMLItem item(MString("Signal"));
    Save(g, item);
    return DumpSettings(item);
}

// Settings of every section away from their defaults (mode Normal).
void Customise(MSignalGenerator& g)
{
    // Changes the edited settings without committing them; call CommitSettings before rendering.
    g.Invert = 1;
    g.Interpolate10 = 0;
    g.edited.value = 7.25;
    g.edited.Smoothness = 0.3;
    g.edited.EnvelopeDepth = 0.4;
    g.Envelope.GetPoint(1).y = 0.5;
    g.StepItemCount = 5;
    // Fills all 32 steps although only 5 are in use, so a load can show that the rest are not
    // stored: step 5 is 0.2 here and -1 after loading.
    for (int32_t i = 0; i < kGeneratorSteps; ++i)
        g.edited.Steps[i] = 0.1 * (i % 7) - 0.3;
    g.StepTypes[2] = 9;
    g.edited.StepDepth = 0.6;
    g.StepBaseLowest = 0;
    g.edited.Phase = 0.25;
    g.edited.Halve = -0.5;
    g.edited.PostEnable = 1;
    g.edited.PostScale = 2.0;
    // These arrays start at harmonic 2, so the harmonic is the index plus 2.
    g.edited.HarmonicAmplitudes[3] = 0.7; // harmonic 5
    g.edited.HarmonicPhases[6] = 0.125;   // harmonic 8
    g.Fundamental = 0.5;
    g.TransformEnable = 1;
    g.Transform.SetLine(0.2, 0.9);
    g.customSample = 1;
    // Three periods at a peak of 0.8, which leaves room below full scale for the integer coding of
    // the saved shape.
    for (int32_t i = 0; i < kSettingsLength; ++i)
        g.customShape[i] = float(std::sin(2 * M_PI * 3 * i / kSettingsLength) * 0.8);
    g.edited.Depth = 0.9;
}

// Encodes one channel as FLAC. The string serves as a byte buffer and may hold zero bytes, so go
// by its size.
std::string FlacOf(const std::vector<float>& values)
{
    MAudioSample sample;
    sample.Allocate(1, int32_t(values.size()));
    std::copy(values.begin(), values.end(), sample.GetChannel(0));
    sample.SetBitsPerSample(32);
    MMemoryStream stream;
    EncodeFLAC(sample, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}
} // namespace

// The binary form of default saves, read back by an independent reader.
TEST(MSignalGeneratorSettings, DefaultSavesWriteExactlyTheListedKeys)
{
    MSignalGenerator g;
    // The flag is static and shared by all generators; the key list below is stated for true.
    ASSERT_TRUE(MSignalGenerator::ShowHighlightPosition.load());
    EXPECT_EQ(SaveLines(g), (std::vector<std::string>{"0 Signal STEPPRESET=i:0"}));

    g.Mode = MSignalGenerator::Harmonics;
    // The seed differs from generator to generator, so the expected text takes it from this one.
    const std::string seed = std::to_string(int64_t(g.Seed));
    // With the leading 1 or 0 this makes 32 floats, the default Count, and so the 128 bytes named
    // in the lines below.
    const std::string zeros31 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    EXPECT_EQ(SaveLines(g), (std::vector<std::string>{
                                "0 Signal Mode=s:Harmonics",
                                "1 Harmonics Count=i:32 Harmonicity=d:0.5 Slope=d:-0.5 Fullness=d:0.5 "
                                "FundamentalMinimum=d:0.75 SampleRatio=d:1.0 Seed=i:" +
                                    seed + " SamplePosition=d:0.2 SampleFilePath=s:",
                                "2 Magnitudes value=z:128:1," + zeros31,
                                "2 Phases value=z:128:0," + zeros31,
                            }));

    // One changed setting of each kind writes just its key.
    MSignalGenerator h;
    // Index 3 has to come out under the key Harmonic5.
    h.edited.HarmonicAmplitudes[3] = 0.5;
    h.Normalize = 0;
    h.customSample = 1;
    const std::vector<std::string> lines = SaveLines(h);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0 Signal Normalize=i:0 STEPPRESET=i:0");
    EXPECT_EQ(lines[1], "1 Operations Harmonic5=d:0.5");
    // Only the start and the end are compared, so the size and content of the encoded shape stay
    // open.
    EXPECT_EQ(lines[2].rfind("1 CustomSample Depth=d:0.0 flac=i:1 value=b:", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 5), ":flac") << lines[2];
}

TEST(MSignalGeneratorSettings, SaveAndLoadGiveEverySettingBack)
{
    MSignalGenerator a;
    Customise(a);
    // The original needs its own rendered table for the comparison after the load.
    a.CommitSettings();
    a.Render();
    MXMLItem item(MString("Signal"));
    Save(a, item);

    MSignalGenerator b;
    Load(b, item);
    EXPECT_EQ(b.Invert, 1);
    EXPECT_EQ(b.Interpolate10, 0);
    EXPECT_DOUBLE_EQ(b.edited.value, 7.25);
    // Values read from shape, not from edited, show that the load has committed them.
    EXPECT_DOUBLE_EQ(b.shape.Smoothness, 0.3);
    EXPECT_DOUBLE_EQ(b.Envelope.GetPoint(1).y, 0.5);
    EXPECT_EQ(b.StepItemCount, 5);
    // List values keep 12 digits, hence a tolerance instead of exact equality.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(b.edited.Steps[i], a.edited.Steps[i], 1e-12) << i;
    // Steps beyond the count are not stored: they keep the alternating preset.
    EXPECT_DOUBLE_EQ(b.edited.Steps[5], -1.0);
    EXPECT_EQ(b.StepTypes[2], 9);
    EXPECT_EQ(b.StepBaseLowest, 0);
    EXPECT_DOUBLE_EQ(b.shape.Halve, -0.5);
    EXPECT_EQ(b.shape.PostEnable, 1);
    EXPECT_DOUBLE_EQ(b.shape.HarmonicAmplitudes[3], 0.7);
    EXPECT_DOUBLE_EQ(b.shape.HarmonicPhases[6], 0.125);
    EXPECT_DOUBLE_EQ(b.Fundamental, 0.5);
    EXPECT_EQ(b.TransformEnable, 1);
    EXPECT_DOUBLE_EQ(b.Transform.GetPoint(0).y, 0.2);
    EXPECT_EQ(b.customSample, 1);
    EXPECT_DOUBLE_EQ(b.shape.Depth, 0.9);
    double worst = 0;
    for (int32_t i = 0; i < kSettingsLength; ++i)
        worst = std::max(worst, double(std::fabs(b.customShape[i] - a.customShape[i])));
    // Four steps of the 24-bit coding, about 4.8e-7.
    EXPECT_LT(worst, 4.0 / 8388605); // 24-bit coding
    // The load committed and rendered: the same table as the original's.
    for (int32_t i = -1; i < kSettingsLength + 2; i += 97)
        EXPECT_NEAR(b.GetTable()[i], a.GetTable()[i], 1e-5) << i;

    // A preset saved and loaded again (harmonics mode: the tables, not generated anew).
    MSignalGenerator c;
    // These values are not committed: the preset is written from the edited tables.
    c.Mode = MSignalGenerator::Harmonics;
    c.Count = 3;
    c.editedHarmonics.Magnitudes[2] = 0.5f;
    c.editedHarmonics.Phases[1] = 0.25f;
    c.SampleAvailable = 1;
    c.SampleMagnitudes[1] = 0.75f;
    c.DetectionMode = 0;
    c.SampleAveraging = 2.5;
    c.editedHarmonics.PostProcess.Noise = 0.4;
    c.SampleFilePath = MString("tone.wav");
    MXMLItem preset(MString("Preset"));
    ASSERT_TRUE(c.SavePreset(preset, 0, nullptr, true, MString()));
    MSignalGenerator d;
    // Set away from the default on purpose. Normalize is 1 in the preset's source, and the load
    // must bring it back to 1.
    d.Normalize = 0;
    ASSERT_TRUE(d.LoadPreset(preset, nullptr));
    EXPECT_EQ(d.Mode, MSignalGenerator::Harmonics);
    EXPECT_EQ(d.Normalize, 1);
    EXPECT_EQ(d.Count, 3);
    EXPECT_EQ(d.harmonics.Magnitudes[2], 0.5f);
    EXPECT_EQ(d.harmonics.Phases[1], 0.25f);
    // Each generator starts with a seed of its own, so equality means that it came from the
    // preset.
    EXPECT_EQ(d.Seed, c.Seed);
    EXPECT_EQ(d.SampleAvailable, 1);
    EXPECT_EQ(d.SampleMagnitudes[1], 0.75f);
    EXPECT_EQ(d.DetectionMode, 0);
    EXPECT_DOUBLE_EQ(d.SampleAveraging, 2.5);
    EXPECT_DOUBLE_EQ(d.harmonics.PostProcess.Noise, 0.4);
    EXPECT_TRUE(d.SampleFilePath == MString("tone.wav"));
}

// What the loads make of absent, odd and older keys.
TEST(MSignalGeneratorSettings, LoadsOfEmptyOddAndOlderItems)
{
    MSignalGenerator g;
    // Starts away from the defaults, so the checks show that missing keys reset settings instead
    // of keeping them.
    Customise(g);
    MSignalGenerator::ShowHighlightPosition.store(false);
    MXMLItem empty;
    Load(g, empty);
    EXPECT_TRUE(MSignalGenerator::ShowHighlightPosition.load());
    EXPECT_EQ(g.Invert, 0);
    EXPECT_EQ(g.customSample, 0);
    EXPECT_EQ(g.Envelope.GetPointCount(), 4);
    EXPECT_TRUE(g.Envelope.GetPoint(0).flags & MEnvelopePoint::FixedY);
    EXPECT_DOUBLE_EQ(g.Envelope.MinY, -1.0);
    // No "STEPPRESET", no "Item" keys: the eight steps in use load as 1.
    for (int32_t i = 0; i < kGeneratorSteps; ++i)
        EXPECT_DOUBLE_EQ(g.edited.Steps[i], i < 8 ? 1.0 : ((i & 1) ? -1.0 : 1.0)) << i;

    // A null text means that number is stored instead.
    struct Case
    {
        const char* key;
        const char* text;
        double number;
        int32_t mode;
        double smoothness;
    };
    // Mode names match regardless of case, and unknown or empty ones give Normal, 0. Smoothness is
    // held to 0 to 1: 2.5 becomes 1, -3 becomes 0, and "nan" also ends as 0.
    const Case cases[] = {
        {"Mode", "harmonics", 0, 1, 0},     {"Mode", "Sine", 0, 0, 0},         {"Mode", "", 0, 0, 0},
        {"Smoothness", nullptr, 2.5, 0, 1}, {"Smoothness", nullptr, -3, 0, 0}, {"Smoothness", "nan", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        MXMLItem item;
        if (c.text)
            item.SetAttributeText(SettingsKey(c.key), MString::FromCString(c.text));
        else
            item.SetAttributeDouble(SettingsKey(c.key), c.number);
        Load(g, item);
        EXPECT_EQ(g.Mode, c.mode) << c.key << " " << (c.text ? c.text : "");
        EXPECT_DOUBLE_EQ(g.shape.Smoothness, c.smoothness) << c.key;
    }

    // Any value of "STEPPRESET" loads the alternating preset; a huge step count reads no
    // further than the 32 steps.
    MXMLItem steps;
    steps.SetAttributeInt(SettingsKey("STEPPRESET"), 5);
    MXMLItem* step = steps.GetOrAddSubItem("Step");
    step->SetAttributeInt(SettingsKey("StepItemCount"), 1000000);
    step->SetAttributeInt(SettingsKey("Types31"), 4);
    Load(g, steps);
    // Held to the array size before the list is read; Types31 is the last entry that can be taken.
    EXPECT_EQ(g.StepItemCount, kGeneratorSteps);
    EXPECT_DOUBLE_EQ(g.edited.Steps[31], -1.0);
    EXPECT_EQ(g.StepTypes[31], 4);

    // Harmonic tables: short, older and odd forms.
    MXMLItem harmonics;
    harmonics.SetAttributeText(SettingsKey("Mode"), MString("Harmonics"));
    MXMLItem* h = harmonics.GetOrAddSubItem("Harmonics");
    std::vector<float> sixteen(16, 0.5f);
    // 64 bytes are 16 floats, half of the default Count of 32; the other 16 entries must read as
    // 0.
    h->GetOrAddSubItem("Magnitudes")->SetValueData(sixteen.data(), 64, true);
    // Data that cannot be unpacked gives zero phases and does not fail the load.
    h->GetOrAddSubItem("Phases")->GetValue().SetBlock("garbage", 7, true); // no zlib stream
    h->SetAttributeText(SettingsKey("DetectionMode"), MString("quick"));
    // Unlike the settings above, the path keeps its present value when its key is missing.
    g.SampleFilePath = MString("kept.wav");
    Load(g, harmonics);
    EXPECT_EQ(g.Count, 32);
    for (int32_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ(g.harmonics.Magnitudes[i], i < 16 ? 0.5f : 0.0f) << i;
        EXPECT_EQ(g.harmonics.Phases[i], 0.0f) << i;
    }
    EXPECT_EQ(g.DetectionMode, 0);
    EXPECT_TRUE(g.SampleFilePath == MString("kept.wav"));

    MXMLItem older;
    older.SetAttributeText(SettingsKey("Mode"), MString("Harmonics"));
    MXMLItem* o = older.GetOrAddSubItem("Harmonics");
    o->SetAttributeInt(SettingsKey("Count"), 4);
    // The older form has one key per entry, X for magnitudes and Y for phases, numbered from 0.
    // With a Count of 4 the indexes 0 to 3 are read, so X4 is ignored.
    o->SetAttributeDouble(SettingsKey("X0"), 1.0);
    o->SetAttributeDouble(SettingsKey("Y2"), 0.5);
    o->SetAttributeDouble(SettingsKey("X4"), 0.9); // beyond the count
    Load(g, older);
    EXPECT_EQ(g.Count, 4);
    const float magnitudes[5] = {1, 0, 0, 0, 0}, phases[5] = {0, 0, 0.5f, 0, 0};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(g.harmonics.Magnitudes[i], magnitudes[i]) << i;
        EXPECT_EQ(g.harmonics.Phases[i], phases[i]) << i;
    }

    MXMLItem huge;
    huge.SetAttributeText(SettingsKey("Mode"), MString("Harmonics"));
    // A count far above the table size is cut to kGeneratorHarmonics.
    huge.GetOrAddSubItem("Harmonics")->SetAttributeInt(SettingsKey("Count"), 1 << 30);
    Load(g, huge);
    EXPECT_EQ(g.Count, kGeneratorHarmonics);
}

// The custom sample: decoded lengths other than 8192 give silence; broken data fails the
// load, which then leaves the generator as it was.
TEST(MSignalGeneratorSettings, CustomSampleFormsAndFailedLoads)
{
    MSignalGenerator g;
    MXMLItem item;
    MXMLItem* sample = item.GetOrAddSubItem("CustomSample");
    // Valid audio, but only half the needed length: the load succeeds and customSample stays on,
    // with a silent shape.
    const std::string flac = FlacOf(std::vector<float>(4096, 0.5f));
    sample->SetValueData(flac.data(), int64_t(flac.size()), false);
    sample->SetAttributeInt(SettingsKey("flac"), 1);
    g.customShape[10] = 0.25f;
    Load(g, item);
    EXPECT_EQ(g.customSample, 1);
    EXPECT_DOUBLE_EQ(g.edited.Depth, 0.0);
    for (int32_t i = 0; i < kSettingsLength; i += 511)
        EXPECT_EQ(g.customShape[i], 0.0f);

    // Older form: raw floats.
    std::vector<float> raw(kSettingsLength);
    for (int32_t i = 0; i < kSettingsLength; ++i)
        raw[i] = float(i) / kSettingsLength;
    MXMLItem older;
    MXMLItem* o = older.GetOrAddSubItem("CustomSample");
    // Without the flac key the bytes are taken as 8192 floats of 4 bytes each, 32768 in all.
    o->SetValueData(raw.data(), int64_t(raw.size() * 4), true);
    o->SetAttributeDouble(SettingsKey("Depth"), 0.5);
    Load(g, older);
    // 4096 / 8192 is exactly 0.5, so the comparison needs no tolerance.
    EXPECT_EQ(g.customShape[4096], 0.5f);
    EXPECT_DOUBLE_EQ(g.shape.Depth, 0.5);

    // make adds one fault to an otherwise loadable item, and message is the exact text expected
    // from the exception.
    struct Case
    {
        const char* what;
        std::function<void(MXMLItem&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"short raw shape",
         [](MXMLItem& i) { i.GetOrAddSubItem("CustomSample")->SetValueData("12345678", 8, false); },
         "Value doesn't have correct format."},
        {"broken FLAC",
         [](MXMLItem& i) {
             MXMLItem* s = i.GetOrAddSubItem("CustomSample");
             s->SetValueData("fLaC-not-really", 15, false);
             s->SetAttributeInt(SettingsKey("flac"), 1);
         },
         "Could not load FLAC file."},
        {"step value without its value",
         [](MXMLItem& i) {
             MXMLItem* s = i.GetOrAddSubItem("Step");
             s->SetAttributeDouble(SettingsKey("Item0"), 0.5);
             s->GetOrAddSubItem("Item1");
         },
         "Could not find required attribute (value)."},
    };
    for (const Case& c : cases)
    {
        MSignalGenerator target;
        Customise(target);
        target.CommitSettings();
        target.Render();
        // A snapshot of customised settings; with defaults, a load that reset the generator before
        // failing could go unnoticed.
        const std::vector<std::string> before = SaveLines(target);
        MXMLItem bad;
        // A valid key beside the broken part. It must not stick either: value has to remain 7.25.
        bad.SetAttributeDouble(SettingsKey("value"), 2.0);
        c.make(bad);
        try
        {
            Load(target, bad);
            ADD_FAILURE() << c.what << ": no failure";
        }
        catch (const MException& e)
        {
            EXPECT_TRUE(e.GetMessage() == MString::FromCString(c.message))
                << c.what << ": "
                << std::string(e.GetMessage().ToUTF8(false).GetSize() ? "other message" : "");
        }
        EXPECT_EQ(SaveLines(target), before) << c.what;
    }
}

TEST(MSignalGeneratorSettings, IndexedValueLists)
{
    MXMLItem item;
    double reals[3] = {1, 0.5, 1};
    // Entries equal to the default of 1.0 are left out, so only Item1 is written.
    StoreRealList(Saving(item), reals, 3, "Item", 0, 1.0);
    EXPECT_EQ(DumpSettings(item), (std::vector<std::string>{"0  Item1=d:0.5"}));

    // Text forms, the older sub-item form (which wins), commas, more than 12 digits.
    MXMLItem stored;
    stored.SetAttributeDouble(SettingsKey("V0"), 0.1);
    stored.SetAttributeDouble(SettingsKey("V1"), 0.1234567890123456);
    stored.SetAttributeDouble(SettingsKey("V2"), 0.75);
    stored.GetOrAddSubItem("V2")->SetAttributeText(SettingsKey("value"), MString("0.25"));
    stored.SetAttributeText(SettingsKey("V3"), MString("0,5"));
    stored.SetAttributeText(SettingsKey("V4"), MString("inf"));
    double loaded[6];
    // "0,5" reads as 0.5, V1 is cut to 12 digits, and the sub-item's 0.25 beats the attribute's
    // 0.75. V4 is not finite and V5 is missing, so both take the default 9.
    StoreRealList(Loading(stored), loaded, 6, "V", 0, 9.0);
    EXPECT_DOUBLE_EQ(loaded[0], 0.1);
    EXPECT_DOUBLE_EQ(loaded[1], 0.123456789012);
    EXPECT_DOUBLE_EQ(loaded[2], 0.25);
    EXPECT_DOUBLE_EQ(loaded[3], 0.5);
    EXPECT_DOUBLE_EQ(loaded[4], 9.0);
    EXPECT_DOUBLE_EQ(loaded[5], 9.0);

    float floats[3] = {7, 7, 7};
    MXMLItem none;
    // This list takes no default: missing entries become 0, replacing the 7s.
    StoreFloatList(Loading(none), floats, 3, "X", 0);
    EXPECT_EQ(floats[0] + floats[1] + floats[2], 0.0f);

    MXMLItem ints;
    ints.SetAttributeText(SettingsKey("T1"), MString("-12abc"));
    ints.SetAttributeText(SettingsKey("T2"), MString("x"));
    int32_t values[4] = {5, 5, 5, 5};
    // Reading stops at the first character that is no digit, so "-12abc" gives -12. Text without a
    // number gives 0, while missing keys, T0 and T3, give the default 3.
    StoreIntList(Loading(ints), values, 4, "T", 0, 3);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], -12);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[3], 3);
    StoreIntList(Loading(ints), values, 0, "T", 0, 3); // a count of 0 does nothing
    EXPECT_EQ(values[1], -12);
}

// A harmonics generator preset names a file: only a regular file of a sensible size is
// opened, anything else is reported while the rest of the preset stays applied.
TEST(MSignalGeneratorSettings, AnalysisPresetOpensOnlyRegularFilesUnderTheCap)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe.wav");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so the load has
    // to turn it down without a blocking open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.File("large.wav");
    {
        FILE* f = std::fopen(large.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // One byte over the cap, the smallest size that must be refused.
        ASSERT_EQ(ftruncate(fileno(f), off_t(MSignalGenerator::kMaxSampleFileBytes) + 1), 0); // sparse
        std::fclose(f);
    }
    // A 16-bit mono WAV of 100 samples.
    std::string wav = "RIFF____WAVEfmt ";
    // Appends the lowest bytes of v, least significant first, as WAV expects: 48000 in 4 bytes is
    // 80 BB 00 00.
    const auto put = [&wav](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // The fmt chunk: size 16, PCM, one channel, 48000 Hz, 96000 bytes per second, 2 bytes per
    // frame, 16 bits.
    put(16, 4), put(1, 2), put(1, 2), put(48000, 4), put(96000, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(200, 4);
    for (int i = 0; i < 100; ++i)
        put(uint32_t(i * 100), 2);
    // The RIFF size leaves out its own 8-byte header: 44 bytes of headers plus 200 of data, less
    // 8, is 236. It replaces the four underscores.
    const uint32_t riff = uint32_t(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    const std::string good = dir.Write("tone.wav", wav);

    // An empty messagePart skips the check of the wording; whether there is an error text at all
    // is still compared with loads.
    struct Case
    {
        std::string path;
        bool loads;
        const char* messagePart;
    };
    // The last entry names no file, which counts as success and leaves the sample empty.
    const Case cases[] = {
        {fifo, false, "not a regular file"},
        {dir.Path(), false, "not a regular file"},
        {dir.File("missing.wav"), false, "was not found"},
        {large, false, "too large"},
        {dir.Write("noise.wav", "not audio at all"), false, ""},
        {good, true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases)
    {
        MSignalGenerator g;
        MXMLItem preset;
        preset.SetAttributeDouble(SettingsKey("Harmonicity"), -0.25);
        preset.SetAttributeText(SettingsKey("SampleFilePath"), MString::FromCString(c.path.c_str()));
        MAudioSample sample;
        MString error;
        // The watchdog: a load that blocks on the FIFO ends the run instead of hanging it.
        alarm(20);
        const bool loaded = g.LoadSampleAnalysisPreset(preset, sample, error);
        alarm(0);
        EXPECT_EQ(loaded, c.loads) << c.path;
        // Holds for the failing files too: the settings are applied whether or not the sample can
        // be read.
        EXPECT_DOUBLE_EQ(g.harmonics.Harmonicity, -0.25) << c.path;
        // Only the good file yields its 100 samples; a failed load must leave nothing in the
        // sample.
        EXPECT_EQ(sample.GetLength(), c.loads && !c.path.empty() ? 100 : 0) << c.path;
        EXPECT_EQ(error.IsEmpty(), c.loads) << c.path;
        if (*c.messagePart)
        {
            EXPECT_GE(error.Find(MTextRef::Narrow(c.messagePart, int32_t(std::strlen(c.messagePart))), 0), 0)
                << c.path;
        }
    }
}
