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

#include "modular/MAudioPluginModuleHost.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class MXMLItem;

// The bank selector: values count from 0, texts from 1.
class MBankParameter : public MInt32Parameter
{
public:
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    // An optional "-" and decimal digits (reading stops at the first other character), minus 1.
    double TextToNormalized(const MString& text) const override;
};

struct MLoadReport
{
    MString message;
    MString title;
};

class MAudioPluginModular : public MAudioPluginModuleHost
{
public:
    static constexpr int32_t kMaxBanks = 64;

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
        // The snapshot acceptance test: channel 0 to 15, note 0 to 127.
        bool AcceptsMIDIEvent(int32_t channel, int32_t note) const;

        void UpdateBanks(bool trim);
        void OnBankChanged(MEventPayload* payload);
        void LoadCurrentBank();

        // The trigger filter (MIDI thread).
        bool FilterNote(MMIDINoteEvent& event) override;
        bool FilterController(int32_t number, double value) override;
        bool FilterSustain(bool on) override;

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
        int32_t feedbackChannel = -1;
        double feedbackGain = 1.0;
        uint64_t maskInSteal = 0, maskOut = 0;
        bool active = false, mute = false, dwb = false, enableMIDIInput = false;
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
    int32_t GetLatency() const override { return chainLatency; }
    // Before the latency is reported: false at once when the state lock is busy (the caller
    // must not block while the audio side waits), else the processing order is rebuilt.
    bool CanUpdateLatency() override;

    // A new processor of the type at column x, row y; an occupied cell's processor goes first.
    // Interactive: the parameter table is rebuilt and the graph built once the cell is set.
    // Throws for a position outside the grid; a failure leaves the cell empty.
    Processor& CreateProcessor(int32_t x, int32_t y, const MModuleType& type, bool interactive);
    // Removes every processor, grid cell and processing-order entry.
    void ClearChain();
    // Rebuilds the processing order now, under the root's locks.
    void UpdateProcessingGraph();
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

    // Applies multiparameter index (from 0) to its targets again; the multiparameters plug in
    // here. False when there is no such multiparameter or it controls multiparameters.
    virtual bool ReapplyMultiParameter(int32_t index)
    {
        (void)index;
        return false;
    }

    // The name the plug-in shows (GetPluginName of the product).
    MString displayName;
    std::vector<uint8_t> laneOutputFlags;
    int32_t chainLatency = 0;
    MLoadReport loadReport;
    // Velocity and system time of the last note-on of each note number (MIDI thread).
    std::array<double, 128> noteOnVelocity{};
    std::array<int64_t, 128> noteOnTime{};

protected:
    // The processing order: the grid row by row, each row column by column, with every
    // processor's routing brought up to date. Runs with the root's locks held.
    virtual void BuildProcessingGraph();

    // Sizes the lane flags and the grid to the lane and row counts (new cells empty).
    void ResizeGrid();

    int32_t laneCount = 6;
    int32_t rowCount = 16;

private:
    void StoreLaneEnabled(uint8_t& flag, MStoreContext& context);
    void SaveChain(MXMLItem& node);
    void LoadChain(MXMLItem& node, MXMLItem& chainNode);
    void LoadProcessors(MXMLItem& plugins);
    void ImportSingleModule(MXMLItem& chainNode);
    void RepairProcessorIds();

    std::vector<std::vector<Processor*>> grid; // [column][row]
    std::vector<Processor*> processingOrder;
    std::atomic<int32_t> graphVersion{0};
};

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
