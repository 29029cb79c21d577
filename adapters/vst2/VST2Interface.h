/*
 * Fixes the memory layout and numbers that a host and the adapter share, so that each side can
 * read records the other wrote. Control runs both ways through one signature shape: the host calls
 * the function pointers in AEffect, and the plug-in calls its HostCallback, each with an opcode
 * that tells what index, value, ptr and opt mean. Larger data travels by address, as event lists,
 * time information, pin and parameter records or speaker arrangements. Field order, field width
 * and enumerator values are therefore part of the contract, and a change to one breaks the
 * exchange even where the code still compiles.
 */
#pragma once

// Our declarations of the VST2 binary interface as a Linux x86-64 host and plug-in exchange
// it: the effect record, the two callback directions, the opcodes we answer or send and the
// records they carry. Written from the published binary layout (natural alignment, the
// platform's C calling convention, pointer-sized "intptr" arguments); nothing else of the
// interface is declared. The static_asserts pin the sizes hosts rely on.

#include <cstddef>
#include <cstdint>

namespace vst2
{
// Declared ahead because the aliases below take an AEffect pointer while the record itself has
// members of those alias types.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

constexpr int32_t FourCC(char a, char b, char c, char d)
{
    // Each char goes through uint8_t first, since a negative char would sign-extend and overwrite
    // the higher bytes. The shifts are done unsigned so that a first byte of 0x80 or more doesn't
    // overflow a signed int. The first character lands in the top byte: 'V', 's', 't', 'P' gives
    // 0x56737450.
    return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
                   uint32_t(uint8_t(d)));
}
constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

struct AEffect
{
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating form, unused by current hosts
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Comes back through a static_cast from void* to MAudioPluginVSTAdapter*, so the pointer
    // stored here must have had exactly that type. One stored as a base class pointer needn't hold
    // the same address.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};
// The offset counts the padding: four bytes after magic and four after flags align the
// pointer-sized fields behind them. With 136 bytes up to the end of processDoubleReplacing, the 56
// spare bytes make 192.
static_assert(sizeof(AEffect) == 192 && offsetof(AEffect, processReplacing) == 120);

enum EffectFlags : int32_t
{
    effFlagsHasEditor = 1,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Host to plug-in (the dispatcher).
enum EffectOpcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiKeyName = 66,
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
};

// Plug-in to host (the host callback).
enum HostOpcode : int32_t
{
    // These numbers overlap those of EffectOpcode: 1 is effClose in one direction and
    // audioMasterVersion in the other. Both enums convert silently to int32_t, so the compiler
    // doesn't catch a mix-up.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    // index: the pin, value: 0 for an input. Answers 0 when the pin is connected, so that a
    // host that does not know the question says connected.
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    // The answer is the address of a VstTimeInfo carried in the intptr_t result, and zero means
    // the host has none to give.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Documented text buffer sizes, terminator included.
constexpr int32_t kVstMaxParamStrLen = 8;
// The text calls pass a bare char pointer without a size, so the writer must keep to these limits
// itself. Here that leaves 23 characters and the terminator.
constexpr int32_t kVstMaxProgNameLen = 24;
constexpr int32_t kVstMaxEffectNameLen = 32;
constexpr int32_t kVstMaxVendorStrLen = 64;
constexpr int32_t kVstMaxProductStrLen = 64;
constexpr int32_t kVstMaxNameLen = 64;
constexpr int32_t kVstMaxLabelLen = 64;
constexpr int32_t kVstMaxShortLabelLen = 8;
constexpr int32_t kVstMaxCategLabelLen = 24;

constexpr int32_t kVstProcessLevelRealtime = 2;
constexpr int32_t kVstProcessLevelOffline = 4;

enum TimeInfoFlags : int32_t
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 2,
    kVstTransportCycleActive = 4,
    kVstTransportRecording = 8,
    kVstAutomationWriting = 64,
    kVstAutomationReading = 128,
    kVstNanosValid = 256,
    kVstPpqPosValid = 512,
    kVstTempoValid = 1024,
    kVstBarsValid = 2048,
    kVstCyclePosValid = 4096,
    kVstTimeSigValid = 8192,
};

// The musical and clock fields count only when their bit is set in flags, for example tempo with
// kVstTempoValid or both cycle positions with kVstCyclePosValid. Test the bit before using the
// value.
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88);

constexpr int32_t kVstMidiType = 1;
constexpr int32_t kVstSysExType = 6;

// The general view of an event. Read type through it first, and cast to VstMidiEvent only when
// type is kVstMidiType.
struct VstEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

// Begins with the same four fields as VstEvent, which lets either view read the type and the frame
// offset within the block.
struct VstMidiEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    uint8_t midiData[4];
    int8_t detune;
    uint8_t noteOffVelocity;
    uint8_t reserved1;
    uint8_t reserved2;
};
static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32);

// A variable-length record: numEvents pointers follow in place of the two declared.
struct VstEvents
{
    // A list of n events takes 16 + 8n bytes: three events need 40, while sizeof gives 32. Storage
    // for more than two must be sized by hand.
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};
static_assert(offsetof(VstEvents, events) == 16);

enum PinFlags : int32_t
{
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

enum SpeakerArrangementType : int32_t
{
    // The two negative values need the signed underlying type, so an arrangement type mustn't be
    // kept or compared as unsigned.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArr80Music = 25,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);

enum ParameterFlags : int32_t
{
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 2,
    kVstParameterUsesFloatStep = 4,
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

// The flags tell which groups of fields hold meaning, such as the float steps with
// kVstParameterUsesFloatStep or minInteger and maxInteger with kVstParameterUsesIntegerMinMax.
struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
static_assert(sizeof(VstParameterProperties) == 152);

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    int32_t type;
    char future[28];
};
static_assert(sizeof(VstSpeakerProperties) == 112);

// Variable length: numChannels speaker records follow in place of the eight declared.
struct VstSpeakerArrangement
{
    // The record may be shorter or longer than sizeof, which is 904 bytes for eight speakers. Two
    // channels need only 8 + 2 * 112 = 232 bytes, so copying the whole struct could read past the
    // end of what was passed.
    int32_t type;
    int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

// The host receives this through a pointer to a pointer, so the rectangle must outlive the call
// that hands it out. Width is right minus left and height is bottom minus top, with each edge
// limited to 32767.
struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct VstKeyCode
{
    int32_t character;
    uint8_t virt;
    uint8_t modifier;
};

// The caller names the program and key it asks about in the first two fields, and the answer is
// written into keyName of the same record.
struct MidiKeyName
{
    int32_t thisProgramIndex;
    int32_t thisKeyNumber;
    char keyName[kVstMaxNameLen];
    int32_t reserved;
    int32_t flags;
};
} // namespace vst2
