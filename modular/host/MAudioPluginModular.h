#pragma once

// The modular level of the host: hosted processors in a grid of lanes (columns) and rows,
// the lane output flags, the chain settings that store and rebuild the whole chain, the
// editing of the grid and the load report.
//
// LOCKS. An edit of the chain (CreateProcessor, a graph build) takes the root plug-in's
// processing lock, then its state lock, then its plug-in lock, waiting: the same order as
// every other path of the plug-in core. The audio thread only tries the processing and state
// locks and takes its busy road when either is held, so it never waits behind an editor and
// never sees a half-built chain.
//
// Stored chains come from outside: grid positions, lane indexes, counts, MIDI channels and
// send channels are checked or clamped on load, so no stored value reaches an array or a
// shift out of its range.

#include "core/memory/MPageRoom.h"
#include "modular/host/MAudioPluginModuleHost.h"
#include "modular/host/MBankParameter.h"
#include "modular/host/MSnapshotModule.h"
#include "plugin/frame/MCompensationDelay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class MXMLItem;

struct MLoadReport
{
    MString message;
    MString title;
};

class MAudioPluginModular : public MAudioPluginModuleHost
{
public:
    static constexpr int32_t kMaxBanks = 64;
    static constexpr int32_t kSendChannelCount = 16;
    static_assert(kSendChannelCount <= MSetupRecord::kCaptureSources, "each send is a capture source");

    class ProcessingNode;
    struct NodeStep;

    // What one block hands to every node (audio thread).
    struct BlockContext
    {
        float** inputs;
        float** outputs;
        int32_t frames;
        int32_t channels; // active channels per bus
        int32_t stride;   // pointer slots per bus
        // False when the host's input and output buffers alias: writers then keep their lane
        // buffer and the host copies it out after every node has read its input.
        bool directOutput;
        bool meters; // the host feeds the processors' meters
        const MTransportInfo* transport;
        float* scratch;      // the second channel of a mono block written directly
        MHostedBlock hosted; // what every module of the block is handed
    };

    // The last node's output meter reading, while nothing else wrote since: the next node's
    // input meter on the same buffers takes it instead of measuring them again (audio thread).
    struct MeteredBlock
    {
        float* const* buffers = nullptr; // the output of the node before, when it measured it
        float peak = -1.0f;
        const MAudioPluginWithFX::Processor* measuredBy = nullptr; // whose output meter took it
        // The peak for a node whose input channels are (readsLast) the output channels of the
        // node before.
        float PeakFor(bool readsLast) const { return buffers && readsLast ? peak : -1.0f; }
        const MAudioPluginWithFX::Processor* MeasuredByFor(bool readsLast) const
        {
            return buffers && readsLast ? measuredBy : nullptr;
        }
    };

    // One lane buffer half after the nodes, added into an output bus (destination lane modulo
    // the output bus count).
    struct OutputMixRecord
    {
        int32_t sourceLane, sourceHalf, destinationLane;
    };

    // The latency compensation of one row: every lane delayed by the row's largest latency
    // minus the latency of its writer. The delay lines are sized by the build.
    class LaneDelays
    {
    public:
        std::vector<int32_t> delay;            // per lane
        std::vector<int32_t> inputSource;      // per lane: input bus copied into the lane first, or -1
        std::vector<float*> buffers;           // lane x active channels: the lane's current half
        std::vector<MCompensationDelay> lines; // lane x active channels
        int32_t channels = 0;

        void Run(const BlockContext& context);
    };

    // A shared send channel: processor output times the processor's send gain, sized at set-up.
    // The buffers lie in the host's send room, where only the sends a block writes take memory.
    struct SendChannel
    {
        int32_t count = 0, channels = 0;
        std::vector<float*> buffers;
    };

    class Processor : public MAudioPluginWithFX::Processor, public MMIDIEventFilter
    {
    public:
        enum VelocitySource : int32_t
        {
            NoteOnVelocity = 0,
            ConstantVelocity = 1,
            LengthVelocity = 2,
        };

        Processor(MAudioPluginModular& host, const MModuleType& type, const MString& id);
        ~Processor() override;

        void RegisterParameters(MAudioPluginBase& table, const MString& prefix) override;
        bool IsEnabled() const override { return enabled.GetState() != 0; }
        void OnRenamed() override;

        // Stores or loads the processor's settings in its "Plugin" element.
        void Store(MStoreContext& context);
        // Masks and lane indexes for the next processing, from the processor's column lane.
        void UpdateRouting(int32_t columnLane);
        // The lane input i reads: its index; by default (-1) the column's lane, and for the
        // later inputs of a two-input type the lane of the input before (previous). Any other
        // negative index, or one past the lanes, reads the column's lane.
        int32_t InputLane(int32_t i, int32_t columnLane, int32_t previous) const;
        // The snapshot acceptance test: channel 0 to 15, note 0 to 127.
        bool AcceptsMIDIEvent(int32_t channel, int32_t note) const;
        // Runs the module for one graph node and block (audio thread): the node's buffers, the
        // meters, "Mute", the send and the row's lane delays. A module that throws loses only
        // its own output for the block. metered: the reading the node before left, replaced by
        // this node's.
        void Process(const NodeStep& step, const BlockContext& context, MeteredBlock& metered);
        // Process out of the walk's line, for a node with a rare step in a block without meters.
        void ProcessRare(const NodeStep& step, const BlockContext& context);
        // Nothing but the module runs for this node: no "Mute", send, bypass test or delays.
        bool RunsPlain(const NodeStep& step) const;

        void UpdateBanks(bool trim);
        void OnBankChanged(MEventPayload* payload);
        void LoadCurrentBank();

        // The trigger filter (MIDI thread).
        bool FilterNote(MMIDIEvent& event);
        bool FilterController(int32_t number, double value);
        bool FilterSustain(bool on);
        bool AcceptNote(MMIDIEvent& event) override { return FilterNote(event); }
        bool AcceptController(int32_t, double, int8_t, int8_t controller, double value) override
        {
            return FilterController(controller, value);
        }
        bool AcceptSustain(int32_t, double, int8_t, bool down, double) override
        {
            return FilterSustain(down);
        }

        MAudioPluginModular* modularHost;
        const MModuleType* type;
        int32_t latency = 0;
        bool sustainEdge = false, controllerEdge = false;
        int32_t inputCount = 0, processingInputCount = 0;
        std::vector<int32_t> inputIndex;
        std::vector<uint8_t> inputSteal;
        uint64_t maskIn = 0;
        int32_t outputCount = 0, processingOutputCount = 0;
        std::vector<int32_t> outputIndex;
        // What the chain's walk asks of every node (RunsPlain), in one line.
        int32_t feedbackChannel = -1;
        bool active = false, mute = false, dwb = false, enableMIDIInput = false;
        double feedbackGain = 1.0;
        uint64_t maskInSteal = 0, maskOut = 0;
        int32_t midiChannel = 0, noteMin = 0, noteMax = 127;
        bool tNoteOn = true, tNoteOff = false, tSustainOn = false, tSustainOff = false, tCCOn = false,
             tCCOff = false, tVOOverride = false;
        int32_t tVOBy = NoteOnVelocity, tCC = 66;
        double tProbability = 1.0, tVOIncPerSec = -0.1;
        MString notes;
        int32_t bankCount = 1, currentBank = 0;
        MBankParameter bank;
        std::vector<MXMLItem*> bankItems; // owned, from the item pool
        MString bankUpdateMP;
        int32_t bankUpdateLevel = 0;

    private:
        // Process's rare steps, out of the usual node's way: the hand-on of a processor left
        // out, the send and the delays.
        static void HandOn(const NodeStep& step, const BlockContext& context);
        void SendAndDelay(const NodeStep& step, const BlockContext& context, MeteredBlock& metered);
        void OnEnabledChanged(MEventPayload* payload);
        void SendTrigger(bool on, double velocity);
        bool EdgeTrigger(bool state, bool& edge, bool onFlag, bool offFlag);
        void StoreModule(MStoreContext& context);
        void ClampLoadedRouting();
    };

    explicit MAudioPluginModular(const MInstanceDescriptor& descriptor);
    ~MAudioPluginModular() override;

    void Destroy() override;
    int32_t Store(MStoreContext& context) override;
    void CreateParameters() override;
    void Setup_Locked() override;
    // The chain in graph order for one block (audio thread: no allocation, no lock wait).
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetLatency() const override { return chainLatency; }
    // Only the plug-in's own update: the chain's modules are not updated through the host.
    void ProcessUpdate() override;
    // Before the latency is reported: false at once when any lock of the graph build is busy
    // (the caller never waits), else the processing order is rebuilt.
    bool CanUpdateLatency() override;
    // Also a module whose latency is not the one the graph was built with.
    bool LatencyMoved_Locked() const override;

    // A new processor of the type at column x, row y; an occupied cell's processor goes first.
    // Interactive: the parameter table is rebuilt and the graph built once the cell is set.
    // Throws for a position outside the grid; a failure leaves the cell empty.
    Processor& CreateProcessor(int32_t x, int32_t y, const MModuleType& type, bool interactive);
    // Removes every processor, grid cell and processing-order entry.
    void ClearChain();
    // Rebuilds the routing graph now, under the root's locks; the setup event when the chain
    // latency changed.
    void UpdateProcessingGraph(bool setup = true);
    // The graph rebuilt with its locks held (the caller's); whether the chain's latency moved.
    bool BuildGraphAndCompare(bool setup);
    // Raises the set-up-done event when the chain's latency moved.
    void ReportChainLatency(bool moved);
    void AddLoadMessage(const MString& message, const MString& title);
    // The host parameter table built again for the current processors.
    void RefreshParameterTable();

    int32_t GetLaneCount() const { return laneCount; }
    int32_t GetRowCount() const { return rowCount; }
    Processor* GetCell(int32_t x, int32_t y) const;
    // Processors in processing order (the graph's nodes).
    int32_t GetProcessorCount() const { return int32_t(processingOrder.size()); }
    Processor& GetProcessor(int32_t i) const { return *processingOrder[size_t(i)]; }
    bool AcceptsMIDIEvent(int32_t i, int32_t channel, int32_t note) const;
    int32_t GetGraphVersion() const { return graphVersion.load(); }
    int32_t GetNodeCount() const { return int32_t(nodes.size()); }
    const ProcessingNode& GetNode(int32_t i) const { return *nodes[size_t(i)]; }
    const std::vector<OutputMixRecord>& GetOutputMix() const { return outputMix; }
    bool GetInputPassThrough(int32_t lane) const { return inputPassThrough[size_t(lane)] != 0; }
    const SendChannel& GetSendChannel(int32_t i) const { return sendChannels[size_t(i)]; }
    // Lane, channel and half buffer (null before the lane buffers are sized).
    float* LaneBuffer(int32_t lane, int32_t channel, int32_t half);

    // Per-state processing. A snapshot: a 72-byte head (record type, host, graph version, node
    // count), a table of 32-bit offsets (from the table's start), one per node, then one record
    // per node in graph order; a record's byte 32 is its active flag. A snapshot written before
    // the last graph build is stale and every operation ignores it.
    static constexpr int32_t kSnapshotHead = 72, kSnapshotRecordMin = 40, kSnapshotActive = 32;
    // Bytes of a snapshot, written when storage of capacity bytes is given. Storage too small
    // for it (the graph grew since the size was asked for) gets only a stale head; a module
    // whose state lock is busy makes the snapshot stale and ends the writing.
    int32_t WriteSnapshot(void* storage, int32_t capacity);
    // Each processor in graph order: its processing lock tried (a busy one ends the start with
    // false, later processors untouched), its state lock waited for, and the record activated
    // when the processor accepts the event and the module starts it.
    bool StartSnapshot(const MMIDIMessage& event, void* snapshot);
    void SnapshotEvent1(const MMIDIMessage& event, void* snapshot);
    void SnapshotEvent2(const MMIDIMessage& event, void* snapshot);
    void SnapshotEvent3(const MMIDIMessage& event, void* snapshot);
    void SnapshotEvent4(const MMIDIMessage& event, void* snapshot);
    // Once per block before the snapshots are processed: pending parameter changes, the
    // block sizes for frames, then every module's ApplySnapshot (no locks).
    void ApplySnapshot(int32_t frames);
    // One block of a snapshot (audio thread: no allocation, no lock wait): 3 (not processed)
    // for a stale snapshot, when a module answers 3, or when ownLanes is asked for and the
    // snapshot has none (PrepareSnapshotLanes); else 0. The argument goes to every active
    // record's PrepareSnapshotBlock. With ownLanes the nodes work in the snapshot's lane
    // buffers, so snapshots can be processed side by side; else in the host's.
    int32_t ProcessSnapshot(void* argument, void* snapshot, float** inputs, float** outputs, int32_t frames,
                            bool ownLanes);
    void SnapshotNotify(void* argument);
    // Lane buffers of the snapshot's own, sized like the host's (set-up side: allocates).
    // False for a stale snapshot. The snapshot's memory must then not be copied or freed
    // before ReleaseSnapshot, which gives them back (also for a stale snapshot).
    bool PrepareSnapshotLanes(void* snapshot);
    void ReleaseSnapshot(void* snapshot);
    bool IsSnapshotStale(const void* snapshot) const;

    // Slots of lanes x max(channels, stride), each two halves of at least length samples for
    // the first channels of a lane; the other slots give their buffers back. Set-up only.
    void SetupLaneBuffers(int32_t lanes, int32_t channels, int32_t stride, int32_t length);
    // Rebuilds the whole routing graph under this host's processing and state locks. With
    // setup, the modules of the nodes and then the host are set up. A request made while a
    // build runs is kept and built once the running build is done.
    virtual void BuildProcessingGraph(bool setup);

    // Applies multiparameter index (from 0) to its targets again; the multiparameters plug in
    // here. False when there is no such multiparameter or it controls multiparameters.
    virtual bool ReapplyMultiParameter(int32_t index)
    {
        (void)index;
        return false;
    }

    // The name the plug-in shows (GetPluginName of the product).
    MString displayName;
    MString GetPluginName() const override { return displayName.IsEmpty() ? pluginName : displayName; }
    std::vector<uint8_t> laneOutputFlags;
    int32_t chainLatency = 0;
    MLoadReport loadReport;
    // Velocity and system time of the last note-on of each note number (MIDI thread).
    std::array<double, 128> noteOnVelocity{};
    std::array<int64_t, 128> noteOnTime{};

protected:
    // Sizes the lane flags and the grid to the lane and row counts (new cells empty).
    void ResizeGrid();

    int32_t laneCount = 6;
    int32_t rowCount = 16;

private:
    void StoreLaneEnabled(uint8_t& flag, MStoreContext& context);
    void SaveChain(MXMLItem& node);
    void LoadChain(MXMLItem& node, MXMLItem& chainNode);
    void LoadProcessors(MXMLItem& plugins);
    // One "Plugin" element: a missing module or a place outside the grid is reported and
    // skipped; anything else that fails throws.
    void LoadProcessor(MXMLItem& element);
    void ImportSingleModule(MXMLItem& chainNode);
    void RepairProcessorIds();

    // Lane buffers: slot lane x stride + channel, halves 0 and 1 (null for a channel past the
    // active ones). The halves lie in one room of zero pages, slot after slot, so a lane the
    // graph never routes costs no memory.
    struct LaneSlot
    {
        float* half[2] = {};
    };
    struct LaneSlots
    {
        std::vector<LaneSlot> slots;
        MPageRoom room;
        size_t capacity = 0; // samples a half has room for
        size_t length = 0;   // samples a half has held at most (kept when the room grows)
    };
    // A snapshot's own lane buffers, laid out like the host's.
    struct SnapshotLanes
    {
        LaneSlots slots;
        int32_t stride = 0;
    };
    struct SnapshotBlock;

    void BuildGraph_Locked(bool setup);
    // The lane halves and sends the graph reads or writes made resident, off the audio thread:
    // a block takes no page fault on them, and lanes the graph never routes stay room only.
    void TouchRoutedBuffers();
    void ForwardSnapshotEvent(void (MSnapshotModule::*operation)(const MMIDIMessage&, void*),
                              const MMIDIMessage& event, void* snapshot);
    void ClearGraph();
    // Calls piece(inputs, outputs, frames) for consecutive pieces of at most the lane buffer
    // length until it answers false; false then.
    template <class Piece> bool InPieces(float** inputs, float** outputs, int32_t frames, Piece&& piece);
    // outputBuses: the plug-in's output bus count, read once per block.
    void ProcessChunk(float** inputs, float** outputs, int32_t frames, int32_t outputBuses);
    // The nodes of a block with meters, each handing its output reading to the next.
    void WalkMetered(const BlockContext& context);
    int32_t ProcessSnapshotChunk(const SnapshotBlock& block);
    int32_t ProcessSnapshotNode(int32_t i, const SnapshotBlock& block);
    // True when a host buffer is both an input and an output (in-place processing).
    bool OutputsAlias(float* const* inputs, float* const* outputs, int32_t outputBuses) const;
    // The steps' tables hold the host's buffers of this block already (those of the block before).
    bool HostBuffersPlaced(float* const* inputs, float* const* outputs, int32_t outputBuses) const;
    // The host's buffers into the steps' tables; true when the host's buffers alias.
    bool PlaceHostBuffers(float** inputs, float** outputs, int32_t outputBuses);
    // After the nodes: in place, the direct writers' lane buffers copied out; output buses no
    // node or pass-through wrote cleared; the output mix list added. lanes: the snapshot's
    // own lane buffers, or null for the host's.
    void FinishOutputs(float* const* inputs, float** outputs, int32_t frames, int32_t outputBuses,
                       bool aliased, SnapshotLanes* lanes);
    // The lane buffer a node's input or output slot reads or writes (in the snapshot's lanes
    // when given, else the one the build prepared).
    float* NodeLane(const ProcessingNode& node, bool output, int32_t slot, SnapshotLanes* lanes);
    static void CopyBus(float* const* from, float* const* to, int32_t channels, int32_t frames);
    static void ClearBus(float* const* buffers, int32_t channels, int32_t frames);
    static bool SizeLaneSlots(LaneSlots& slots, int32_t lanes, int32_t channels, int32_t stride,
                              int32_t length);
    static float* SlotBuffer(const LaneSlots& slots, int32_t stride, int32_t lane, int32_t channel,
                             int32_t half);
    void Send(int32_t channel, float gain, float* const* outputs, const BlockContext& context);

    std::vector<std::vector<Processor*>> grid; // [column][row]
    std::vector<Processor*> processingOrder;
    std::atomic<int32_t> graphVersion{0};

    // The routing graph (built outside the audio path, walked by it through steps).
    std::vector<std::unique_ptr<ProcessingNode>> nodes;
    std::vector<NodeStep> steps;
    std::vector<float*> stepTables; // every step's pointer tables, side by side
    // A table slot that names one of the host's channels (the ends of a chain), as
    // ProcessingNode::HostSlot says, at its place in stepTables.
    struct HostPlacement
    {
        float** target;
        int32_t index;
        float* lane;
    };
    std::vector<HostPlacement> hostInputSlots, hostOutputSlots;
    // The host's channel pointers the tables hold (inputs, then outputs) and what the alias
    // test said of them: a block with the same pointers places nothing. placedInputs: the input
    // slots, -1 without inputs, kNothingPlaced after a build or set-up.
    static constexpr int32_t kPlacedSlots = 2 * kMaxChannelSlots, kNothingPlaced = INT32_MIN;
    std::array<float*, kPlacedSlots> placedBuffers{};
    int32_t placedInputs = kNothingPlaced, placedOutputs = 0;
    bool placedAliased = false;
    // Output buses up to this count are all written directly, with no mix list: when the
    // outputs do not alias, nothing is left for after the nodes (-1: there is something).
    int32_t finishIdleBuses = -1;
    std::vector<OutputMixRecord> outputMix;
    std::vector<uint8_t> inputPassThrough;
    bool latencyFlag = false;
    int32_t graphChannels = 0, graphStride = 0;
    std::atomic<int32_t> buildFlag{0};
    // Requests that arrived while a build ran: bit 0 a build, bit 1 with set-up.
    std::atomic<int32_t> pendingBuild{0};
    std::atomic<std::thread::id> buildThread{};

    LaneSlots laneBuffers;
    int32_t laneLength = 0, laneStride = 0, laneChannels = 0;
    // Per output bus: a direct writer fills it before the output mix list.
    std::vector<uint8_t> outputCovered;
    int32_t laneBufferGeneration = 0; // raised whenever a lane buffer moved
    // The second channel of a mono block into a module that needs two.
    std::vector<float> scratch;
    // What a node reads for a host input channel the block does not bring (a side-chain the
    // host left out, or no inputs at all): zeros, never written.
    std::vector<float> silence;
    std::vector<SendChannel> sendChannels;
    MPageRoom sendRoom;        // every send channel's buffers, channel after channel
    uint32_t sendsWritten = 0; // a bit per send channel a block wrote (audio thread)
    // The transport as the modules were last handed it, with its stamp (audio thread).
    MPlaybackInfo stampedTransport;
    uint64_t transportStamp = 0, previousStamp = 0;
    bool stampedComplete = false;
    uint8_t chainedFlags = 0;
};

// One processor taken into the routing graph, with every buffer it reads and writes chosen.
// Index tables: -1 keeps the prepared lane buffer pointer, 0 or more names a plug-in input or
// output channel (bus x stride + channel).
class MAudioPluginModular::ProcessingNode
{
public:
    MAudioPluginModular* host = nullptr;
    Processor* processor = nullptr;
    std::vector<float*> inputBuffers, outputBuffers;
    std::vector<int32_t> inputLaneBase, inputHalf, outputLaneBase, outputHalf;
    std::vector<int32_t> inputIndex, outputIndex;
    std::unique_ptr<LaneDelays> laneDelays;
    // The pointer tables handed to the module: the build fills them with the lane buffers (a
    // mono block's second channel doubling the first), so a block only puts the host's buffers
    // into the slots listed in hostInputs and hostOutputs.
    std::vector<float*> inputTable, outputTable;
    // A table slot that names a plug-in channel. Input: the host's buffer, or lane when the
    // block brings no input. Output: the host's buffer when writing directly (index -1: the
    // second channel of a mono block, which goes to scratch), else lane.
    struct HostSlot
    {
        int32_t slot, index;
        float* lane;
    };
    std::vector<HostSlot> hostInputs, hostOutputs;
    int32_t inputCount = 0, outputCount = 0;

    // Fills the tables and host slot lists from the buffers and indexes (graph build).
    void PrepareTables(int32_t stride, bool mono);
};

// A node as the block walks it: every pointer it follows, flat in graph order, so that a block
// touches one cache line per node and no per-node containers (built with the graph).
struct alignas(64) MAudioPluginModular::NodeStep
{
    Processor* processor;
    MAudioPlugin* module;
    float** in; // copies of the node's tables, in stepTables (in: null without inputs)
    float** out;
    LaneDelays* laneDelays;
    int16_t inputs, outputs; // buses
    // The node's input channels are the output channels of the step before (set wherever the
    // host's buffers are placed, the only change to the tables between builds).
    bool readsLast = false;
};

template <class Piece>
bool MAudioPluginModular::InPieces(float** inputs, float** outputs, int32_t frames, Piece&& piece)
{
    if (frames <= laneLength)
        return piece(inputs, outputs, frames);
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    const int32_t inSlots = inputs ? std::min(inputBusCount * channelStride, kMaxChannelSlots) : 0;
    const int32_t outSlots = std::min(GetOutputBusCount() * channelStride, kMaxChannelSlots);
    for (int32_t done = 0; done < frames; done += laneLength)
    {
        if (inputs)
            OffsetChannels(inputs, in, inSlots, done);
        OffsetChannels(outputs, out, outSlots, done);
        if (!piece(inputs ? in : nullptr, out, std::min(laneLength, frames - done)))
            return false;
    }
    return true;
}

// Holds a plug-in's processing, state and plug-in locks, waiting, in that order.
class MPluginEditLock
{
public:
    explicit MPluginEditLock(MAudioPlugin& plugin);

private:
    MLockGuard m_processing;
    MLockGuard m_state;
    MLockGuard m_plugin;
};
