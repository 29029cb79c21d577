#pragma once

// What the host adapters share: the one factory that makes the product plug-in, texts cut
// for fixed host buffers, host parameter reads under the parameter-list lock, and the key and
// size rules of the editors. Host values go to MAudioPluginBase::ReceiveHostValue and the state
// chunk to MAudioPluginInterface::GetChunk/SetChunk.
//
// THREADS. The parameter reads hold the table shared: they answer from any thread at any time,
// never wait for the audio thread, a value being set or another read, and never hold anything
// a block needs; only a rebuild of the table (a set-up, a load) makes them wait for its end.

#include "core/errors/MException.h"
#include "core/text/MString.h"
#include "plugin/MAudioPluginCore.h"
#include "plugin/MAudioPluginInterface.h"

#include <cstdint>

class MAudioPlugin;
class MAudioPluginBase;

// The descriptor every creation road builds: the product's shared module made on first use
// and both texts, each byte widened to one character. It holds a reference on the module,
// taken where the module is found, for as long as it lives: the release of the last instance
// on another thread cannot delete the module while the new plug-in is built. The road keeps
// it until the attached interface holds its own reference (and until a plug-in that failed is
// deleted).
class MHeldInstanceDescriptor
{
public:
    MHeldInstanceDescriptor(const char* name, const char* text);
    ~MHeldInstanceDescriptor();
    MHeldInstanceDescriptor(const MHeldInstanceDescriptor&) = delete;
    MHeldInstanceDescriptor& operator=(const MHeldInstanceDescriptor&) = delete;

    MInstanceDescriptor descriptor;
};

// The product plug-in for a new instance; the library that holds the adapters defines it
// (the product, or the probe effect until the product lands). Throws MException on failure.
MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor);

// What host listings show of the product: vendor, web address and contact e-mail. The library
// that defines MCreateProductPlugin defines it too (the product reads its definition once);
// the reference stays valid for the process's life.
struct MProductInfo
{
    MString vendor, url, email;
};
const MProductInfo& MGetProductInfo();

// Writes text as UTF-8 with a terminating zero into a host buffer of capacity bytes, cut
// before the first character that would not fit whole. Nothing is written for capacity < 1.
void MCopyTextToHost(const MString& text, char* buffer, int32_t capacity);
// The same into a UTF-16 buffer of capacity units (a surrogate pair is never split).
void MCopyTextToHost(const MString& text, char16_t* buffer, int32_t capacity);
// A zero-terminated UTF-16 text of at most capacity units, as an MString.
MString MTextFromHost(const char16_t* text, int32_t capacity);

// A name shortened for a host field of n characters: unchanged when it fits; else its words
// (split at whitespace) capitalised and joined, then every word cut to the longest common
// length that fits, and at last the initials (cut to n).
MString MAbbreviate(const MString& text, int32_t n);

// Puts a block's outgoing events in time order before the host gets them, equal offsets
// keeping the order they were made in (a note-off before the note-on that follows it at the
// same sample). The plug-in's senders (MIDI thru, the arpeggiator, modules) each keep their own
// order but not one another's. An insertion sort: the list is a few runs already in order, so
// it costs the count plus the events moved past, and it sorts in place on the audio thread,
// which must not allocate.
template <class Event, class Offset> void MSortByOffset(Event* events, int32_t count, Offset offset)
{
    for (int32_t i = 1; i < count; ++i)
    {
        if (!(offset(events[i]) < offset(events[i - 1])))
            continue;
        Event moving = events[i];
        int32_t j = i;
        for (; j > 0 && offset(moving) < offset(events[j - 1]); --j)
            events[j] = events[j - 1];
        events[j] = moving;
    }
}

// The timer step's report of MIDI events an adapter's lists dropped since the last report
// (nothing for 0): a line to the trace sink naming the format.
void MReportDroppedEvents(const char* format, int64_t count);

// The MIDI option flags of a plug-in.
bool MTakesMIDI(const MAudioPluginBase& plugin);
bool MGivesMIDI(const MAudioPluginBase& plugin);

// Host parameter reads of what a row shows (a value set that waits for the next block
// included), and its texts formatted from that value. false: no such row.
bool MReadHostNormalized(MAudioPluginBase& plugin, int32_t row, double& value);
enum class MRowText
{
    Name,
    Value,
    Label,
};
bool MReadHostRowText(MAudioPluginBase& plugin, int32_t row, MRowText which, MString& text);
// The number of distinct values of a row (0 continuous) and its default; false: no such row.
bool MReadHostRowShape(MAudioPluginBase& plugin, int32_t row, int32_t& steps, double& defaultValue);
// The text of a row for a normalized value; false: no such row.
bool MFormatHostNormalized(MAudioPluginBase& plugin, int32_t row, double value, MString& text);
int32_t MReadHostRowCount(MAudioPluginBase& plugin);

// Editor keys: a host virtual key (VST2 and VST3 share the numbering) as the framework's key
// code, 0 when the editor does not take it.
int32_t MTranslateVirtualKey(int32_t virtualKey);
// What one host key event becomes for the editor root: an optional character event, then an
// optional key event.
struct MEditorKeyEvents
{
    bool hasCharacter = false;
    char16_t character = 0;
    bool hasKey = false;
    int32_t keyCode = 0;
};
MEditorKeyEvents MTranslateHostKey(int32_t character, int32_t virtualKey, bool shift, bool down);
// Hands a host key to the plug-in's shown editor as the translation says: the character
// event, then the key event. True when the editor used any of them.
bool MProcessHostKey(MAudioPlugin& plugin, int32_t character, int32_t virtualKey, bool shift, bool down);

// The editor size for a host: scaled, rounded, and 0 for a side of 4 pixels or less.
void MEditorSizeForHost(int32_t width, int32_t height, double scale, int32_t& outWidth, int32_t& outHeight);

// The edge of every host entry: an MException ends the call quietly, anything else is traced
// as "SYSTEM EXCEPTION! <where>"; the entry then gives its failure value.
template <class R, class F> R MGuarded(const char* where, R failure, F&& body)
{
    try
    {
        return body();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(where);
    }
    return failure;
}

// One turn of the instance on the host's thread (VST2 effIdle and effEditIdle, the VST3 run
// loop's timers): the calls kept for the host and the adapter's timer step (timed), then the
// editor's idle (editor), each only while the host has not let the instance go meanwhile; a
// turn that finds the road cut (the release came first) does nothing. The instance may be gone
// when this returns (MAudioPluginInterface::Turn): the caller touches nothing of it after.
template <class TimerStep>
void MRunTurn(MAudioPluginInterface::Gate& gate, bool timed, bool editor, const char* where,
              TimerStep&& timerStep)
{
    const MAudioPluginInterface::Turn turn(gate);
    MAudioPluginInterface* instance = turn.Instance();
    if (!instance)
        return;
    if (timed && turn.Goes())
        instance->RunQueuedCalls();
    if (timed && turn.Goes())
        timerStep(*instance);
    if (MAudioPlugin* plugin = editor && turn.Goes() ? instance->GetPlugin() : nullptr)
        MGuarded<int>(where, 0, [&] {
            plugin->IdleEditor();
            return 0;
        });
}
