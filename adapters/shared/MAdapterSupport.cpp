/*
 * Works between the plug-in's parameter table and editor on one side and the plain buffers,
 * numbers and key codes of a host on the other. The parameter reads pass through one path: take
 * the table lock shared, check the row, then read the value waiting for the next block if there is
 * one, else the parameter's own. Text for hosts is cut only at whole characters and ends in zero.
 * Host keys are first translated into at most one character event and one key event, which are
 * then handed to the editor in that order.
 */
#include "adapters/shared/MAdapterSupport.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "plugin/MAudioPlugin.h"
#include "storage/module/MModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// One code point of text from position i (a lone surrogate stands for itself).
char32_t CodePointAt(const MString& text, int32_t& i)
{
    // Advances i past what it read, one unit or two, and callers rely on that to step through the
    // text. The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char16_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.Length())
    {
        const char16_t d = text[i];
        if (d >= 0xDC00 && d < 0xE000)
        {
            ++i;
            return char32_t(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        }
    }
    return c;
}

// Writes one to four bytes without a terminator and returns how many, so out needs room for four.
// For example 0xE9 becomes C3 A9.
int32_t EncodeUTF8(char32_t c, char* out)
{
    if (c < 0x80)
    {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// The caller must hold pluginLock, since a rebuild could change the table between the range check
// and the access. Null means the row is out of range or has no parameter.
MParameter* RowParameter(MAudioPluginBase& plugin, int32_t row)
{
    if (row < 0 || row >= plugin.GetHostParameterCount() || row >= plugin.GetRowCount())
        return nullptr;
    return plugin.GetRow(row).param;
}

// Runs read on row's parameter with the table held shared: readers never wait for one another,
// for a value on its way or for a block, only while the table itself is rebuilt (a set-up or a
// load); false only when the row has no parameter.
template <typename Read> bool WithRowParameter(MAudioPluginBase& plugin, int32_t row, Read read)
{
    // The guard outlives the call to read, so the parameter may be used inside read but its
    // pointer must not be kept afterwards.
    const MLockGuard guard(plugin.pluginLock, true, MLockGuard::Shared);
    MParameter* p = RowParameter(plugin, row);
    if (!p)
        return false;
    read(*p);
    return true;
}

// What a row shows: a value the host or the editor set that waits for the next block, else the
// parameter's own. The value itself is read relaxed, beside any writer.
double ShownValue(const MAudioPluginBase& plugin, int32_t row, const MParameter& p)
{
    double value = 0;
    return plugin.GetPendingHostValue(row, value) ? value : p.GetNormalized();
}

} // namespace

MHeldInstanceDescriptor::MHeldInstanceDescriptor(const char* name, const char* text)
{
    // A null name or text becomes an empty string. The name has to be set first, because the
    // module is looked up by it.
    descriptor.name = MString::FromCString(name ? name : "");
    descriptor.text = MString::FromCString(text ? text : "");
    descriptor.module = MModule::AcquireReference(descriptor.name);
}

MHeldInstanceDescriptor::~MHeldInstanceDescriptor()
{
    if (descriptor.module)
        MModuleDecRef(descriptor.module);
}

void MCopyTextToHost(const MString& text, char* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return;
    int32_t used = 0;
    for (int32_t i = 0; i < text.Length();)
    {
        char bytes[4];
        const int32_t n = EncodeUTF8(CodePointAt(text, i), bytes);
        // One byte is kept back for the terminator. The loop stops at the first character that
        // does not fit instead of trying shorter ones after it, so the result is always a
        // beginning of the text.
        if (used + n > capacity - 1)
            break;
        for (int32_t k = 0; k < n; ++k)
            buffer[used++] = bytes[k];
    }
    buffer[used] = 0;
}

void MCopyTextToHost(const MString& text, char16_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return;
    int32_t used = 0;
    for (int32_t i = 0; i < text.Length();)
    {
        const int32_t start = i;
        // Called only to move i: the units from start to i are one character, copied together or
        // not at all.
        CodePointAt(text, i);
        if (used + (i - start) > capacity - 1)
            break;
        for (int32_t k = start; k < i; ++k)
            buffer[used++] = text[k];
    }
    buffer[used] = 0;
}

MString MTextFromHost(const char16_t* text, int32_t capacity)
{
    if (!text)
        return MString();
    int32_t n = 0;
    // The capacity is tested before the unit is read, so a full buffer without a terminator is not
    // read past its end.
    while (n < capacity && text[n])
        ++n;
    return MString::FromUTF16(text, n);
}

// "Low Pass Filter" with n = 8: the joined words take 13 characters, a cut of 3 gives "LowPasFil"
// with 9, and a cut of 2 gives "LoPaFi", which fits.
MString MAbbreviate(const MString& text, int32_t n)
{
    if (text.Length() <= n)
        return text;
    std::vector<MString> words;
    for (int32_t i = 0; i < text.Length();)
    {
        while (i < text.Length() && text[i] <= 32)
            ++i;
        const int32_t start = i;
        while (i < text.Length() && text[i] > 32)
            ++i;
        if (i > start)
        {
            MString word = text.Mid(start, i - start);
            const char16_t first = word[0];
            if (first >= 'a' && first <= 'z')
                word.MakeWritable()[0] = char16_t(first - 32);
            words.push_back(word);
        }
    }
    const auto joined = [&words](int32_t cut) {
        MString out;
        for (const MString& w : words)
            out.Append(w.Mid(0, std::min(cut, w.Length())));
        return out;
    };
    for (int32_t cut = text.Length(); cut >= 1; --cut)
    {
        MString out = joined(cut);
        if (out.Length() <= n)
            return out;
    }
    // Reached when there are more words than n, so that even one letter from each is too long.
    return joined(1).Mid(0, n);
}

bool MTakesMIDI(const MAudioPluginBase& plugin)
{
    return (plugin.hostOptions & MAudioPluginBase::HostTakesMIDI) != 0;
}

bool MGivesMIDI(const MAudioPluginBase& plugin)
{
    return (plugin.hostOptions & MAudioPluginBase::HostGivesMIDI) != 0;
}

bool MReadHostNormalized(MAudioPluginBase& plugin, int32_t row, double& value)
{
    return WithRowParameter(plugin, row, [&](MParameter& p) { value = ShownValue(plugin, row, p); });
}

bool MReadHostRowText(MAudioPluginBase& plugin, int32_t row, MRowText which, MString& text)
{
    if (which == MRowText::Name)
    {
        // The name does not go through WithRowParameter, so a row that has no parameter can still
        // give its name.
        const MLockGuard guard(plugin.pluginLock, true, MLockGuard::Shared);
        if (row < 0 || row >= plugin.GetHostParameterCount() || row >= plugin.GetRowCount())
            return false;
        text = plugin.GetParameterRowName(row, true);
        return true;
    }
    // The text of the value that reads back; the value texts carry their unit, and no
    // parameter kind has a separate label yet.
    return WithRowParameter(plugin, row, [&](MParameter& p) {
        // The same choice as in ShownValue, so the text agrees with the number MReadHostNormalized
        // returns. A label gives an empty text and still counts as success.
        double pending = 0;
        if (which != MRowText::Value)
            text = MString();
        else
            text = plugin.GetPendingHostValue(row, pending) ? p.NormalizedToText(pending) : p.GetValueText();
    });
}

bool MReadHostRowShape(MAudioPluginBase& plugin, int32_t row, int32_t& steps, double& defaultValue)
{
    return WithRowParameter(plugin, row, [&](MParameter& p) {
        steps = p.GetStepCount();
        defaultValue = p.GetDefaultNormalized();
    });
}

bool MFormatHostNormalized(MAudioPluginBase& plugin, int32_t row, double value, MString& text)
{
    return WithRowParameter(plugin, row, [&](MParameter& p) { text = p.NormalizedToText(value); });
}

int32_t MReadHostRowCount(MAudioPluginBase& plugin)
{
    // The lock is released on return, so the table may be rebuilt before a row is read; callers
    // still have to check the result of each read.
    const MLockGuard guard(plugin.pluginLock, true, MLockGuard::Shared);
    return plugin.GetHostParameterCount();
}

void MReportDroppedEvents(const char* format, int64_t count)
{
    if (count <= 0)
        return;
    MString text = MString::FromCString(format);
    text.Append(": ");
    text.Append(MString::FromInteger(count, 10, 0, u'0'));
    text.Append(" MIDI events dropped (an event list was full, or busy on the audio thread).");
    MTrace(text);
}

int32_t MTranslateVirtualKey(int32_t virtualKey)
{
    // Host key codes 1..23 as the framework's (the Windows virtual-key codes of those keys).
    static constexpr int8_t kCodes[24] = {0,  8,  9,  0,  13, 0, 27, 32, 34, 35, 36, 37,
                                          38, 39, 40, 33, 34, 0, 42, 13, 0,  45, 46, 47};
    return virtualKey >= 0 && virtualKey < 24 ? kCodes[virtualKey] : 0;
}

MEditorKeyEvents MTranslateHostKey(int32_t character, int32_t virtualKey, bool shift, bool down)
{
    // The shift flag, not the case of the incoming character, decides the outcome: 'A' without
    // shift gives the character 'a', and 'a' with shift gives 'A'. Both give the key code 65.
    MEditorKeyEvents out;
    int32_t c = character;
    if (c == 0)
    {
        const int32_t code = MTranslateVirtualKey(virtualKey);
        if (code == 0)
            return out;
        // Space is the one translated key that types something, so it goes on as a character; the
        // others end here as a plain key event.
        if (code != 32)
        {
            out.hasKey = true;
            out.keyCode = code;
            return out;
        }
        c = 32;
    }
    else if (c == 8 || c == 13)
    {
        out.hasKey = true;
        out.keyCode = c;
        return out;
    }
    if (shift)
    {
        if (c >= 'a' && c <= 'z')
            c -= 32;
        else if (c >= '0' && c <= '9')
            c = ")!@#$%^&*("[c - '0'];
    }
    else if (c >= 'A' && c <= 'Z')
        c += 32;
    // Only a press types a character; a release can yield a key event at most.
    if (down)
    {
        out.hasCharacter = true;
        out.character = char16_t(c);
    }
    // Key codes of letters are the capitals, whatever character was typed.
    if (c >= 'a' && c <= 'z')
        c -= 32;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    {
        out.hasKey = true;
        out.keyCode = c;
    }
    return out;
}

void MEditorSizeForHost(int32_t width, int32_t height, double scale, int32_t& outWidth, int32_t& outHeight)
{
    const int32_t w = int32_t(std::lround(width * scale));
    const int32_t h = int32_t(std::lround(height * scale));
    // The limit applies after scaling and to each side by itself: 6 at a scale of 0.5 becomes 3
    // and so 0, while 3 at 1.5 rounds from 4.5 to 5 and stays.
    outWidth = w <= 4 ? 0 : w;
    outHeight = h <= 4 ? 0 : h;
}

bool MProcessHostKey(MAudioPlugin& plugin, int32_t character, int32_t virtualKey, bool shift, bool down)
{
    const MEditorKeyEvents events = MTranslateHostKey(character, virtualKey, shift, down);
    bool used = false;
    if (events.hasCharacter && down)
        used = plugin.HandleEditorKey(15, 0, events.character) || used;
    // The call stands before "|| used" so that the key event is delivered even when the character
    // event was already taken.
    if (events.hasKey)
        used = plugin.HandleEditorKey(down ? 13 : 14, events.keyCode, 0) || used;
    return used;
}
