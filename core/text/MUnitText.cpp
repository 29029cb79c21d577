#include "core/text/MUnitText.h"

#include "core/text/MFormatter.h"

#include <cmath>

namespace
{
const char* const g_noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

MString WithUnit(MString number, MTextRef unit)
{
    number.Append(unit);
    return number;
}

// The nearest note of a frequency: note number b (counted from note -1200) and the fraction
// a - b in semitones; false when there is no note to show.
bool NearestNote(double hertz, int32_t& b, double& semitones)
{
    const double a = std::log(hertz * 0.0022727272727272726) * 17.31234049066756 + 1269.0;
    b = MRoundToInt32(a);
    if (b < 0)
        return false;
    semitones = a - b;
    return true;
}

MString NoteText(int32_t b)
{
    return MString::Literal(g_noteNames[b % 12]);
}

MString OctaveText(int32_t b)
{
    return MString::FromInteger(b / 12 - 101, 10, 0, u' ');
}
} // namespace

MString FormatDecibel(double gain)
{
    if (!(gain >= 1e-10))
        return "silence";
    const double d = std::log(gain) * 8.685889638065037;
    return WithUnit(MString::FromDouble(d, std::fabs(d) < 10.0 ? 2 : 1), " dB");
}

MString FormatDecibelOrMinusInfinity(double gain)
{
    if (!(gain >= 1e-10))
        return "-inf";
    const double d = std::log(gain) * 8.685889638065037;
    return MString::FromDouble(d, std::fabs(d) < 10.0 ? 2 : 1);
}

MString FormatFrequency(double hertz)
{
    const double m = std::fabs(hertz);
    if (!(m >= 9.9999e-6))
        return "0 Hz";
    if (m < 0.9999999999)
        return WithUnit(MString::FromDouble(hertz, 4), " Hz");
    if (m < 9.9999999999)
        return WithUnit(MString::FromDouble(hertz, 3), " Hz");
    if (m < 99.9999999999)
        return WithUnit(MString::FromDouble(hertz, 2), " Hz");
    if (m < 999.9999999999)
        return WithUnit(MString::FromDouble(hertz, 1), " Hz");
    if (m < 9999.9999999999)
        return WithUnit(MString::FromDouble(hertz, 0), " Hz");
    return WithUnit(MString::FromDouble(hertz * 0.001, 1), " kHz");
}

double ParseFrequency(MTextRef text)
{
    const MString copy = MString::FromText(text);
    double value = copy.ToDouble();
    if (copy.FindNoCase("kHz", 0) >= 0)
        value *= 1000.0;
    return value;
}

MString FormatNoteName(int32_t note)
{
    // Floor division keeps negative notes (no caller passes them) inside the name table.
    const int32_t semitone = ((note % 12) + 12) % 12;
    const int32_t octave = (note - semitone) / 12 - 1;
    MString text = MString::Literal(g_noteNames[semitone]);
    text.Append(MString::FromInteger(octave, 10, 0, u' '));
    return text;
}

MString FormatNoteOfFrequency(double hertz)
{
    int32_t b;
    double semitones;
    if (!NearestNote(hertz, b, semitones))
        return MString();
    MString text = NoteText(b);
    text.Append(OctaveText(b));
    return text;
}

MString FormatCents(double hertz)
{
    int32_t b;
    double semitones;
    if (!NearestNote(hertz, b, semitones))
        return MString();
    MFormatter f("{0+} cents");
    f.Arg(MRoundToInt32(semitones * 100.0));
    return f.result;
}

MString FormatNoteWithCents(double hertz)
{
    int32_t b;
    double semitones;
    if (!NearestNote(hertz, b, semitones))
        return MString();
    MFormatter f("{0}{1} ({2+} cents)");
    f.Arg(NoteText(b)).Arg(OctaveText(b)).Arg(MRoundToInt32(semitones * 100.0));
    return f.result;
}

MString FormatPan(double position)
{
    if (!(std::fabs(position) >= 1e-10))
        return "center";
    if (position > 0)
        return WithUnit(MString::FromDouble(position * 100.0, 0), "% right");
    return WithUnit(MString::FromDouble(position * -100.0, 0), "% left");
}

MString FormatPhase(double fraction)
{
    static const char16_t degree[] = u"\u00B0";
    if (std::fabs(fraction) >= 1e-10)
    {
        MFormatter f("{0}{1} ({2.1}%)");
        f.Arg(MRoundToInt32(360.0 * fraction)).Arg(MTextRef(degree, 1)).Arg(fraction * 100.0);
        return f.result;
    }
    MFormatter f("0{0} (0%)");
    f.Arg(MTextRef(degree, 1));
    return f.result;
}

MString FormatPercent(double fraction)
{
    MFormatter f(std::fabs(fraction) >= 0.01 ? MTextRef("{0.1}%") : MTextRef("{0.2}%"));
    f.Arg(fraction * 100.0);
    return f.result;
}

MString FormatSignedPercent(double fraction)
{
    MFormatter f(std::fabs(fraction) >= 0.01 ? MTextRef("{0+.1}%") : MTextRef("{0+.2}%"));
    f.Arg(fraction * 100.0);
    return f.result;
}

MString FormatMilliseconds(double seconds)
{
    const double m = seconds * 1000.0;
    const double x = std::fabs(seconds);
    if (!(x >= 1e-10))
        return "0 ms";
    if (x < 1e-4)
        return WithUnit(MString::FromDouble(m, 3), " ms");
    if (x < 1e-3)
        return WithUnit(MString::FromDouble(m, 2), " ms");
    if (x < 1e-2)
        return WithUnit(MString::FromDouble(m, 1), " ms");
    return WithUnit(MString::FromDouble(m, 0), " ms");
}

MString FormatTimeLabel(int32_t milliseconds, bool fine)
{
    if (milliseconds == 0)
        return "0 s";
    // Negative times (no caller passes them) are written as their magnitude after a minus.
    const int64_t t = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
    MString text = milliseconds < 0 ? MString("-") : MString();
    const int64_t r = t % 1000;
    if (fine && r != 0)
    {
        text.Append(MString::FromInteger(t, 10, 0, u' '));
        text.Append("ms");
        return text;
    }
    text.Append(MString::FromInteger(t / 1000, 10, 0, u' '));
    if (r == 0)
    {
        text.Append(" s");
        return text;
    }
    char fraction[5] = {',', char('0' + r / 100), char('0' + r / 10 % 10), char('0' + r % 10), 0};
    int32_t length = 4;
    while (fraction[length - 1] == '0')
        --length;
    fraction[length] = 0;
    text.Append(MTextRef::Narrow(fraction, length));
    return text;
}
