/*
 * Holds the settings the tuner shares, turns them into the detector's set-up and names the note
 * nearest to a detected frequency. Store moves the settings to and from a preset in both
 * directions and repairs loaded values that would not work. ApplySettings then copies them into
 * frame, while SetSampleRate derives the block size from the rate and highAccuracy before it sets
 * up the frame and resets. GetPitch copies the last result under the same lock and does the note
 * arithmetic after letting it go.
 */
#include "audio/analysis/MTuner.h"

#include "core/text/MString.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// The position is the value of pitchDetectionMode and the words themselves go into presets, so a
// renamed entry makes presets saved earlier load as mode 0.
const char* const kModeNames[3] = {"Robust", "Spectrum", "Loudest frequency"};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool Finite(const MVariant* v)
{
    return v && std::isfinite(v->ToDouble());
}
} // namespace

const char* const* TunerPitchDetectionModeNames()
{
    return kModeNames;
}

MTunerSettings::MTunerSettings()
{
    std::copy(kDefaultNotes, kDefaultNotes + kSlots, notes);
}

bool MTunerSettings::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                const MString& name)
{
    if (!MPresetClient::SavePreset(preset, index, parent, quiet, name))
        return false;
    MStoreContext context{MStoreContext::Save, &preset};
    Store(context);
    return true;
}

bool MTunerSettings::LoadPreset(MXMLItem& tree, MParameterView*)
{
    MStoreContext context{0, &tree};
    Store(context);
    return true;
}

// The helpers real and integer leave a default value out when saving and fill it in when loading,
// so changing a fallback also changes what presets without that key mean.
void MTunerSettings::Store(const MStoreContext& context)
{
    MXMLItem* item = context.Item;
    if (!item)
        return;
    const bool save = context.IsSaving();
    auto real = [&](const char* key, double& value, double fallback)
    {
        if (save)
        {
            if (std::fabs(value - fallback) >= 1e-10)
                item->SetAttributeDouble(Key(key), value);
            return;
        }
        const MVariant* v = item->FindValue(Key(key));
        value = Finite(v) ? v->ToDouble() : fallback;
    };
    // Only one of the two states is written, the opposite of missing, so an absent key stands for
    // the other.
    auto flag = [&](const char* key, bool& value, bool writtenWhen, bool missing)
    {
        if (save)
        {
            if (value == writtenWhen)
                item->SetAttributeInt(Key(key), value ? 1 : 0);
            return;
        }
        const MVariant* v = item->FindValue(Key(key));
        value = v ? v->ToInt() != 0 : missing;
    };
    auto integer = [&](const char* key, int32_t& value, int32_t fallback)
    {
        if (save)
        {
            if (value != fallback)
                item->SetAttributeInt(Key(key), value);
            return;
        }
        const MVariant* v = item->FindValue(Key(key));
        value = v ? v->ToInt() : fallback;
    };
    real("BaseFrequency", baseFrequency, 440.0);
    // A preset without this key loads as false, although a new MTunerSettings starts with true.
    flag("HighAccuracy", highAccuracy, true, false);
    real("MinFrequency", minFrequency, 20.0);
    real("MaxFrequency", maxFrequency, 1000.0);
    real("Stabilization", stabilization, 0.1);
    if (save)
        item->SetAttributeText(Key("PitchDetectionMode"),
                               MString::FromCString(kModeNames[std::clamp(pitchDetectionMode, 0, 2)]));
    else
    {
        const MString text = item->GetAttributeText(Key("PitchDetectionMode"), MString());
        // An empty or unknown name leaves mode 0.
        pitchDetectionMode = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (!text.IsEmpty() && CompareNoCase(MTextRef(text), MTextRef(MString::FromCString(kModeNames[i]))) == 0)
                pitchDetectionMode = i;
    }
    for (int32_t slot = 0; slot < kSlots; ++slot)
    {
        MString key("Note");
        key.Append(MString::FromInteger(slot, 10, 0, u' '));
        if (save)
        {
            if (notes[slot] != kDefaultNotes[slot])
                item->SetAttributeInt(MXMLKey(key), notes[slot]);
        }
        else
        {
            const MVariant* v = item->FindValue(MXMLKey(key));
            notes[slot] = v ? std::clamp(v->ToInt(), -1, 127) : kDefaultNotes[slot];
        }
    }
    real("LevelThreshold", levelThreshold, 0.0316227766016838);
    real("MinAverageLevel", minAverageLevel, 0.01);
    integer("HarmonicCount", harmonicCount, 4);
    real("MaxHarmonicDeviation", maxHarmonicDeviation, 0.05);
    flag("TunerEnabled", tunerEnabled, false, true);
    flag("PolyTunerEnabled", polyTunerEnabled, false, true);
    if (!save)
    {
        // A reference at or below 0 Hz has no notes, and the partial tables hold 12 entries.
        if (!(baseFrequency > 0.0))
            baseFrequency = 440.0;
        harmonicCount = std::clamp(harmonicCount, 1, kMaxHarmonicCount);
        if (!(minFrequency > 0.0))
            minFrequency = 20.0;
        // Depends on minFrequency, so it runs after that is settled: a range of 600 to 500 becomes
        // 600 to 1200, and 20 to 10 becomes 20 to 1000.
        if (!(maxFrequency > minFrequency))
            maxFrequency = std::max(minFrequency * 2.0, 1000.0);
        stabilization = std::clamp(stabilization, 0.0, 10.0);
    }
}

MTuner::MTuner()
{
    frame.threshold = 0.001;
    frame.confirmTime = 0.1;
    overlap = 0.8;
    frame.smoothing = 0.75;
    frame.harmonics = 8;
}

int32_t MTuner::BlockSizeFor(double sampleRate, bool highAccuracy)
{
    const double base = highAccuracy ? 4096.0 : 16384.0;
    const int64_t n = int64_t(std::rint(std::min(sampleRate, 6.144e6) / 48000.0 * base));
    if (n < 3)
        return int32_t(std::max<int64_t>(n, 1));
    // Finds the first power of two not below n, then takes it or the one before, whichever is
    // nearer; a tie goes to the smaller. At 44.1 kHz with high accuracy n is 3763, which is 333
    // from 4096 and 1715 from 2048, so 4096 wins.
    int64_t p = 1;
    while (p < n)
        p *= 2;
    return int32_t(std::llabs(p - n) < std::llabs(p / 2 - n) ? p : p / 2);
}

void MTuner::SetSampleRate(double rate)
{
    MLockGuard guard(lock);
    if (!(rate >= 1.0) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    const int32_t size = BlockSizeFor(rate, settings->highAccuracy);
    if (size != blockSize)
    {
        blockSize = size;
        SetBlockSize();
    }
    frame.SetUp(overlap, rate, blockSize);
    frame.GetFrameRate();
    frame.GetSmoothing();
    Reset();
}

// Without withRate a changed highAccuracy has no effect yet, because the block size is worked out
// in SetSampleRate.
void MTuner::ApplySettings(bool withRate)
{
    {
        MLockGuard guard(lock);
        frame.lowFrequency = settings->minFrequency;
        frame.highFrequency = settings->maxFrequency;
        frame.UpdateBinRange();
        if (std::fabs(frame.confirmTime - settings->stabilization) >= 1e-10)
        {
            frame.confirmTime = settings->stabilization;
            frame.GetFrameRate();
        }
        frame.method = std::clamp(settings->pitchDetectionMode, 0, 2);
    }
    // The block above has released the lock by now; SetSampleRate takes it itself.
    if (withRate)
        SetSampleRate(frame.sampleRate);
}

MString MTuner::NoteName(double b, double& deviation)
{
    const double c = std::nearbyint(b);
    deviation = b - c;
    const int64_t note = int64_t(c);
    MString name = MString::FromCString(kNoteNames[((note % 12) + 12) % 12]);
    // For 1269 the division gives 105, hence octave 4, and the remainder 9 picks A; 1260 is C4.
    const int64_t octave = note / 12 - 101;
    name.Append(MString::FromInteger(octave, 10, 0, u' '));
    return name;
}

bool MTuner::GetPitch(double& frequency, double& deviation, MString& noteName)
{
    {
        MLockGuard guard(lock);
        frequency = frame.frequencyResult;
    }
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return false;
    const double reference = settings->baseFrequency > 0.0 ? settings->baseFrequency : 440.0;
    // The factor is 12 / ln 2, so b counts semitones with the reference at 1269. Against 440 Hz,
    // 445 Hz gives about 1269.196, which NoteName turns into A4 and a deviation of 0.196.
    const double b = std::log(frequency / reference) * 17.31234049066756 + 1269.0;
    if (!std::isfinite(b) || b < 0.0 || b > 1e6)
        return false;
    noteName = NoteName(b, deviation);
    return true;
}
