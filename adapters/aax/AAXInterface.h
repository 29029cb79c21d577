#pragma once

// Our own declarations of the AAX host interfaces the adapter calls, written from what the
// adapter needs: the registration descriptors, the host controller, transport and MIDI nodes,
// the state chunk record, and a small behavioural effect-parameters base (parameter objects,
// touch and release, set requests to the host, the base's own chunk). Hosts and tests provide
// the interfaces; the base is ours.

#include <cstdint>
#include <map>
#include <string>

namespace aax
{
using Result = int32_t;
constexpr Result kSuccess = 0;
constexpr Result kNullObject = -20004;
constexpr Result kInvalidChunkIndex = -20006;
constexpr Result kIncorrectChunkSize = -20008;
constexpr int32_t kUnexpected = int32_t(0x8000FFFF); // the ACF unexpected-error result

constexpr uint32_t FourCC(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

constexpr uint32_t kNoStem = 0xFF9C0000;

// Algorithm context fields, one pointer wide each.
enum ContextField : int32_t
{
    kFieldInputs = 0,
    kFieldSideChain = 1,
    kFieldOutputs = 2,
    kFieldBufferLength = 3,
    kFieldBypassPort = 4,
    kFieldMidiIn = 5,
    kFieldMidiOut = 6,
    kFieldPrivateData = 7,
    kFieldCount = 8,
};

struct MidiPacket
{
    uint32_t timestamp = 0;
    uint32_t length = 0;
    uint8_t data[4] = {};
    int32_t isImmediate = 0;
};
static_assert(sizeof(MidiPacket) == 16);

struct MidiStream
{
    uint32_t bufferSize = 0;
    MidiPacket* buffer = nullptr;
};

class IMidiNode
{
public:
    virtual MidiStream* GetNodeBuffer() = 0;
    virtual Result PostMIDIPacket(const MidiPacket* packet) = 0;

protected:
    ~IMidiNode() = default;
};

// The context one render call reads: field i is fields[i] (null when not declared).
struct AlgorithmContext
{
    void* fields[kFieldCount] = {};
};

// The state chunk as the host hands it: the adapter uses only the size and the data.
struct PlugInChunk
{
    int32_t fSize = 0;
    uint8_t* fData = nullptr;
};

class IController
{
public:
    virtual Result GetSampleRate(float* rate) = 0;
    virtual Result GetInputStemFormat(uint32_t* format) = 0;
    virtual Result GetOutputStemFormat(uint32_t* format) = 0;
    virtual Result SetSignalLatency(int32_t samples) = 0;
    // Edit gestures and set requests of parameter objects.
    virtual Result TouchParameter(const char* id) = 0;
    virtual Result ReleaseParameter(const char* id) = 0;
    virtual Result SetParameterRequest(const char* id, double value) = 0;

protected:
    ~IController() = default;
};

class ITransport
{
public:
    virtual Result GetCurrentNativeSampleLocation(int64_t* location) = 0;
    virtual Result GetCurrentTempo(double* tempo) = 0;
    virtual Result GetCurrentTickPosition(int64_t* ticks) = 0;
    virtual Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) = 0;
    virtual Result GetCurrentLoopPosition(bool* looping, int64_t* start, int64_t* end) = 0;
    virtual Result IsTransportPlaying(bool* playing) = 0;

protected:
    ~ITransport() = default;
};

// Registration descriptors.
class IPropertyMap
{
public:
    virtual void AddProperty(int32_t property, int64_t value) = 0;

protected:
    ~IPropertyMap() = default;
};

using ProcessProc = void (*)(AlgorithmContext* const* first, AlgorithmContext* const* last);
using CreateProc = void* (*)();

class IComponentDescriptor
{
public:
    virtual void AddAudioIn(int32_t field) = 0;
    virtual void AddSideChainIn(int32_t field) = 0;
    virtual void AddAudioOut(int32_t field) = 0;
    virtual void AddAuxOutputStem(int32_t field, uint32_t stem, const char* name) = 0;
    virtual void AddAudioBufferLength(int32_t field) = 0;
    virtual void AddDataInPort(int32_t field, int32_t packetSize, int32_t portType) = 0;
    virtual void AddPrivateData(int32_t field, int32_t size, int32_t options) = 0;
    virtual void AddMIDINode(int32_t field, int32_t type, const char* name, uint32_t mask) = 0;
    virtual IPropertyMap* NewPropertyMap() = 0;
    virtual void AddProcessProc_Native(ProcessProc proc, IPropertyMap* properties) = 0;

protected:
    ~IComponentDescriptor() = default;
};

class IEffectDescriptor
{
public:
    virtual void AddName(const char* name) = 0;
    virtual void AddProcPtr(CreateProc proc, int32_t procId) = 0;
    virtual IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual void AddComponent(IComponentDescriptor* component) = 0;

protected:
    ~IEffectDescriptor() = default;
};

class ICollection
{
public:
    virtual IEffectDescriptor* NewDescriptor() = 0;
    virtual void AddEffect(const char* id, IEffectDescriptor* effect) = 0;
    virtual void SetManufacturerName(const char* name) = 0;
    virtual void AddPackageName(const char* name) = 0;
    virtual void SetPackageVersion(uint32_t version) = 0;

protected:
    ~ICollection() = default;
};

// The effect-parameters base: the parameter manager (objects by identifier) and the way to
// the host controller. Touch, release and set requests go to the controller; the host
// confirms a request with UpdateParameterNormalizedValue.
// The host's view container of an effect GUI: a native window of the host's platform.
class IViewContainer
{
public:
    enum Type : int32_t
    {
        kTypeNull = 0,
        kTypeHWND = 3,     // a Windows window handle
        kTypeX11 = 100,    // an X11 window id (ours: the Linux hosts' embedding)
    };
    virtual int32_t GetType() = 0;
    virtual void* GetPtr() = 0;
    // Asks the host to resize the container to the view's new size.
    virtual Result SetViewSize(float vertical, float horizontal) = 0;

protected:
    ~IViewContainer() = default;
};

struct Point
{
    float vertical = 0, horizontal = 0;
};

class EffectParameters;

// The effect GUI base: bound to the instance's effect-parameters object, given a view
// container by the host. The hooks are called as the host's GUI road calls them: Initialize
// runs CreateViewContents; SetViewContainer with a container runs CreateViewContainer, with
// none DeleteViewContainer; Uninitialize first sets the container to none.
class EffectGUI
{
public:
    virtual ~EffectGUI() = default;
    Result Initialize(EffectParameters* parameters)
    {
        m_parameters = parameters;
        CreateViewContents();
        return kSuccess;
    }
    Result Uninitialize()
    {
        SetViewContainer(nullptr);
        m_parameters = nullptr;
        return kSuccess;
    }
    Result SetViewContainer(IViewContainer* container)
    {
        if (container)
        {
            m_container = container;
            CreateViewContainer();
        }
        else if (m_container)
        {
            DeleteViewContainer();
            m_container = nullptr;
        }
        return kSuccess;
    }
    virtual Result GetViewSize(Point* size) const = 0;
    EffectParameters* GetEffectParameters() const { return m_parameters; }
    IViewContainer* GetViewContainer() const { return m_container; }

protected:
    virtual void CreateViewContents() = 0;
    virtual void CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;

private:
    EffectParameters* m_parameters = nullptr;
    IViewContainer* m_container = nullptr;
};

class EffectParameters
{
public:
    struct Parameter
    {
        std::string name;
        double value = 0, defaultValue = 0;
        int32_t steps = 0; // 0: continuous
        bool discrete = false;
        bool automatable = true;
        bool packetDirty = false;
    };

    virtual ~EffectParameters() = default;

    void Initialize(IController* controller, ITransport* transport)
    {
        m_controller = controller;
        m_transport = transport;
        EffectInit();
    }
    virtual Result EffectInit() { return kSuccess; }

    virtual Result NotificationReceived(uint32_t type, const void* data, uint32_t size)
    {
        (void)type, (void)data, (void)size;
        return kSuccess;
    }
    virtual Result GetParameterNormalizedValue(const char* id, double* value) const
    {
        const Parameter* p = FindParameter(id);
        if (!p || !value)
            return kNullObject;
        *value = p->value;
        return kSuccess;
    }
    virtual Result SetParameterNormalizedValue(const char* id, double value)
    {
        return m_controller && FindParameter(id) ? m_controller->SetParameterRequest(id, value) : kNullObject;
    }
    virtual Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source)
    {
        (void)source;
        Parameter* p = FindParameter(id);
        if (!p)
            return kNullObject;
        p->value = value;
        p->packetDirty = true;
        return kSuccess;
    }
    Result TouchParameter(const char* id)
    {
        return m_controller ? m_controller->TouchParameter(id) : kNullObject;
    }
    Result ReleaseParameter(const char* id)
    {
        return m_controller ? m_controller->ReleaseParameter(id) : kNullObject;
    }

    // The base keeps one chunk of its own ("elck"); it holds nothing we need, so it is empty.
    virtual Result GetNumberOfChunks(int32_t* count) const
    {
        *count = 1;
        return kSuccess;
    }
    virtual Result GetChunkIDFromIndex(int32_t index, uint32_t* id) const
    {
        *id = index == 0 ? FourCC("elck") : 0;
        return index == 0 ? kSuccess : kInvalidChunkIndex;
    }
    virtual Result GetChunkSize(uint32_t id, uint32_t* size)
    {
        *size = 0;
        return id == FourCC("elck") ? kSuccess : kInvalidChunkIndex;
    }
    virtual Result GetChunk(uint32_t id, PlugInChunk* chunk)
    {
        if (id != FourCC("elck"))
            return kInvalidChunkIndex;
        chunk->fSize = 0;
        return kSuccess;
    }
    virtual Result SetChunk(uint32_t id, const PlugInChunk* chunk)
    {
        (void)chunk;
        return id == FourCC("elck") ? kSuccess : kInvalidChunkIndex;
    }
    virtual Result ResetFieldData(int32_t field, void* data, uint32_t size) const
    {
        (void)field, (void)data, (void)size;
        return kSuccess;
    }

    Parameter* FindParameter(const std::string& id)
    {
        auto it = m_parameters.find(id);
        return it == m_parameters.end() ? nullptr : &it->second;
    }
    const Parameter* FindParameter(const std::string& id) const
    {
        auto it = m_parameters.find(id);
        return it == m_parameters.end() ? nullptr : &it->second;
    }
    size_t ParameterCount() const { return m_parameters.size(); }
    // The identifier registered for the bypass packet (field 4), empty when none.
    const std::string& PacketParameter() const { return m_packetParameter; }

protected:
    void AddParameter(const std::string& id, Parameter p) { m_parameters[id] = std::move(p); }
    void RegisterPacket(const std::string& id, int32_t field)
    {
        (void)field;
        m_packetParameter = id;
    }
    IController* Controller() const { return m_controller; }
    ITransport* Transport() const { return m_transport; }

private:
    IController* m_controller = nullptr;
    ITransport* m_transport = nullptr;
    std::map<std::string, Parameter> m_parameters;
    std::string m_packetParameter;
};
} // namespace aax

namespace aax
{
// The registration routines the library's exports forward to. A host hands registration its
// collection; the class factory and component registration are not offered by this layer.
constexpr int32_t kNotImplemented = int32_t(0x80004001);
constexpr uint64_t kLayerVersion = 0x0002000800000000ull;
} // namespace aax
