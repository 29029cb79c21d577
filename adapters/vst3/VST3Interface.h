/*
 * Lays down the vtables, records and constants that cross the binary boundary between host and
 * plug-in. Both sides reach an object through an interface pointer, ask queryInterface for others
 * by comparing 16-byte ids, and end each reference with release. Audio passes through ProcessData,
 * which points to buffers, parameter changes, events and transport; editing passes through the
 * controller, its view and the host's handlers. The order of virtual methods and of record fields
 * is therefore fixed: a new, moved or removed one breaks calls with already built binaries, and
 * the static_asserts catch only some size changes.
 */
#pragma once

// Our declarations of the VST3 binary interface as Linux x86-64 hosts and plug-ins exchange
// it: reference-counted interfaces whose vtables start with queryInterface, addRef and
// release, identified by 16-byte ids (written here in the non-COM byte order: each of the
// four 32-bit words most significant byte first), result codes with their Linux values,
// UTF-16 strings as char16_t, records in natural alignment. Only what the adapter and the
// test host use is declared; vtable order follows the published interfaces.

#include <cstddef>
#include <cstdint>

namespace vst3
{
using tresult = int32_t;
using TBool = uint8_t;
using TUID = char[16];
using FIDString = const char*;
using char16 = char16_t;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using UnitID = int32_t;
using ProgramListID = int32_t;
// Zero and up remain usable as list ids.
constexpr ProgramListID kNoProgramListId = -1;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;

// Success is zero, so a result must be compared with a constant and not tested as a bool.
// kResultOk and kResultTrue are equal and cannot be told apart; kResultFalse is a plain "no",
// distinct from the error codes.
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// An interface id from its four published words.
struct InterfaceId
{
    // Wrapped in a struct because a function cannot return a bare array, and MakeId has to give
    // one back at compile time.
    char bytes[16];
};
constexpr InterfaceId MakeId(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t w[4] = {a, b, c, d};
    InterfaceId id{};
    // Word i fills bytes 4i to 4i+3, highest byte first. For FUnknown the third word, 0xC0000000,
    // puts 0xC0 in byte 8, and the last word, 0x00000046, puts 0x46 in byte 15. The mask keeps one
    // byte before the narrowing to char.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            id.bytes[i * 4 + k] = char((w[i] >> (24 - 8 * k)) & 0xFF);
    return id;
}
// Needs 16 readable bytes behind a non-null pointer. Ids may contain zero bytes, as FUnknown's
// does from the start, so a string compare would stop too early.
inline bool SameId(const char* a, const InterfaceId& b)
{
    if (!a)
        return false;
    for (int i = 0; i < 16; ++i)
        if (a[i] != b.bytes[i])
            return false;
    return true;
}

// Root of the interfaces. It has no virtual destructor, because that would add vtable entries the
// other side does not expect; objects end through release, not through delete on an interface
// pointer. A class with several interface bases holds several FUnknown parts, so its
// queryInterface must choose one and cast to the exact base asked for.
class FUnknown
{
public:
    virtual tresult queryInterface(const TUID iid, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    // Each derived interface declares its own iid that hides this one, so the qualified name, such
    // as IPlugView::iid, decides which id is compared.
    static constexpr InterfaceId iid = MakeId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// Carries saved state between host and plug-in. The number of bytes moved comes back through the
// last pointer, so a short read has to be looked for there.
class IBStream : public FUnknown
{
public:
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* pos) = 0;
    static constexpr InterfaceId iid = MakeId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// Char arrays need no padding: flags lies at 64 + 256 + 128 = 448. A text that fills its array has
// no terminator, so readers must bound their reads by the field's size.
struct PFactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
    enum
    {
        kUnicode = 16,
    };
};

struct PClassInfo
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

// Begins with the fields of PClassInfo in the same order, 116 bytes in all; classFlags follows at
// offset 116 and the texts after it bring the record to 440 bytes.
struct PClassInfo2
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    // Both ids travel as pointers to 16 raw bytes, not as terminated text. On success the object
    // comes back with a reference that the caller must release.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;
    static constexpr InterfaceId iid = MakeId(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Adds its method behind the inherited ones, so a pointer to it also serves as an IPluginFactory;
// that is why the factory can answer both ids with the same pointer.
class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
    static constexpr InterfaceId iid = MakeId(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

// Shared by IComponent and IEditController. A class that implements both has two such bases but
// one override of initialize and terminate, which calls through either interface reach.
class IPluginBase : public FUnknown
{
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static constexpr InterfaceId iid = MakeId(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult getName(String128 name) = 0;
    // The array parameters are really char pointers, so their length is not checked by the
    // compiler; 16 bytes must stand behind each.
    virtual tresult createInstance(TUID cid, TUID iid, void** object) = 0;
    static constexpr InterfaceId iid = MakeId(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

// The interfaces take the int32_t aliases rather than these enums, so a host can pass values
// outside the list and an implementation has to handle them.
enum MediaTypes : int32_t
{
    kAudio = 0,
    kEvent = 1,
};
enum BusDirections : int32_t
{
    kInput = 0,
    kOutput = 1,
};
enum BusTypes : int32_t
{
    kMain = 0,
    kAux = 1,
};

// The name takes 256 bytes from offset 12, which puts busType at 268 and flags at 272 without
// padding.
struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
    enum
    {
        kDefaultActive = 1,
    };
};

struct RoutingInfo
{
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// The processor half of a plug-in: its buses, activation and saved state. Buses are addressed by
// media type, direction and an index below getBusCount for that pair.
class IComponent : public IPluginBase
{
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32_t mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    static constexpr InterfaceId iid = MakeId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// The chosen size decides which pointer of AudioBusBuffers is valid during process.
enum SymbolicSampleSizes : int32_t
{
    kSample32 = 0,
    kSample64 = 1,
};
enum ProcessModes : int32_t
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2,
};

// Three 32-bit fields end at 12; four bytes of padding move the double to 16, hence 24 bytes.
struct ProcessSetup
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24);

struct AudioBusBuffers
{
    int32_t numChannels;
    // One bit per channel, lowest bit for channel 0: 3 marks both channels of a stereo bus as
    // silent.
    uint64_t silenceFlags;
    // Both members share the same address and nothing here tells them apart; read the one that
    // symbolicSampleSize names. Each points to numChannels channel pointers.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24);

// The transport for one block. Optional fields have meaning only while their bit in state is set:
// tempo may be read when kTempoValid is, and holds no usable value otherwise.
struct ProcessContext
{
    enum StatesAndFlags : uint32_t
    {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kContTimeValid = 1 << 17,
    };
    // Bits combine: 1026 is kTempoValid (1024) plus kPlaying (2), a running transport with a known
    // tempo.
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    uint8_t chordKeyNote;
    uint8_t chordRootNote;
    int16_t chordMask;
    int32_t smpteOffsetSubframes;
    uint32_t framesPerSecond;
    uint32_t frameRateFlags;
    int32_t samplesToNextClock;
};
// The fields end at 108; the eight-byte alignment of the doubles adds four bytes at the end.
static_assert(sizeof(ProcessContext) == 112);

// One parameter's points within one block, each at a sample offset from the block's start.
// addPoint reports the new point's position through its last argument.
class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
    static constexpr InterfaceId iid = MakeId(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// One queue for each changed parameter. The index counts the changed parameters of this block, not
// the plug-in's parameters; the queue's getParameterId tells which one it is.
class IParameterChanges : public FUnknown
{
public:
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
    static constexpr InterfaceId iid = MakeId(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

struct NoteOnEvent
{
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};
// The field order differs from NoteOnEvent: velocity sits at offset 4 here and at 8 there, where
// tuning comes first. Reading a note-off through noteOn would mix the two up.
struct NoteOffEvent
{
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};
struct DataEvent
{
    uint32_t size;
    uint32_t type;
    // Points to bytes outside the event, so copying an Event does not copy them.
    const uint8_t* bytes;
};
struct PolyPressureEvent
{
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};
struct LegacyMIDICCOutEvent
{
    uint8_t controlNumber;
    int8_t channel;
    int8_t value;
    int8_t value2;
};
// Padding before the pointer makes this 24 bytes, the whole size of Event's union.
struct NoteExpressionTextEvent
{
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLen;
    const char16* text;
};

// A 24-byte header, then the payload. The type field ends at 20, and the pointers inside the union
// push its start to 24.
struct Event
{
    enum EventTypes : uint16_t
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kLegacyMIDICCOutEvent = 65535,
    };
    int32_t busIndex;
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags;
    uint16_t type;
    // The type field says which member is filled. Check it before touching one, since a wrong
    // choice can turn note data into a pointer.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionTextEvent noteExpressionText;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
static_assert(sizeof(Event) == 48 && offsetof(Event, noteOn) == 24);

class IEventList : public FUnknown
{
public:
    virtual int32_t getEventCount() = 0;
    virtual tresult getEvent(int32_t index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static constexpr InterfaceId iid = MakeId(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

// What one process call gets. Five 32-bit fields and four bytes of padding come before seven
// pointers: 24 + 56 = 80. The pointers are borrowed from the caller for the call and must not be
// kept; a host may leave optional ones null.
struct ProcessData
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);

// The audio half, a separate interface from IComponent that is reached by queryInterface.
// setupProcessing gives sample rate and largest block before activation; process then runs on the
// audio thread, where blocking or allocating risks dropouts.
class IAudioProcessor : public FUnknown
{
public:
    // Each pointer leads to as many masks as the count behind it, one for each bus.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                       SpeakerArrangement* outputs, int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;
    static constexpr InterfaceId iid = MakeId(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// The id is what other calls use for the parameter; its position in the controller's list is a
// separate number. The three texts take 768 bytes, so stepCount lies at 772 and the double at 776,
// already aligned.
struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Zero means continuous; otherwise there is one more state than steps, so an on/off switch has
    // 1.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
    enum
    {
        kCanAutomate = 1,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
};
static_assert(sizeof(ParameterInfo) == 792);

// Bits for restartComponent that can be joined: 12 reports new values and a new latency in one
// call.
enum RestartFlags : int32_t
{
    kParamValuesChanged = 4,
    kLatencyChanged = 8,
    kParamTitlesChanged = 16,
};

// Edges, not a size: width is right minus left. {100, 50, 500, 350} is 400 by 300, and a view that
// changes the size has to move right and bottom from the given origin, as checkSizeConstraint
// does.
struct ViewRect
{
    int32_t left, top, right, bottom;
};

// Declared ahead because setFrame below names the frame, while the frame's resizeView names the
// view.
class IPlugFrame;
class IPlugView : public FUnknown
{
public:
    // The type is text compared by content; on Linux it names the kind of window that attached
    // gets as its parent.
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // May be given null when the frame goes. Anything taken from the old frame, such as its run
    // loop, must be let go first.
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr InterfaceId iid = MakeId(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

class IPlugFrame : public FUnknown
{
public:
    // The host may call the view's onSize before this returns, so a view needs a guard against
    // asking again from inside, as m_resizing gives MVST3EditorView.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static constexpr InterfaceId iid = MakeId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// The host's run loop of a Linux host (the plug frame answers it): the editor's GUI timer and
// its window-system connection are served from the host's GUI thread.
using FileDescriptor = int;
using TimerInterval = uint64_t;

class IEventHandler : public FUnknown
{
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;
    static constexpr InterfaceId iid = MakeId(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown
{
public:
    virtual void onTimer() = 0;
    static constexpr InterfaceId iid = MakeId(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// Obtained from the plug frame by queryInterface, so the receiver holds a counted reference and
// must release it after taking its handlers off.
class IRunLoop : public FUnknown
{
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes no descriptor: the handler's pointer is the key. It must be the same base pointer that
    // was registered, which is why the view casts to the same interface both times.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr InterfaceId iid = MakeId(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

// Which parameter lies under a point of the view (the host's automation and menus ask it).
class IParameterFinder : public FUnknown
{
public:
    // The answer is the return value; resultTag may be read only on success, since MVST3EditorView
    // leaves it untouched otherwise.
    virtual tresult findParameter(int32_t xPos, int32_t yPos, ParamID& resultTag) = 0;
    static constexpr InterfaceId iid = MakeId(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);
};

// The host's scale of the view's content (1 unless the host says otherwise).
class IPlugViewContentScaleSupport : public FUnknown
{
public:
    virtual tresult setContentScaleFactor(float factor) = 0;
    static constexpr InterfaceId iid = MakeId(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

// The host's side of parameter edits. beginEdit and endEdit bracket the performEdit calls of one
// gesture, so that the host records them together; a missing endEdit leaves the parameter held.
class IComponentHandler : public FUnknown
{
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;
    static constexpr InterfaceId iid = MakeId(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

// The host's parameter context menu (optional for hosts: a plug-in asks the component handler).
class IContextMenuTarget : public FUnknown
{
public:
    // The tag is that of the chosen IContextMenuItem, so tags must be distinct among items that
    // share a target.
    virtual tresult executeMenuItem(int32_t tag) = 0;
    static constexpr InterfaceId iid = MakeId(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
};

// A plain record despite its prefix: no vtable and no reference count. Its flags can be combined,
// so 6 is a checked item that is also disabled.
struct IContextMenuItem
{
    String128 name;
    int32_t tag;
    int32_t flags;
    enum
    {
        kIsSeparator = 1,
        kIsDisabled = 2,
        kIsChecked = 4,
    };
};

class IContextMenu : public FUnknown
{
public:
    using Item = IContextMenuItem;
    virtual int32_t getItemCount() = 0;
    virtual tresult getItem(int32_t index, Item& item, IContextMenuTarget** target) = 0;
    // The item's target is counted by the menu, so whoever created the target may release its own
    // reference after adding.
    virtual tresult addItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult popup(int32_t x, int32_t y) = 0;
    static constexpr InterfaceId iid = MakeId(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
};

class IComponentHandler3 : public FUnknown
{
public:
    // The menu is returned directly with a reference for the caller, who has to release it after
    // popup.
    virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramId) = 0;
    static constexpr InterfaceId iid = MakeId(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
};

// The editing half: parameters, their texts and the view. setState and getState have the same
// signatures as in IComponent, so a class that implements both interfaces has a single override
// answering for both.
class IEditController : public IPluginBase
{
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    // String128 as a parameter is just a char16 pointer: the callee must stay within 128 units,
    // the terminator included, without the compiler's help.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;
    // Normalized values run from 0 to 1; this and the next method convert to and from the
    // parameter's own range and should undo each other.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The new view carries one reference that belongs to the caller; null means there is no view
    // of that name.
    virtual IPlugView* createView(FIDString name) = 0;
    static constexpr InterfaceId iid = MakeId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

// Derives from FUnknown and not from IEditController, so a controller pointer cannot be cast to
// it; it has to be queried.
class IEditController2 : public FUnknown
{
public:
    virtual tresult setKnobMode(int32_t mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
    static constexpr InterfaceId iid = MakeId(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IMidiMapping : public FUnknown
{
public:
    // Writes a parameter id for one controller on one channel; the id counts only when the call
    // succeeds.
    virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                int16_t midiControllerNumber, ParamID& id) = 0;
    static constexpr InterfaceId iid = MakeId(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Lists are enumerated by index but addressed by id afterwards: getProgramListInfo turns the one
// into the other, and the two numbers need not agree.
class IUnitInfo : public FUnknown
{
public:
    virtual int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
    virtual int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
    static constexpr InterfaceId iid = MakeId(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

class IAttributeList : public FUnknown
{
public:
    virtual tresult setInt(const char* id, int64_t value) = 0;
    virtual tresult getInt(const char* id, int64_t& value) = 0;
    virtual tresult setFloat(const char* id, double value) = 0;
    virtual tresult getFloat(const char* id, double& value) = 0;
    virtual tresult setString(const char* id, const char16* string) = 0;
    // The size is in bytes, not characters: a String128 buffer is 256.
    virtual tresult getString(const char* id, char16* string, uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(const char* id, const void* data, uint32_t sizeInBytes) = 0;
    // Hands out a pointer to the list's own data instead of filling a buffer; copy it if it is
    // needed after the call.
    virtual tresult getBinary(const char* id, const void*& data, uint32_t& sizeInBytes) = 0;
    static constexpr InterfaceId iid = MakeId(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IInfoListener : public FUnknown
{
public:
    virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
    static constexpr InterfaceId iid = MakeId(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
};

class IConnectionPoint : public FUnknown
{
public:
    static constexpr InterfaceId iid = MakeId(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

// Speaker masks.
constexpr SpeakerArrangement kSpeakerL = 1, kSpeakerR = 2, kSpeakerM = 1 << 19;
// One bit per speaker, so left and right give 3. kSpeakerM has its own bit, which keeps a mono
// mask distinct from a lone left channel.
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
int32_t ChannelCount(SpeakerArrangement arrangement);
} // namespace vst3
