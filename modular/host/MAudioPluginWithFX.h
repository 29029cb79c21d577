#pragma once

// The first level of the modular host: a plug-in that owns a list of hosted processors, each
// wrapping one module (a complete MAudioPlugin), and passes plug-in operations on to them.
//
// The processor base holds what every hosting level needs: the module, the texts it is known
// by (its id is the prefix of its parameters' full names), the "Enabled" switch, the six meter
// parameters and the module's MIDI input. The modular level derives the processor it builds.
//
// THREADS. The list changes only with the root plug-in's processing and state locks held
// exclusively (CreateProcessor, ClearChain, Destroy); the forwarding operations run in their
// caller's context and take no lock of their own. The meter updates run on the audio thread
// and allocate nothing.

#include "kernels/small/SmallVectorOps.h"
#include "modular/host/MModuleType.h"
#include "modular/midi/MMIDIProcessorBase.h"
#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

// What a module may declare beyond MAudioPlugin: the meters it feeds through its host and its
// phase-synchronisation index. A module without it has none of them.
class MHostedModuleTraits
{
public:
    virtual ~MHostedModuleTraits() = default;
    virtual bool HasGainReductionMeter() const { return false; }
    virtual bool HasLevelDetector() const { return false; }
    int32_t synchronizePhaseIndex = -1;
    // The module's place in its host's processor list, written at every set-up of the host:
    // the meters it reports land on that processor.
    int32_t processorIndex = -1;
};

class MAudioPluginWithFX : public MAudioPlugin
{
public:
    enum : uint8_t
    {
        HostParametersNotAutomatable = 1 << 0,
        HostForwardsModuleSetup = 1 << 1,
        HostFeedsMeters = 1 << 2,
    };

    class Processor : public MEventTarget, public MParameterOwner
    {
    public:
        // Builds the module through the type and attaches it to the host; the host appends the
        // finished processor to its list. A failure leaves nothing behind and propagates.
        Processor(MAudioPluginWithFX& host, const MModuleType& type, const MString& id);
        ~Processor() override;
        Processor(const Processor&) = delete;
        Processor& operator=(const Processor&) = delete;

        // Copies the host's processing set-up into the module and runs the module's set-up.
        virtual void SetupModule();
        // The meters (when the host feeds them) under the prefix, through the host's table.
        virtual void RegisterParameters(MAudioPluginBase& table, const MString& prefix);
        virtual bool IsEnabled() const { return true; }
        virtual void OnRenamed();

        // Peak of n samples over c channels into "Meters - In" / "Meters - In dB" (audio thread);
        // returns the peak, or -1 when nothing was metered. known: the peak of these very
        // buffers when the caller measured it already (a negative one is measured here).
        float UpdateInputMeters(float* const* buffers, int32_t n, int32_t c, float known = -1.0f);
        float UpdateOutputMeters(float* const* buffers, int32_t n, int32_t c);

        MAudioPlugin& GetModule() const { return *module; }
        MHostedModuleTraits* GetTraits() const { return dynamic_cast<MHostedModuleTraits*>(module.get()); }

        MAudioPluginWithFX* host;
        MString caption, fullName, name;
        bool renamed = false;
        MSwitchParameter enabled;
        MRealParameter meterIn, meterOut, meterLevelDetector;
        MDecibelParameter meterInDB, meterOutDB, meterGainReduction;
        // The module's MIDI input; a child of the host's MIDI processor.
        MMIDINoteInput midiProcessor;

    protected:
        // The same for a caller that saw the host feed the meters for this block. Inline: a
        // steady meter on the hosting plug-in's walk is the peak scan and a few loads.
        // measuredBy: the processor whose output meter took the known peak (or null); its
        // readings of that peak are taken over rather than computed again.
        float UpdateFedInputMeters(float* const* buffers, int32_t n, int32_t c, float known,
                                   const Processor* measuredBy = nullptr)
        {
            return UpdateMeters(buffers, n, c, known, inLevel, meterIn, meterInDB,
                                measuredBy ? &measuredBy->outLevel : nullptr);
        }
        float UpdateFedOutputMeters(float* const* buffers, int32_t n, int32_t c)
        {
            return UpdateMeters(buffers, n, c, -1.0f, outLevel, meterOut, meterOutDB, nullptr);
        }

        std::unique_ptr<MAudioPlugin> module;

    private:
        friend class MAudioPluginWithFX; // forgets the meter levels at set-up
        // A meter pair's last block peak and the readings taken from it: a steady level takes
        // no root and no logarithm again.
        struct MeterLevel
        {
            float peak = -1.0f;
            double root = 0.0, decibels = 0.0;
            // What the last update left on the two meters, and the block length for which
            // another update with the same peak leaves them as they are (0: none).
            double linearShown = 0.0, decibelsShown = 0.0;
            int32_t settledFrames = 0;
        };
        float UpdateMeters(float* const* buffers, int32_t n, int32_t c, float known, MeterLevel& level,
                           MRealParameter& linear, MDecibelParameter& decibels, const MeterLevel* reading);
        // The meter's reading and its processing copy are both number.
        template <class P> static bool Shows(const P& meter, double number)
        {
            return meter.value.GetNumber() == number && meter.GetProcessingNumber() == number;
        }
        // The largest absolute sample of c channels (a null channel reads 0): up to 8 channels go
        // to the kernel together and share its final reduction.
        static double BlockPeak(float* const* buffers, int32_t n, int32_t c)
        {
            constexpr int32_t kGroup = 8;
            if (c > kGroup)
                return GroupedBlockPeak(buffers, n, c);
            float peaks[kGroup];
            return double(PeakAbsChannels(buffers, c, n, peaks));
        }
        static double GroupedBlockPeak(float* const* buffers, int32_t n, int32_t c);
        // The update of a pair whose reading moved (or has not settled yet); reading: another
        // level whose root and decibels may already be those of this peak (or null).
        void ChangeMeters(float peak, int32_t n, MeterLevel& level, MRealParameter& linear,
                          MDecibelParameter& decibels, const MeterLevel* reading);

        MeterLevel inLevel, outLevel;
        static void DeliverNote(void* context, const MMIDIEvent& event);
    };

    explicit MAudioPluginWithFX(const MInstanceDescriptor& descriptor);
    ~MAudioPluginWithFX() override;

    void Destroy() override;
    void Setup_Locked() override;
    void Reset() override;
    // The modules settle in their own next blocks, which run inside this one's.
    void Settle() override;
    void ResetMIDIProcessor() override { midiProcessor.Reset(); }
    // Every hosted module's after-load steps first, then this one's.
    void SettingsLoaded() override;
    void SettingsLoadedGUI() override;
    bool RunsChildrenAfterLoad() const override { return true; }
    void CreateParameterList() override;
    // Every hosted module's list, then this one's, each reporting its replacement log.
    int32_t RefreshParameterList() override;
    bool CanSleep() override;
    // Its own pending latency re-check, then each module's.
    void CancelLatencyCheck() override;
    // Each passed on to every module, in processor order.
    void BroadcastToModules(int64_t argument) override;
    int64_t SumOverModules(int64_t first, int64_t second) override;
    void NotifyModules() override;
    virtual void OnProcessorsSetup() {}
    // The largest sleep tail of the modules of enabled processors.
    int32_t GetSleepTail() const override;
    // The editor-side update of this plug-in, then of every module, in list order.
    void ProcessUpdate() override;
    // Every module is asked too (each may finish, off the audio thread, what its new latency
    // needs); false when one cannot update yet.
    bool CanUpdateLatency() override;
    // The plug-in's own limit, lowered to the smallest maximum block size a module asks for.
    void UpdateMaxBlockSize() override;
    // What a module reports for its processor's meters (audio thread): the smallest gain of
    // its gain buffers (1 without any) into "Meters - Gain reduction", the largest absolute
    // sample (0 without any) into "Meters - Level detector". A module that is no processor's
    // is ignored.
    void ReportGainReduction(MAudioPlugin& module, float* const* gains, int32_t frames, int32_t channels);
    void ReportLevel(MAudioPlugin& module, float* const* buffers, int32_t frames, int32_t channels);

    // Processors in list order.
    int32_t GetProcessorListCount() const { return int32_t(processors.size()); }
    Processor& GetProcessorAt(int32_t i) const { return *processors[size_t(i)]; }
    // "<base> n" for the first n from 1 that no processor has (case and accents ignored).
    MString MakeUniqueProcessorId(const MString& base) const;
    // Throws "Module with id {0} has not been found." when no processor has the id.
    Processor& FindProcessorById(const MString& id) const;
    Processor* FindProcessor(const MString& id) const;
    // The top of the tree of hosting plug-ins.
    MAudioPlugin& GetRootPlugin();

    uint8_t hostFlags = HostParametersNotAutomatable;
    // Whether anything can read the processors' in and out meters (null: always): while it is
    // false the blocks do not feed them. Whoever sets it true again restarts them first.
    const std::atomic<bool>* metersRead = nullptr;
    // Every processor's in and out meters back to their first readings and their block records
    // forgotten: the next fed block meters from its own peak on, as after a set-up. Only while
    // metersRead is false; off the audio thread it first waits for a block that read it true
    // before it went false, should one still be feeding them.
    void RestartMeters();
    // A block's use of the meters (audio thread): its feeding of them (on when the host feeds
    // them and something reads them), or, feeds false, its reading of them for what shows them
    // (on when something reads them). One that finds a reader is marked before it reads
    // metersRead again, so that RestartMeters finds it (the marks and the flag in one order for
    // every thread); one that finds none uses nothing.
    struct MeterFeed
    {
        explicit MeterFeed(MAudioPluginWithFX& host, bool feeds = true)
        {
            if (feeds && !(host.hostFlags & HostFeedsMeters))
                return;
            if (!host.metersRead)
            {
                on = true;
                return;
            }
            // Nobody reads them (the usual block): nothing to feed and nothing for a restart to
            // wait for. A block that finds a reader marks itself before it looks again.
            if (!host.metersRead->load(std::memory_order_relaxed))
                return;
            mark = &host.metersFed;
            mark->store(true, std::memory_order_seq_cst);
            on = host.metersRead->load(std::memory_order_seq_cst);
            if (!on)
                mark->store(false, std::memory_order_release);
        }
        ~MeterFeed()
        {
            if (on && mark)
                mark->store(false, std::memory_order_release);
        }
        MeterFeed(const MeterFeed&) = delete;
        MeterFeed& operator=(const MeterFeed&) = delete;
        bool on = false;
        std::atomic<bool>* mark = nullptr;
    };
    MMIDIProcessorBase midiProcessor;

protected:
    friend class Processor;
    // Removes a processor from the list and deletes it (the caller holds the locks).
    void DeleteProcessor(Processor* processor);
    void DeleteAllProcessors();
    // The processor whose module this is, by the index its set-up wrote; null when none.
    Processor* ProcessorOfModule(MAudioPlugin& module) const;

    std::vector<std::unique_ptr<Processor>> processors;
    std::atomic<bool> metersFed{false}; // a block is feeding the meters (see MeterFeed)
};

inline float MAudioPluginWithFX::Processor::UpdateMeters(float* const* buffers, int32_t n, int32_t c,
                                                         float known, MeterLevel& level,
                                                         MRealParameter& linear, MDecibelParameter& decibels,
                                                         const MeterLevel* reading)
{
    if (!buffers || !buffers[0])
        return -1.0f;
    const float peak = known >= 0.0f ? known : float(BlockPeak(buffers, n, c));
    // The same level again on meters that still show what the last update left, which it did
    // not change: this update would write the same readings again.
    if (peak == level.peak && n == level.settledFrames && Shows(linear, level.linearShown) &&
        Shows(decibels, level.decibelsShown)) [[likely]]
        return peak;
    ChangeMeters(peak, n, level, linear, decibels, reading);
    return peak;
}
