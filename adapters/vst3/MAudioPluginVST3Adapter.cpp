/*
 * Puts one plug-in instance in front of a VST3 host as a single object that is processor, edit
 * controller, unit source and MIDI mapping together. initialize builds the buses and the parameter
 * list, set-up calls settle rate and arrangements, and process then turns each block's queues and
 * events into plug-in calls and runs the audio. Values also come through setParamNormalized, which
 * keeps them in a locked list that reads back until a block drops them or the plug-in takes them
 * while no block runs. Calls towards the host use a handler held for their duration, and those
 * that must not happen inside a host call wait for a later turn. Views, timers and the adapter
 * have separate lifetimes, tied by reference counts, a shared view list and a gate.
 */
#include "adapters/vst3/MAudioPluginVST3Adapter.h"

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/vst3/MVST3ContextMenuTarget.h"
#include "adapters/vst3/MVST3EditorView.h"
#include "core/errors/MException.h"
#include "core/events/MReentryGuard.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "core/threads/MTryLock.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vst3;

// An arrangement has one bit for each speaker, so the number of set bits is the number of
// channels: 0b11 gives 2. An arrangement of 0 gives 0 channels, which setBusArrangements refuses
// for an output.
int32_t vst3::ChannelCount(SpeakerArrangement arrangement)
{
    return std::popcount(arrangement);
}

namespace
{
// Turns a value of 0..1 into a MIDI data byte. In the default rounding mode 0.5 gives 63.5 and so
// the even 64; 1.2 gives 152, which is held to 127 before the cast.
uint8_t ToByte(double x)
{
    // Velocities and pressures beyond 0..1 from a host must not wrap around.
    return uint8_t(std::clamp(std::nearbyint(x * 127.0), 0.0, 127.0));
}
} // namespace

MAudioPluginVST3Adapter::MAudioPluginVST3Adapter(MAudioPlugin* plugin)
{
    // Room for 64 identifiers, so that setParamNormalized does not reallocate while it holds the
    // value lock until a 65th waits. The block's clean-up only shrinks the list and leaves this
    // room in place.
    m_hostValues.reserve(64);
    AttachPlugin(plugin, "VST3");
}

MAudioPluginVST3Adapter::~MAudioPluginVST3Adapter()
{
    // The gate is shut before this runs: no timer or view begins a turn, and none is left.
    // Before terminate lets the host's objects go: a drain on another thread reads them.
    EndTurns();
    // The host owns the views: they stay valid, off the run loop, without a plug-in behind
    // them.
    const std::vector<MVST3EditorView*> views = HeldViews();
    {
        // Only the list is emptied under the lock. The views are detached and released after it is
        // dropped, because a view being let go takes itself off this same list, and a std::mutex
        // must not be locked twice by one thread.
        const std::lock_guard<std::mutex> lock(m_views->lock);
        m_views->views.clear();
    }
    for (MVST3EditorView* view : views)
    {
        // The detach comes before the release: the reference taken by HeldViews may be the last
        // one, and then the view is gone after release.
        view->DetachAdapter();
        view->release();
    }
    terminate();
    // Only after terminate, which still hands this pointer to unregisterTimer. The timer counts
    // its own references, so it is deleted when the last holder lets go, which need not be here.
    m_contextTimer->release();
}

// Gives the view created last, since createView appends to the list, or null when there is none.
// The pointer carries no reference of its own, unlike those from HeldViews.
MVST3EditorView* MAudioPluginVST3Adapter::GetEditorView() const
{
    const std::lock_guard<std::mutex> lock(m_views->lock);
    return m_views->views.empty() ? nullptr : m_views->views.back();
}

// The reference is added under the lock, so ReplaceHandler on another thread cannot let the
// handler go between the read and the addRef. The result is empty while the host has set no
// handler, and callers test it before use.
MAudioPluginVST3Adapter::HeldHandler MAudioPluginVST3Adapter::Handler()
{
    const std::lock_guard<std::mutex> lock(m_handlerLock);
    if (m_handler)
        m_handler->addRef();
    return HeldHandler(m_handler);
}

// Takes the new reference before it drops the old one: a host that sets the same handler twice
// would otherwise see its count fall first, perhaps to zero. Null is a valid argument and clears
// the handler, as terminate does.
void MAudioPluginVST3Adapter::ReplaceHandler(IComponentHandler* handler)
{
    if (handler)
        handler->addRef();
    IComponentHandler* old = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_handlerLock);
        old = m_handler;
        m_handler = handler;
    }
    // Outside the lock, because release runs the host's code; if that came back into Handler()
    // while the lock was held, the thread would wait for itself.
    if (old)
        old->release();
}

// ---------------------------------------------------------------------------------------------
// Object glue

tresult MAudioPluginVST3Adapter::queryInterface(const TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    if (SameId(iid, IConnectionPoint::iid))
        return kNoInterface; // component and controller are this one object
    // Each cast is made before the conversion to void pointer. With several bases the interfaces
    // lie at different addresses, so a plain this would give the host the wrong one. IPluginBase
    // and FUnknown are reached through more than one base; going through IComponent names one of
    // them and gives the same identity pointer each time.
    void* found = nullptr;
    if (SameId(iid, IComponent::iid))
        found = static_cast<IComponent*>(this);
    else if (SameId(iid, IAudioProcessor::iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (SameId(iid, IMidiMapping::iid))
        found = static_cast<IMidiMapping*>(this);
    else if (SameId(iid, IInfoListener::iid))
        found = static_cast<IInfoListener*>(this);
    else if (SameId(iid, IUnitInfo::iid))
        found = static_cast<IUnitInfo*>(this);
    else if (SameId(iid, IEditController::iid))
        found = static_cast<IEditController*>(this);
    else if (SameId(iid, IEditController2::iid))
        found = static_cast<IEditController2*>(this);
    else if (SameId(iid, IPluginBase::iid) || SameId(iid, FUnknown::iid))
        found = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
    if (!found)
    {
        *object = nullptr;
        return kNoInterface;
    }
    addRef();
    *object = found;
    return kResultOk;
}

uint32_t MAudioPluginVST3Adapter::addRef()
{
    return m_references.fetch_add(1) + 1;
}

uint32_t MAudioPluginVST3Adapter::release()
{
    // fetch_sub returns the count before the subtraction, so of several threads releasing at once
    // exactly one computes 1 - 1 = 0 and goes on to end the instance.
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left != 0)
        return left;
    // A view still attached holds the instance, and its removed() on the GUI thread ends it
    // with the editor's root; but no timer of a view is served past the host's release. A view
    // the host let go already may go here, the root with it: such a host left nothing else.
    for (MVST3EditorView* view : HeldViews())
    {
        view->UnregisterFromRunLoop();
        view->release();
    }
    // The object may be gone when this returns, so no member may be read after it and the result
    // is a constant.
    ReleaseInstance();
    return 0;
}

// The caller owes one release for each view in the result. Working from this copy lets callers run
// view code without holding the list's lock.
std::vector<MVST3EditorView*> MAudioPluginVST3Adapter::HeldViews()
{
    // Each held meanwhile, unless the host is letting it go already (it then takes itself off
    // the list).
    std::vector<MVST3EditorView*> views;
    const std::lock_guard<std::mutex> lock(m_views->lock);
    for (MVST3EditorView* view : m_views->views)
        if (view->TryAddRef())
            views.push_back(view);
    return views;
}

// ---------------------------------------------------------------------------------------------
// Component

tresult MAudioPluginVST3Adapter::initialize(FUnknown* context)
{
    // While this object lives the adapter counts as inside a host call, and requests such as
    // ChangeEditorSize wait for a later turn instead of calling back into the host.
    const HostCall hostCall;
    if (m_context)
        return kResultOk; // initialised once as component, once more as controller
    if (!context)
        return kInvalidArgument;
    // Stored and referenced before the work below, so that terminate gives the reference back even
    // when that work fails. A non-null context is also what makes the second call for the
    // controller side return early.
    m_context = context;
    context->addRef();
    MGuarded<int>("MAudioPluginVST3Adapter::initialize", 0, [&] {
        IHostApplication* application = nullptr;
        if (context->queryInterface(IHostApplication::iid.bytes, reinterpret_cast<void**>(&application)) ==
                kResultOk &&
            application)
        {
            String128 name = {};
            if (application->getName(name) == kResultOk)
                hostName = MTextFromHost(name, 128);
            application->release();
        }
        void* loop = nullptr;
        if (context->queryInterface(IRunLoop::iid.bytes, &loop) == kResultOk && loop)
        {
            // This reference is kept, while the application's above is released once the name is
            // copied: terminate needs the same loop to take the timer off again.
            m_contextLoop = static_cast<IRunLoop*>(loop);
            m_contextLoop->registerTimer(m_contextTimer, 100);
        }
        // Stereo holds until the host calls setBusArrangements. The arrangements are set before
        // BuildAudioBuses, which copies them into every bus.
        m_inputArrangement = m_outputArrangement = kStereo;
        SetChannelCounts(2, 2);
        BuildAudioBuses();
        MAudioPlugin* plugin = GetPlugin();
        // Built again after a terminate: the buses are those of the first initialize.
        m_eventInputs.clear();
        m_eventOutputs.clear();
        // A host keeps the pin map it saved for the buses it saw: a mono track saved with the
        // event input set up one in, two out comes back stereo in with a silent second input
        // when the input is gone (Ardour).
        if (plugin && (MTakesMIDI(*plugin) || (plugin->hostOptions & MAudioPlugin::HostKeepsEventInput)))
            m_eventInputs.push_back({"Midi In", kMain, 16, 0, false});
        if (plugin && MGivesMIDI(*plugin))
            m_eventOutputs.push_back({"Midi Out", kMain, 16, 0, false});
        CreateParameterList();
        UpdateSetup(false);
        return 0;
    });
    CheckHostName();
    return kResultOk;
}

// Runs on the host's call and once more from the destructor, so each step leaves null or an empty
// list behind and a second run finds nothing to do. The timer is unregistered before the loop's
// reference goes, as the loop may not outlive that reference. With the context null again, a later
// initialize does its full work.
tresult MAudioPluginVST3Adapter::terminate()
{
    const HostCall hostCall;
    if (m_contextLoop)
    {
        m_contextLoop->unregisterTimer(m_contextTimer);
        m_contextLoop->release();
        m_contextLoop = nullptr;
    }
    m_parameters.clear();
    m_parameterValues.clear();
    ReplaceHandler(nullptr);
    if (m_context)
        m_context->release();
    m_context = nullptr;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::ContextTimer::queryInterface(const TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    *object = SameId(iid, ITimerHandler::iid) || SameId(iid, FUnknown::iid) ? this : nullptr;
    return *object ? kResultOk : kNoInterface;
}

uint32_t MAudioPluginVST3Adapter::ContextTimer::release()
{
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

void MAudioPluginVST3Adapter::ContextTimer::onTimer()
{
    RunTurn(*m_gate, true, false);
}

// Timers reach the adapter through the gate and not through a pointer of their own: once the gate
// is shut no turn begins, so a late tick does not touch an instance that has ended. The downcast
// requires that the gate passed in belongs to an adapter of this class.
void MAudioPluginVST3Adapter::RunTurn(Gate& gate, bool timed, bool editor)
{
    MRunTurn(gate, timed, editor, "MAudioPluginVST3Adapter::MEditor::onTimer",
             [](MAudioPluginInterface& instance) { static_cast<MAudioPluginVST3Adapter&>(instance).TickTimer(); });
}

tresult MAudioPluginVST3Adapter::getControllerClassId(TUID)
{
    return kNotImplemented;
}

tresult MAudioPluginVST3Adapter::setIoMode(int32_t)
{
    return kNotImplemented;
}

tresult MAudioPluginVST3Adapter::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

// Any direction other than kInput counts as output. A media type that is neither audio nor event
// gives null, which the callers turn into a count of 0 or kResultFalse.
std::vector<MAudioPluginVST3Adapter::Bus>* MAudioPluginVST3Adapter::BusList(MediaType type, BusDirection dir)
{
    if (type == kAudio)
        return dir == kInput ? &m_audioInputs : &m_audioOutputs;
    if (type == kEvent)
        return dir == kInput ? &m_eventInputs : &m_eventOutputs;
    return nullptr;
}

// Rebuilds both lists from the plug-in's bus counts, so per-bus arrangements and active flags set
// earlier are lost; setBusArrangements writes its own arrangements in afterwards. The second input
// bus, at index 1, is offered as an auxiliary input and the others as main ones. Without a plug-in
// both lists stay empty.
void MAudioPluginVST3Adapter::BuildAudioBuses()
{
    MAudioPlugin* plugin = GetPlugin();
    m_audioInputs.clear();
    m_audioOutputs.clear();
    if (!plugin)
        return;
    for (int32_t b = 0; b < plugin->inputBusCount; ++b)
        m_audioInputs.push_back({plugin->GetInputBusName(b), b == 1 ? kAux : kMain,
                                 ChannelCount(m_inputArrangement), m_inputArrangement, false});
    for (int32_t b = 0; b < plugin->GetOutputBusCount(); ++b)
        m_audioOutputs.push_back({plugin->GetOutputBusName(b), kMain, ChannelCount(m_outputArrangement),
                                  m_outputArrangement, false});
}

int32_t MAudioPluginVST3Adapter::getBusCount(MediaType type, BusDirection dir)
{
    const std::vector<Bus>* list = BusList(type, dir);
    return list ? int32_t(list->size()) : 0;
}

tresult MAudioPluginVST3Adapter::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& info)
{
    const std::vector<Bus>* list = BusList(type, dir);
    if (!list || index < 0 || index >= int32_t(list->size()))
        return kResultFalse;
    const Bus& bus = (*list)[size_t(index)];
    info.mediaType = type;
    info.direction = dir;
    info.channelCount = bus.channels;
    MCopyTextToHost(bus.name, info.name, 128);
    info.busType = bus.busType;
    // This tells the host how a bus starts out, not how it stands now: the flag stored by
    // activateBus has no part in it.
    info.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::activateBus(MediaType type, BusDirection dir, int32_t index, TBool state)
{
    const HostCall hostCall;
    std::vector<Bus>* list = BusList(type, dir);
    if (!list || index < 0 || index >= int32_t(list->size()))
        return kResultFalse;
    (*list)[size_t(index)].active = state != 0;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                                    SpeakerArrangement* outputs, int32_t numOuts)
{
    const HostCall hostCall;
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kResultFalse;
    // With no bus in a direction the maximum stays 0 and the minimum INT32_MAX, so an empty list
    // passes both limits below. A stereo and a mono output give a maximum of 2 and a minimum of 1.
    int32_t maxIn = 0, minIn = INT32_MAX, maxOut = 0, minOut = INT32_MAX;
    for (int32_t i = 0; i < numIns; ++i)
    {
        maxIn = std::max(maxIn, ChannelCount(inputs[i]));
        minIn = std::min(minIn, ChannelCount(inputs[i]));
    }
    for (int32_t i = 0; i < numOuts; ++i)
    {
        maxOut = std::max(maxOut, ChannelCount(outputs[i]));
        minOut = std::min(minOut, ChannelCount(outputs[i]));
    }
    // The whole proposal is judged before anything is stored, so a refused call leaves the present
    // arrangement as it was. An input of 0 channels is refused only when the plug-in has an input
    // bus.
    if (maxIn > plugin->maxChannelCount || maxOut > plugin->maxChannelCount ||
        (plugin->inputBusCount >= 1 && minIn < 1) || minOut < 1)
        return kResultFalse;
    return MGuarded<tresult>("MAudioPluginVST3Adapter::setBusArrangements", kResultFalse, [&]() -> tresult {
        if (numIns > 0)
            m_inputArrangement = inputs[0];
        if (numOuts > 0)
            m_outputArrangement = outputs[0];
        // Built before the loops below, with the host's first arrangement on every bus; the loops
        // then overwrite those the host listed. If the host gives one output arrangement to a
        // plug-in with two output buses, the second keeps a copy of the first.
        BuildAudioBuses();
        // A mono output makes a mono set-up on the first input channel: Ardour's mono track with
        // strict I/O asks for a stereo input with a mono output and feeds the second input silence.
        SetChannelCounts(maxOut == 1 ? std::min(maxIn, 1) : maxIn, maxOut);
        for (int32_t i = 0; i < numIns && i < int32_t(m_audioInputs.size()); ++i)
        {
            m_audioInputs[size_t(i)].arrangement = inputs[i];
            m_audioInputs[size_t(i)].channels = ChannelCount(inputs[i]);
        }
        for (int32_t i = 0; i < numOuts && i < int32_t(m_audioOutputs.size()); ++i)
        {
            m_audioOutputs[size_t(i)].arrangement = outputs[i];
            m_audioOutputs[size_t(i)].channels = ChannelCount(outputs[i]);
        }
        return kResultOk;
    });
}

tresult MAudioPluginVST3Adapter::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr)
{
    const std::vector<Bus>& list = dir == kInput ? m_audioInputs : m_audioOutputs;
    if (index < 0 || index >= int32_t(list.size()))
        return kResultFalse;
    arr = list[size_t(index)].arrangement;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::canProcessSampleSize(int32_t size)
{
    return size == kSample32 ? kResultOk : kResultFalse;
}

uint32_t MAudioPluginVST3Adapter::getLatencySamples()
{
    MAudioPlugin* plugin = GetPlugin();
    return plugin ? uint32_t(std::max(plugin->GetReportedLatency(), 0)) : 0;
}

uint32_t MAudioPluginVST3Adapter::getTailSamples()
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin)
        return 0;
    const int32_t tail = plugin->GetTotalTailSize();
    // UINT32_MAX is VST3's value for a tail without end, which a negative size from the plug-in
    // means. A size of 0 passes through as no tail.
    return tail < 0 ? UINT32_MAX : uint32_t(tail);
}

tresult MAudioPluginVST3Adapter::setupProcessing(ProcessSetup& setup)
{
    const HostCall hostCall;
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
        return kResultFalse;
    MGuarded<int>("MAudioPluginVST3Adapter::setupProcessing", 0, [&] {
        // Sized here from the largest block, at set-up, because the plug-in appends to this list
        // on the audio thread, where it should not allocate.
        m_outEvents.Resize(MEventList<OutEvent>::CapacityFor(setup.maxSamplesPerBlock));
        SetOfflineMode(setup.processMode == kOffline);
        // A rate of 100 or less is passed over: the earlier rate stays and no new set-up is made,
        // while the event list and the offline mode above are still taken.
        if (setup.sampleRate > 100.0)
        {
            SetSampleRate(setup.sampleRate);
            UpdateSetup(false);
        }
        return 0;
    });
    return kResultOk;
}

// Stores an on/off state and makes the set-up when it goes from off to on. m_setupGuard is shared
// with ReportLatency: a host may switch the component off and on from within restartComponent, the
// exchange then fails, and the new state is stored without a second set-up inside the first.
// onlyWhenChanged goes straight to UpdateSetup; setActive passes true and setProcessing false.
tresult MAudioPluginVST3Adapter::SwitchState(bool on, bool& stored, bool onlyWhenChanged, const char* where)
{
    int32_t expected = 0;
    if (!m_setupGuard.compare_exchange_strong(expected, 1))
    {
        stored = on;
        return kResultOk;
    }
    // The old value is compared before it is overwritten below. A host that sends on twice gets
    // one set-up, and off never makes one.
    if (on && !stored)
        MGuarded<int>(where, 0, [&] {
            UpdateSetup(onlyWhenChanged);
            return 0;
        });
    stored = on;
    m_setupGuard.store(0);
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::setActive(TBool state)
{
    const HostCall hostCall;
    return SwitchState(state != 0, m_active, true, "MAudioPluginVST3Adapter::setActive");
}

void MAudioPluginVST3Adapter::TickTimer()
{
    // Reached from several host threads at once (the run loop's timer, a state save): the one
    // that finds another inside skips.
    const MTryLock guard(m_timerLock, MLockGuard::Exclusive);
    if (!guard.Held())
        return;
    // Ahead of the time limit below, so values that became owed are not held back for a further
    // interval. The relaxed read is only a hint: TakeOwedControllerValues checks again.
    if (m_controllerValuesOwed.load(std::memory_order_relaxed)) [[unlikely]]
        MGuarded<int>("MAudioPluginVST3Adapter::TickTimer", 0, [&] {
            TakeOwedControllerValues();
            return 0;
        });
    const int64_t now = MPlatformMilliseconds();
    // Turns can come from more than one source, so the periodic work is held to once in 100 ms:
    // after a run at 1000, a turn at 1060 returns and one at 1100 goes on. A latency waiting to be
    // reported lifts the limit.
    if (now - m_lastTimer < 100 && !IsLatencyWaiting())
        return;
    m_lastTimer = now;
    MGuarded<int>("MAudioPluginVST3Adapter::TickTimer", 0, [&] {
        // The event list drops on the audio thread when it cannot take an event; the count is
        // collected and reported here, away from that thread.
        MReportDroppedEvents("VST3", m_outEvents.TakeNewDrops());
        OnTimer();
        return 0;
    });
}

tresult MAudioPluginVST3Adapter::setProcessing(TBool state)
{
    const HostCall hostCall;
    const tresult result = SwitchState(state != 0, m_processing, false, "MAudioPluginVST3Adapter::setProcessing");
    MAudioPlugin* plugin = GetPlugin();
    if (state || !plugin)
        return result;
    // No block comes until processing starts again: the controller's values left for a block
    // that will not come are taken now.
    MGuarded<int>("MAudioPluginVST3Adapter::setProcessing", 0, [&] {
        // Must come first: TakeOwedControllerValues returns without doing anything for as long as
        // the plug-in's BlocksRun() holds.
        plugin->EndBlocks();
        TakeOwedControllerValues();
        return 0;
    });
    return result;
}

tresult MAudioPluginVST3Adapter::setState(IBStream* state)
{
    const HostCall hostCall;
    if (!state)
        return kInvalidArgument;
    const tresult result =
        MGuarded<tresult>("MAudioPluginVST3Adapter::setState", kInternalError, [&]() -> tresult {
            MMemoryStream memory;
            uint8_t piece[4096];
            for (;;)
            {
                int32_t got = 0;
                // The end of the stream is told by the count and not by the return code. got is
                // set back to 0 for each round, so a read that fails without writing it ends the
                // loop.
                state->read(piece, int32_t(sizeof(piece)), &got);
                if (got <= 0)
                    break;
                // A stream that reports more than was asked for is cut to the size of the piece;
                // otherwise bytes beyond the array would be copied.
                memory.Write(piece, std::min(got, int32_t(sizeof(piece))));
            }
            if (memory.GetSize() <= 0)
                return kInternalError;
            // A load that fails returns before the steps below, so values the host set earlier
            // keep reading back. An empty stream was already refused above and does not reach the
            // plug-in.
            if (!SetChunk(memory.GetData(), memory.GetSize()))
                return kInternalError;
            // The loaded values are what reads back now, not those the host set before the load,
            // and a bypass the audio thread could not take yet does not override the load.
            GetPlugin()->pendingBypass.store(-1, std::memory_order_relaxed);
            MLockGuard guard(m_hostValueLock);
            m_hostValues.clear();
            m_hostValueCount.store(0);
            m_controllerValuesOwed.store(false);
            return kResultOk;
        });
    return result;
}

tresult MAudioPluginVST3Adapter::getState(IBStream* state)
{
    const HostCall hostCall;
    if (!state)
        return kInvalidArgument;
    return MGuarded<tresult>("MAudioPluginVST3Adapter::getState", kInternalError, [&]() -> tresult {
        // Before GetChunk: values set on the controller while blocks run are not in the plug-in
        // yet, and the chunk would hold the older ones.
        ShowOwedControllerValues();
        MBuffer chunk;
        // The stream's write takes its length as a signed 32-bit number, so a larger chunk is
        // refused instead of being cut by the cast below.
        if (!GetChunk(chunk) || chunk.GetSize() > INT32_MAX)
            return kInternalError;
        int32_t written = 0;
        return state->write(chunk.GetData(), int32_t(chunk.GetSize()), &written);
    });
}

tresult MAudioPluginVST3Adapter::setComponentState(IBStream*)
{
    // Component and controller are one object here, so what setState loaded is already what the
    // controller shows and there is no second copy to bring up to date.
    return kNotImplemented;
}

// ---------------------------------------------------------------------------------------------
// Parameters and units

namespace
{
// A title as the host's record holds it: cut to what fits its 128 characters.
std::u16string HostTitle(const MString& title)
{
    String128 text{};
    MCopyTextToHost(title, text, 128);
    // The string ends at the first zero, so a stored title carries no terminator. getParameterInfo
    // can copy just its characters, because the record it fills is zeroed beforehand.
    return std::u16string(text);
}
} // namespace

// Appends to both lists together. The place of an entry must be the same in m_parameters and
// m_parameterValues, because IndexOfParameter returns one index for both.
void MAudioPluginVST3Adapter::AddParameter(ParamID id, const MString& title, int32_t steps,
                                           double defaultValue, int32_t flags)
{
    ParameterEntry entry;
    entry.id = id;
    entry.stepCount = steps;
    entry.defaultValue = defaultValue;
    entry.flags = flags;
    entry.title = HostTitle(title);
    m_parameters.push_back(std::move(entry));
    m_parameterValues.push_back(defaultValue);
}

// Lays the parameters out in three stretches: the rows, the bypass at index m_rowEntries, then 130
// controllers for each channel, which have values but no stored entry. With 20 rows and 16
// channels m_parameters holds 21 entries and m_parameterValues 21 + 2080 = 2101, the count the
// host is told. IndexOfParameter and getParameterInfo compute with this order, so a change here
// needs the same change there.
void MAudioPluginVST3Adapter::CreateParameterList()
{
    MAudioPlugin* plugin = GetPlugin();
    m_parameters.clear();
    m_parameterValues.clear();
    m_rowEntries = 0;
    if (!plugin)
        return;
    const int32_t rows = MReadHostRowCount(*plugin);
    // A plug-in with an audio input offers its controllers on one channel that stands for all; one
    // without offers them on each of the 16.
    const int32_t channels = plugin->inputBusCount > 0 ? 1 : 16;
    m_rowEntries = std::max(rows, 0);
    m_controllerChannels = channels;
    m_parameters.reserve(size_t(m_rowEntries) + 1);
    for (int32_t i = 0; i < rows; ++i)
    {
        MString name;
        MReadHostRowText(*plugin, i, MRowText::Name, name);
        int32_t steps = 0;
        double defaultValue = 0;
        MReadHostRowShape(*plugin, i, steps, defaultValue);
        // VST3 counts the steps between states, not the states: 5 states give 4 and a switch with
        // 2 gives 1. A row with 0 or 1 state gives 0, which means continuous.
        AddParameter(ParamID(i), name, steps < 2 ? 0 : steps - 1, double(float(defaultValue)),
                     ParameterInfo::kCanAutomate);
    }
    AddParameter(kBypassId, "Bypass", 1, 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    // The controllers' entries are made from the layout when asked; their values start at 0.
    m_parameterValues.resize(m_parameters.size() + 130 * size_t(channels), 0.0);
}

int32_t MAudioPluginVST3Adapter::IndexOfParameter(ParamID id) const
{
    const int32_t stored = int32_t(m_parameters.size());
    // Asking for stored entries keeps this to a list that has been built, since
    // m_controllerChannels is set along with it; after terminate no identifier resolves.
    if (id >= kMidiControllerBase && stored > 0)
    {
        // The identifiers run channel by channel while the places run controller by controller.
        // With 16 channels and 21 stored entries, an identifier 267 above the base is controller
        // 267 % 130 = 7 on channel 267 / 130 = 2, at place 21 + 7 * 16 + 2 = 135.
        const ParamID controller = (id - kMidiControllerBase) % 130;
        const ParamID channel = (id - kMidiControllerBase) / 130;
        if (channel < ParamID(m_controllerChannels))
            return stored + int32_t(controller) * m_controllerChannels + int32_t(channel);
    }
    // Rows below the controllers' identifiers leave every identifier to one entry, at its
    // place in the layout; more rows share some, and the last entry is the one.
    if (m_rowEntries > int32_t(kMidiControllerBase))
    {
        for (int32_t i = stored - 1; i >= 0; --i)
            if (m_parameters[size_t(i)].id == id)
                return i;
        return -1;
    }
    int32_t at = -1;
    if (id < ParamID(m_rowEntries))
        at = int32_t(id);
    else if (id == kBypassId)
        at = m_rowEntries;
    // terminate empties the lists but leaves m_rowEntries, so the computed place is checked
    // against the real size, and the entry there must carry the identifier asked for.
    return at >= 0 && at < stored && m_parameters[size_t(at)].id == id ? at : -1;
}

int32_t MAudioPluginVST3Adapter::getParameterCount()
{
    return int32_t(m_parameterValues.size());
}

tresult MAudioPluginVST3Adapter::getParameterInfo(int32_t index, ParameterInfo& info)
{
    if (index < 0 || index >= int32_t(m_parameterValues.size()))
        return kResultFalse;
    info = ParameterInfo{};
    info.unitId = 0;
    if (size_t(index) < m_parameters.size())
    {
        const ParameterEntry& entry = m_parameters[size_t(index)];
        info.id = entry.id;
        std::copy(entry.title.begin(), entry.title.end(), info.title);
        info.stepCount = entry.stepCount;
        info.defaultNormalizedValue = entry.defaultValue;
        info.flags = entry.flags;
        return kResultOk;
    }
    // A controller on a channel, as the layout places them: no steps, 0 by default, no flags.
    const int32_t k = index - int32_t(m_parameters.size());
    // The reverse of IndexOfParameter: with 16 channels, place 114 beyond the stored entries is
    // controller 114 / 16 = 7 on channel 114 % 16 = 2. The title shows that channel as 3, since
    // channels are counted from 1 for people.
    const int32_t controller = k / m_controllerChannels;
    const int32_t channel = k % m_controllerChannels;
    info.id = MidiControllerId(channel, controller);
    MString title("MIDI CC ");
    title.Append(MString::FromInteger(controller, 10, 0, u'0'));
    if (m_controllerChannels > 1)
    {
        title.Append(" channel ");
        title.Append(MString::FromInteger(channel + 1, 10, 0, u'0'));
    }
    MCopyTextToHost(title, info.title, 128);
    return kResultOk;
}

namespace
{
// Plain and normalised values are the same here; what a host hands in is held to 0..1 and a
// value that is no number becomes 0.
ParamValue UnitValue(ParamValue value)
{
    // The test for no number comes first because clamp's comparisons are both false for it and
    // would return it unchanged.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}
} // namespace

ParamValue MAudioPluginVST3Adapter::normalizedParamToPlain(ParamID, ParamValue value)
{
    return UnitValue(value);
}

ParamValue MAudioPluginVST3Adapter::plainParamToNormalized(ParamID, ParamValue value)
{
    return UnitValue(value);
}

ParamValue MAudioPluginVST3Adapter::getParamNormalized(ParamID id)
{
    return MGuarded<ParamValue>("MAudioPluginVST3Adapter::getParamNormalized", 0.0, [&] {
        MAudioPlugin* plugin = GetPlugin();
        if (!plugin)
            return 0.0;
        {
            // Values waiting in the list go before the plug-in's own, so the host reads back what
            // it has just set even though no block has brought it yet. This covers the bypass and
            // the controllers too.
            MLockGuard guard(m_hostValueLock);
            for (const auto& entry : m_hostValues)
                if (entry.id == id)
                    return entry.value;
        }
        if (id == kBypassId)
            return plugin->IsBypassed() ? 1.0 : 0.0;
        // The controllers have no value of the plug-in's: what the host set last reads back.
        if (id >= kMidiControllerBase)
        {
            const int32_t index = IndexOfParameter(id);
            return index >= 0 ? m_parameterValues[size_t(index)] : 0.0;
        }
        double value = 0;
        return MReadHostNormalized(*plugin, int32_t(id), value) ? value : 0.0;
    });
}

namespace
{
// A value set on the controller, as a VST2 host's values come: with no sample position (at
// once before the first block after a set-up and while the plug-in sleeps, else gliding over
// the next block). The rows only: the bypass and the MIDI controllers are the audio thread's.
void ApplyControllerValue(MAudioPlugin& plugin, ParamID id, double value)
{
    if (id < MAudioPluginVST3Adapter::kMidiControllerBase)
        plugin.ReceiveHostValue(kNoSamplePosition, int32_t(id), value);
}
} // namespace

tresult MAudioPluginVST3Adapter::setParamNormalized(ParamID id, ParamValue value)
{
    const HostCall hostCall;
    // An unknown identifier or a value that is not finite is refused before anything is stored, so
    // neither the list nor the plug-in sees it.
    const int32_t index = IndexOfParameter(id);
    if (index < 0 || !std::isfinite(value))
        return kResultFalse;
    // What reads back until the next block is what the processor will take.
    value = std::clamp(value, 0.0, 1.0);
    m_parameterValues[size_t(index)] = value;
    return MGuarded<tresult>("MAudioPluginVST3Adapter::setParamNormalized", kResultFalse, [&]() -> tresult {
        MAudioPlugin* plugin = GetPlugin();
        // Read once and used for the entry, the owed flag and the branch below. Read anew each
        // time it could change in between, and the value would be both left for a block and
        // applied here, or neither.
        const bool blocksRun = plugin && plugin->BlocksRun();
        {
            MLockGuard guard(m_hostValueLock);
            // Raised under the lock, so every set has its own, higher number. process notes the
            // number at the start of a block, and only entries above it outlive that block.
            const uint64_t serial = m_hostValueSerial.load() + 1;
            m_hostValueSerial.store(serial);
            // One entry for each identifier: setting it again replaces the value and gives it the
            // new serial. A value replaced while a block runs therefore stays for a later block
            // instead of going with the old one.
            const auto entry = std::find_if(m_hostValues.begin(), m_hostValues.end(),
                                            [id](const HostValue& e) { return e.id == id; });
            if (entry != m_hostValues.end())
                *entry = {id, value, serial, blocksRun};
            else
            {
                m_hostValues.push_back({id, value, serial, blocksRun});
                m_hostValueCount.store(int32_t(m_hostValues.size()));
            }
            if (blocksRun)
                m_controllerValuesOwed.store(true);
        }
        if (!plugin || blocksRun)
            return kResultOk;
        // No block runs: the plug-in takes those still owed (older), then this one.
        if (m_controllerValuesOwed.load())
            TakeOwedControllerValues();
        ApplyControllerValue(*plugin, id, value);
        return kResultOk;
    });
}

// Applies values left for a block once no block runs, and does nothing while blocks still do. The
// entries stay in the list with their owed mark taken off, so they go on reading back until a
// block drops them.
void MAudioPluginVST3Adapter::TakeOwedControllerValues()
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || !m_controllerValuesOwed.load() || plugin->BlocksRun())
        return;
    // Copied out under the lock and applied after it: the plug-in's code then does not run with
    // the lock held, and the audio thread's try in TakeBlockHostValues does not fail for that
    // long.
    std::vector<std::pair<ParamID, double>> owed;
    {
        MLockGuard guard(m_hostValueLock);
        for (HostValue& entry : m_hostValues)
            if (entry.owed)
            {
                owed.push_back({entry.id, entry.value});
                entry.owed = false;
            }
        m_controllerValuesOwed.store(false);
    }
    for (const auto& [id, value] : owed)
        ApplyControllerValue(*plugin, id, value);
}

void MAudioPluginVST3Adapter::ShowOwedControllerValues()
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || !m_controllerValuesOwed.load())
        return;
    // A save while blocks run holds what the controller was set to; the block that brings the
    // value still plays it at its offset.
    std::vector<std::pair<ParamID, double>> owed;
    {
        MLockGuard guard(m_hostValueLock);
        // The owed mark stays, unlike in TakeOwedControllerValues, because the value is only shown
        // here and not yet taken. The bypass and controllers are passed over, as in
        // ApplyControllerValue.
        for (const HostValue& entry : m_hostValues)
            if (entry.owed && entry.id < kMidiControllerBase)
                owed.push_back({entry.id, entry.value});
    }
    for (const auto& [id, value] : owed)
        plugin->ShowValue(int32_t(id), value);
}

// Drops the entries whose serial the block had already seen; nothing is applied here, since the
// block's own queues bring the values. With taken = 7 and serials 5, 9 and 7, only 9 stays: it was
// set after the block began.
void MAudioPluginVST3Adapter::TakeBlockHostValues(uint64_t taken)
{
    // Busy: a later block takes what this one would have.
    const MTryLock guard(m_hostValueLock, MLockGuard::Exclusive);
    if (!guard.Held())
        return;
    // In place: no allocation on the audio thread.
    bool owed = false;
    size_t kept = 0;
    for (size_t i = 0; i < m_hostValues.size(); ++i)
        if (m_hostValues[i].serial > taken)
        {
            owed = owed || m_hostValues[i].owed;
            m_hostValues[kept++] = m_hostValues[i];
        }
    // kept is never more than the present size, so this only shortens the list. The count and the
    // owed flag are then set from what is left, still under the lock that setParamNormalized
    // writes them under.
    m_hostValues.resize(kept);
    m_hostValueCount.store(int32_t(kept));
    m_controllerValuesOwed.store(owed, std::memory_order_relaxed);
}

tresult MAudioPluginVST3Adapter::getParamStringByValue(ParamID id, ParamValue value, String128 text)
{
    if (!text)
        return kInvalidArgument;
    // Emptied first, so the host finds a terminated string even when the formatting below fails.
    text[0] = 0;
    return MGuarded<tresult>("MAudioPluginVST3Adapter::getParamStringByValue", kResultFalse,
                             [&]() -> tresult {
                                 MAudioPlugin* plugin = GetPlugin();
                                 MString out;
                                 // The text of the value asked about, not of the bypass now:
                                 // a host labels a value it is about to set.
                                 if (id == kBypassId)
                                     out = value >= 0.5 ? MString("On") : MString("Off");
                                 else if (id >= kMidiControllerBase)
                                     out = MString::FromDouble(value, 4);
                                 else if (plugin)
                                     MFormatHostNormalized(*plugin, int32_t(id), value, out);
                                 MCopyTextToHost(out, text, 128);
                                 return kResultOk;
                             });
}

tresult MAudioPluginVST3Adapter::getParamValueByString(ParamID id, char16* text, ParamValue& value)
{
    return MGuarded<tresult>(
        "MAudioPluginVST3Adapter::getParamValueByString", kResultFalse, [&]() -> tresult {
            value = 0.0;
            MAudioPlugin* plugin = GetPlugin();
            // Compared as 64 bits because the identifier is unsigned: one of 0x80000000 or more
            // would turn negative as int32_t and pass for a row. An identifier without a row
            // leaves the 0.0 set above.
            if (plugin && text && int64_t(id) < plugin->GetRowCount())
                value = plugin->GetRow(int32_t(id)).param->TextToNormalized(MTextFromHost(text, 128));
            return kResultOk;
        });
}

tresult MAudioPluginVST3Adapter::setComponentHandler(IComponentHandler* handler)
{
    const HostCall hostCall;
    ReplaceHandler(handler);
    return kResultOk;
}

bool MAudioPluginVST3Adapter::ChangeEditorSize(int32_t width, int32_t height)
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || !plugin->GetEditorRoot())
        return false;
    // Asked inside a host call (a loaded zoom, a content scale): on our next turn.
    if (IsInsideHostCall())
    {
        // true here means that the request was accepted for a later turn, not that the window has
        // its new size. The call then runs this method again from the top, so the editor is
        // checked once more.
        ToHost([this, width, height] { ChangeEditorSize(width, height); });
        return true;
    }
    // Taken while the editor opens or a request runs: the window's own sizing meanwhile is no
    // request to the host.
    MReentryGuard resizing(editorResizeGuard);
    if (!resizing.Entered())
        return false;
    MVST3EditorView* attached = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_views->lock);
        for (MVST3EditorView* view : m_views->views)
            if (!attached && view->IsAttached())
                attached = view;
    }
    // The first attached view in order of creation is asked, after the list's lock is dropped: the
    // request goes on to the host, which may come back into code that needs that lock.
    return attached && attached->RequestResize(width, height);
}

IPlugView* MAudioPluginVST3Adapter::createView(FIDString name)
{
    const HostCall hostCall;
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    // The reference goes to the host, and the list keeps a plain pointer. This is why HeldViews
    // must try for a reference and may find a view that is already on its way out.
    auto* view = new MVST3EditorView(this, GetGate(), m_views);
    const std::lock_guard<std::mutex> lock(m_views->lock);
    m_views->views.push_back(view);
    return view;
}

tresult MAudioPluginVST3Adapter::setKnobMode(int32_t)
{
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::openHelp(TBool)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::openAboutBox(TBool)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::getUnitInfo(int32_t index, UnitInfo& info)
{
    if (index != 0)
        return kResultFalse;
    // There is one unit. In VST3 0 is the root and -1 stands for no parent, and getParameterInfo
    // puts every parameter into unit 0.
    info.id = 0;
    info.parentUnitId = -1;
    MCopyTextToHost("Root", info.name, 128);
    // No program list: the presets are files of the plug-in's own browser, which no fixed list
    // of a host's program box would select.
    info.programListId = kNoProgramListId;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::getProgramListInfo(int32_t, ProgramListInfo&)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::getProgramName(ProgramListID, int32_t, String128)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::getProgramInfo(ProgramListID, int32_t, const char*, String128)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::hasProgramPitchNames(ProgramListID, int32_t)
{
    return kResultFalse; // no plug-in class of this product names its keys
}

tresult MAudioPluginVST3Adapter::getProgramPitchName(ProgramListID, int32_t, int16_t, String128)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::selectUnit(UnitID unit)
{
    const HostCall hostCall;
    m_selectedUnit = unit;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID&)
{
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::setUnitProgramData(int32_t, int32_t, IBStream*)
{
    const HostCall hostCall;
    return kResultFalse;
}

tresult MAudioPluginVST3Adapter::getMidiControllerAssignment(int32_t, int16_t channel, int16_t controller,
                                                             ParamID& id)
{
    // Controllers 0 to 127, channel pressure and pitch bend; with one channel of controllers
    // every channel maps to it. Anything else (program change, poly pressure, another
    // channel) maps to no parameter.
    if (channel < 0 || channel > 15 || controller < 0 || controller >= 130)
        return kResultFalse;
    // With one channel of controllers, controller 74 on channel 5 maps to the identifier for
    // channel 0, so every channel drives the same parameter; with 16 the channel is kept.
    // ApplyHostParameter does the reverse when the value comes back in a block.
    const ParamID mapped = MidiControllerId(m_controllerChannels > 1 ? channel : 0, controller);
    // Before the parameter list is built no identifier has a place, and the host is told that
    // nothing is mapped instead of being given one that setParamNormalized would refuse.
    if (IndexOfParameter(mapped) < 0)
        return kResultFalse;
    id = mapped;
    return kResultOk;
}

tresult MAudioPluginVST3Adapter::setChannelContextInfos(IAttributeList* list)
{
    const HostCall hostCall;
    if (!list)
        return kResultFalse;
    MGuarded<int>("MAudioPluginVST3Adapter::setChannelContextInfos", 0, [&] {
        bool changed = false;
        char16 name[128] = {};
        // The attribute list takes the size in bytes, so sizeof gives 256 for the 128 characters
        // of two bytes each.
        if (list->getString("channel name", name, sizeof(name)) == kResultOk)
        {
            const MString text = MTextFromHost(name, 128);
            if (CompareNoCase(text, trackName) != 0)
            {
                trackName = text;
                changed = true;
            }
        }
        int64_t colour = 0;
        if (list->getInt("channel color", colour) == kResultOk && int32_t(colour) != trackColour)
        {
            trackColour = int32_t(colour);
            changed = true;
        }
        // Both attributes are compared first, so a call that changes name and colour tells the
        // plug-in once, and one that repeats the present values not at all.
        if (changed && GetPlugin())
            GetPlugin()->TrackInfoChanged();
        return 0;
    });
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Processing

void MAudioPluginVST3Adapter::ApplyHostParameter(ParamID id, int32_t offset, double value)
{
    // Not tested for null: process returns before it reads any queue when there is no plug-in, and
    // a new caller must make the same check.
    MAudioPlugin* plugin = GetPlugin();
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (id == kBypassId)
        plugin->SetBypassFromBlock(value > 0.5);
    else if (id >= kMidiControllerBase)
    {
        // k = 267 splits into channel 2 and controller 7 and goes out as the bytes 0xB2, 7 and the
        // value. Numbers 128 and 129 are no control changes: they become channel pressure and
        // pitch bend.
        const uint32_t k = id - kMidiControllerBase;
        // No parameter of the layout: nothing to send.
        if (k / 130 >= uint32_t(m_controllerChannels))
            return;
        const uint8_t channel = uint8_t(k / 130);
        const uint32_t c = k % 130;
        uint8_t bytes[4] = {0, 0, 0, 1};
        if (c == 128)
        {
            bytes[0] = uint8_t(0xD0 + channel);
            bytes[1] = ToByte(value);
        }
        else if (c == 129)
        {
            // Pitch bend has 14 bits, sent low seven first. The centre 0.5 gives 8191.5, rounded
            // to the even 8192, and so the bytes 0 and 64, which is MIDI's rest position; 1.0
            // gives 16383, both bytes 127.
            const int32_t e = int32_t(std::nearbyint(value * 16383));
            bytes[0] = uint8_t(0xE0 + channel);
            bytes[1] = uint8_t(e & 0x7F);
            bytes[2] = uint8_t((e >> 7) & 0x7F);
        }
        else
        {
            bytes[0] = uint8_t(0xB0 + channel);
            bytes[1] = uint8_t(c);
            bytes[2] = ToByte(value) & 0x7F;
        }
        plugin->ScheduleMIDIEvent(offset, bytes);
    }
    else
        plugin->ReceiveHostValue(offset, int32_t(id), value);
}

void MAudioPluginVST3Adapter::ReadTransport(const ProcessContext* context)
{
    // Reset for every block, so anything the host does not mark as valid this time falls back to
    // its default and does not linger from the block before.
    playback = MPlaybackInfo{};
    if (!context)
        return;
    const uint32_t s = context->state;
    if ((s & ProcessContext::kTempoValid) && context->tempo > 1.0)
        playback.tempo = context->tempo;
    if (s & ProcessContext::kProjectTimeMusicValid)
        playback.position = context->projectTimeMusic;
    int32_t denominator = 4;
    if (s & ProcessContext::kTimeSigValid)
    {
        playback.numerator = std::max(context->timeSigNumerator, 1);
        playback.denominator = denominator = std::max(context->timeSigDenominator, 1);
    }
    if (s & ProcessContext::kBarPositionValid)
    {
        // Positions are in quarter notes, and a bar start is snapped to the signature's beats to
        // take off rounding noise. With a denominator of 8, g is 2, so 3.49999 becomes 7 / 2 =
        // 3.5, the second bar of 7/8. Denominators of 4 and below give 1, whole quarters.
        const int32_t g = std::max(1, denominator / 4);
        playback.barStart = std::nearbyint(context->barPositionMusic * g) / g;
    }
    playback.samplePosition = context->projectTimeSamples;
    // A cycle that is empty, reversed or shorter than the tolerance is left out, so loopEnd is
    // above loopStart whenever they are set here.
    if ((s & ProcessContext::kCycleActive) && context->cycleStartMusic < context->cycleEndMusic - 1e-10)
    {
        playback.loopStart = context->cycleStartMusic;
        playback.loopEnd = context->cycleEndMusic;
    }
    if (s & ProcessContext::kPlaying)
        playback.flags |= MPlaybackInfo::Playing;
}

void MAudioPluginVST3Adapter::ReadEvents(IEventList* events)
{
    if (!events)
        return;
    MAudioPlugin* plugin = GetPlugin();
    const int32_t count = events->getEventCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Event e{};
        if (events->getEvent(i, e) != kResultOk)
            continue;
        uint8_t bytes[4] = {0, 0, 0, 1};
        switch (e.type)
        {
        case Event::kNoteOnEvent:
            // A note-on with velocity 0 is a note-off in MIDI, so it gets that status: pitch 60 on
            // channel 3 with velocity 0 goes out as 0x83, 60, 0.
            bytes[0] = uint8_t((e.noteOn.velocity > 0 ? 0x90 : 0x80) + (e.noteOn.channel & 0x0F));
            bytes[1] = uint8_t(e.noteOn.pitch & 0x7F);
            bytes[2] = ToByte(double(e.noteOn.velocity));
            break;
        case Event::kNoteOffEvent:
            bytes[0] = uint8_t(0x80 + (e.noteOff.channel & 0x0F));
            bytes[1] = uint8_t(e.noteOff.pitch & 0x7F);
            bytes[2] = ToByte(double(e.noteOff.velocity));
            break;
        case Event::kDataEvent:
            // The plug-in takes four bytes for an event. Shorter data is filled up with zeros,
            // longer data gives its first four, and a null pointer gives zeros.
            for (uint32_t k = 0; k < 4; ++k)
                bytes[k] = e.data.bytes && k < e.data.size ? e.data.bytes[k] : 0;
            break;
        case Event::kPolyPressureEvent:
            bytes[0] = uint8_t(0xA0 + (e.polyPressure.channel & 0x0F));
            bytes[1] = uint8_t(e.polyPressure.pitch & 0x7F);
            bytes[2] = ToByte(double(e.polyPressure.pressure));
            break;
        default:
            // Goes on with the next event of the loop, not only out of the switch, so event types
            // without a MIDI form here are not scheduled.
            continue;
        }
        plugin->ScheduleMIDIEvent(e.sampleOffset, bytes);
    }
}

void MAudioPluginVST3Adapter::SendEvents(IEventList* events)
{
    // The host's list copies each event as it is added: the records are free afterwards.
    m_outEvents.Drain([events](OutEvent* out, int32_t count) {
        // The plug-in may append its events out of time order, so they are sorted by offset before
        // the host gets them.
        MSortByOffset(out, count, [](const OutEvent& e) { return e.event.sampleOffset; });
        for (int32_t i = 0; i < count; ++i)
        {
            // FillOutEvent pointed the data at the bytes of its own record, and sorting moves
            // records about. The pointer is set again after the sort; otherwise it could show the
            // bytes of another event.
            if (out[i].event.type == Event::kDataEvent)
                out[i].event.data.bytes = out[i].bytes;
            events->addEvent(out[i].event);
        }
    });
}

tresult MAudioPluginVST3Adapter::process(ProcessData& data)
{
    // A call without samples still brings the host's parameter changes and events (hosts
    // flush them so while no audio runs): they are read before the call ends.
    if (data.numSamples < 0)
        return kResultOk;
    MGuarded<int>("MAudioPluginVST3Adapter::process", 0, [&] {
        MAudioPlugin* plugin = GetPlugin();
        if (!plugin)
            return 0;
        // The block's values below are the audio thread's, on whichever thread the host runs it.
        plugin->ClaimBlockThread();
        // The controller's values set before this block began; those set while it runs are
        // left for a later block.
        const bool listed = m_hostValueCount.load(std::memory_order_relaxed) != 0;
        const uint64_t taken = listed ? m_hostValueSerial.load(std::memory_order_acquire) : 0;
        if (IParameterChanges* changes = data.inputParameterChanges)
        {
            // Most blocks bring no change: the loop stays out of the block's line.
            const int32_t queues = changes->getParameterCount();
            if (queues > 0) [[unlikely]]
                for (int32_t q = 0; q < queues; ++q)
                {
                    IParamValueQueue* queue = changes->getParameterData(q);
                    if (!queue)
                        continue;
                    const ParamID id = queue->getParameterId();
                    const int32_t points = queue->getPointCount();
                    for (int32_t p = 0; p < points; ++p)
                    {
                        int32_t offset = 0;
                        double value = 0;
                        if (queue->getPoint(p, offset, value) != kResultOk)
                            continue;
                        // A point on the last sample counts as the end of the block: with 512
                        // samples offset 511 becomes 512. Code that receives these offsets must
                        // therefore accept one equal to the block's length.
                        if (offset == data.numSamples - 1)
                            offset = data.numSamples;
                        // Caught for each point, so one value that fails costs neither the other
                        // points nor the block's audio.
                        try
                        {
                            ApplyHostParameter(id, offset, value);
                        }
                        catch (const MException&)
                        {}
                    }
                }
        }
        // After the queues have been handed on: if the entries went earlier, getParamNormalized
        // would fall back to the plug-in's older value in the meantime.
        if (listed) [[unlikely]]
            TakeBlockHostValues(taken);
        ReadTransport(data.processContext);
        ReadEvents(data.inputEvents);
        if (data.numSamples < 1 || (data.numInputs < 1 && data.numOutputs < 1))
        {
            // A flush: the bypass it brought counts now, as its other values do.
            plugin->TakeBypassFromBlock();
            return 0;
        }
        const int32_t stride = plugin->channelStride;
        // Only the slots the plug-in's buses use are cleared: a block is short.
        float* in[MAudioPlugin::kMaxChannelSlots];
        float* out[MAudioPlugin::kMaxChannelSlots];
        // The usual layout, a stereo bus each way that the host fills, takes its four
        // pointers as they are: the loops below would reach the same table.
        const int32_t inputBuses = plugin->inputBusCount, outputBuses = plugin->GetOutputBusCount();
        if (stride == 2 && inputBuses == 1 && outputBuses == 1 && data.numInputs >= 1 && data.numOutputs >= 1 &&
            data.inputs && data.outputs && data.inputs[0].channelBuffers32 && data.outputs[0].channelBuffers32 &&
            data.inputs[0].numChannels >= 2 && data.outputs[0].numChannels >= 2) [[likely]]
        {
            in[0] = data.inputs[0].channelBuffers32[0];
            in[1] = data.inputs[0].channelBuffers32[1];
            out[0] = data.outputs[0].channelBuffers32[0];
            out[1] = data.outputs[0].channelBuffers32[1];
            ProcessAudio(in, out, data.numSamples);
            // Only after ProcessAudio, since the plug-in adds to the list through
            // GenerateMIDIEvent while it makes the block.
            if (data.outputEvents)
                SendEvents(data.outputEvents);
            return 0;
        }
        // Up to two stereo buses by hand: a clearing loop compiles to a string store, which costs
        // more to start than these few slots.
        const auto clear = [](float** table, int32_t slots) {
            slots = std::min(slots, MAudioPlugin::kMaxChannelSlots);
            if (slots <= 4)
            {
                for (int32_t s = 0; s < 4; ++s)
                    if (s < slots)
                        table[s] = nullptr;
                return;
            }
            std::fill_n(table, slots, nullptr);
        };
        // Every slot that fill may leave alone must be null beforehand, because the tables above
        // start with no defined content.
        clear(in, stride * std::max(inputBuses, 0));
        clear(out, stride * outputBuses);
        const auto fill = [stride](float** table, const AudioBusBuffers* host, int32_t hostBuses,
                                   int32_t buses) {
            for (int32_t b = 0; b < buses && b < hostBuses; ++b)
            {
                // A bus that would reach beyond the table is passed over whole, as is one for
                // which the host gives no buffers. Its slots stay null, so ProcessAudio has to
                // accept null channels.
                if (!host || !host[b].channelBuffers32 || (b + 1) * stride > MAudioPlugin::kMaxChannelSlots)
                    continue;
                // Bus b starts at slot b * stride: with a stride of 2, the first channel of the
                // second bus goes to slot 2. A mono host bus fills one slot and leaves the other
                // null, and channels beyond the stride are not passed on.
                for (int32_t c = 0; c < host[b].numChannels && c < stride; ++c)
                    table[b * stride + c] = host[b].channelBuffers32[c];
            }
        };
        fill(in, data.inputs, data.numInputs, inputBuses);
        fill(out, data.outputs, data.numOutputs, outputBuses);
        ProcessAudio(in, out, data.numSamples);
        if (data.outputEvents)
            SendEvents(data.outputEvents);
        return 0;
    });
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// The plug-in's way to the host

void MAudioPluginVST3Adapter::BeginEdit(int32_t index)
{
    // A row's index is its ParamID, as CreateParameterList assigned it. The held reference keeps
    // the handler alive through the call even if the host replaces it meanwhile.
    if (const HeldHandler handler = Handler())
        handler->beginEdit(ParamID(index));
}

void MAudioPluginVST3Adapter::PerformEdit(int32_t index, double normalized)
{
    if (const HeldHandler handler = Handler())
        handler->performEdit(ParamID(index), normalized);
}

void MAudioPluginVST3Adapter::EndEdit(int32_t index)
{
    if (const HeldHandler handler = Handler())
        handler->endEdit(ParamID(index));
}

// Gives true only after the host's own menu was shown with the plug-in's items added. Every
// missing piece, from the editor to the host's menu interface, ends in false.
bool MAudioPluginVST3Adapter::OpenHostParameterMenu(int32_t index, int32_t kind, int32_t x, int32_t y,
                                                    uint8_t modifiers)
{
    return MGuarded<bool>("MAudioPluginVST3Adapter::TouchAutomation", false, [&] {
        MAudioPlugin* plugin = GetPlugin();
        MVST3EditorView* view = GetEditorView();
        const HeldHandler handler = Handler();
        if (!plugin || !plugin->HasEditor() || !handler || !view || index < 0 ||
            index >= MReadHostRowCount(*plugin) || hostName.FindNoCase("Bitwig", 0) >= 0)
            return false;
        const bool modifierHeld = (modifiers & 0x70) != 0;
        // Kind 2 opens the menu whatever is held down; kind 1 does so only with none of the bits
        // in 0x70 set.
        if (!(kind == 2 || (kind == 1 && !modifierHeld)))
            return false;
        IComponentHandler3* handler3 = nullptr;
        if (handler->queryInterface(IComponentHandler3::iid.bytes, reinterpret_cast<void**>(&handler3)) !=
                kResultOk ||
            !handler3)
            return false;
        const ParamID id = ParamID(index);
        IContextMenu* menu = handler3->createContextMenu(view, &id);
        if (!menu)
        {
            // The query above added a reference to handler3, so each way out from here on has to
            // release it.
            handler3->release();
            return false;
        }
        auto* target = new MPluginContextMenuTarget(this, index);
        std::vector<MParameterMenuItem> items;
        plugin->FillParameterMenu(index, items);
        for (const MParameterMenuItem& item : items)
        {
            IContextMenuItem entry{};
            if (item.command < 0)
                entry.flags = IContextMenuItem::kIsSeparator;
            else
            {
                MCopyTextToHost(item.caption, entry.name, 128);
                // The host hands the tag back to the target when the item is chosen, which is how
                // the target learns the command. A negative command is not sent: it marks a
                // separator.
                entry.tag = item.command;
            }
            menu->addItem(entry, target);
        }
        // The menu's items hold the target from here on.
        target->release();
        menu->popup(x, y);
        menu->release();
        handler3->release();
        return true;
    });
}

void MAudioPluginVST3Adapter::SendBypassAutomation(bool on)
{
    MAudioPlugin* plugin = GetPlugin();
    const HeldHandler handler = Handler();
    if (!handler || !plugin)
        return;
    // The count is raised for as long as the host handles the edit, so it is above 0 during
    // anything the host calls back meanwhile.
    plugin->automationSending.fetch_add(1);
    MGuarded<int>("MAudioPluginVST3Adapter::SendBypassAutomation", 0, [&] {
        handler->performEdit(kBypassId, on ? 1.0 : 0.0);
        return 0;
    });
    // fetch_sub returns the count from before: a result of 0 or less means it had been set back in
    // the meantime and is now negative, so it is brought up to 0 again.
    if (plugin->automationSending.fetch_sub(1) <= 0)
        plugin->automationSending.store(0);
}

void MAudioPluginVST3Adapter::GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    // The plug-in generates on the audio thread: the list is only tried.
    m_outEvents.Append(false, [&](OutEvent& out) { FillOutEvent(out, offset, bytes); });
}

// Turns a short MIDI message into the VST3 event that carries it. Notes and control changes have
// types of their own, pitch bend travels as a controller, and every other status, such as program
// change or pressure, goes out as raw data.
void MAudioPluginVST3Adapter::FillOutEvent(OutEvent& out, int32_t offset, const uint8_t bytes[4])
{
    out = OutEvent{};
    Event& e = out.event;
    e.busIndex = 0;
    e.sampleOffset = offset;
    const uint8_t status = bytes[0] & 0xF0;
    const int16_t channel = int16_t(bytes[0] & 0x0F);
    if (status == 0x80)
    {
        e.type = Event::kNoteOffEvent;
        // The factor is 1/127 in single precision: velocity 127 gives about 1.0 and 64 about
        // 0.504. The -1 is VST3's mark for a note without an identifier.
        e.noteOff = {channel, int16_t(bytes[1] & 0x7F), float(bytes[2]) * 0.007874016f, -1, 0.0f};
    }
    else if (status == 0x90)
    {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {channel, int16_t(bytes[1] & 0x7F), 0.0f, float(bytes[2]) * 0.007874016f, 0, -1};
    }
    else if (status == 0xB0)
    {
        e.type = Event::kLegacyMIDICCOutEvent;
        e.midiCCOut = {uint8_t(bytes[1]), int8_t(channel), int8_t(bytes[2] & 0x7F), int8_t(bytes[3] & 0x7F)};
    }
    else if (status == 0xE0)
    {
        e.type = Event::kLegacyMIDICCOutEvent;
        // 129 is VST3's controller number for pitch bend, the same place it has among the
        // controller parameters. The low seven bits go first: a centred bend carries 0 and 64.
        e.midiCCOut = {129, int8_t(channel), int8_t(bytes[1] & 0x7F), int8_t(bytes[2] & 0x7F)};
    }
    else
    {
        e.type = Event::kDataEvent;
        // The event holds only a pointer to its data, so the bytes are kept in the record beside
        // it. That pointer holds while the record stays where it is; SendEvents sets it again
        // after sorting.
        std::memcpy(out.bytes, bytes, 4);
        e.data = {4, 0, out.bytes};
    }
}

void MAudioPluginVST3Adapter::ReportLatency(int32_t samples)
{
    MAudioPluginInterface::ReportLatency(samples);
    ToHost([this] {
        int32_t expected = 0;
        const HeldHandler handler = Handler();
        // The guard is held while the host restarts, so a setActive or setProcessing it calls from
        // inside only stores its state in SwitchState. The handler is tested first: otherwise the
        // guard would be taken without a handler and not given back.
        if (handler && m_setupGuard.compare_exchange_strong(expected, 1))
        {
            handler->restartComponent(kLatencyChanged);
            m_setupGuard.store(0);
        }
    });
}

void MAudioPluginVST3Adapter::NotifyValuesChanged()
{
    RestartOnTurn(kParamValuesChanged);
}

void MAudioPluginVST3Adapter::RestartOnTurn(int32_t flags)
{
    // Loads that come while one restart waits (no editor open for long) join it: the host
    // hears once, with every flag.
    if (m_pendingRestart.fetch_or(flags) != 0)
        return;
    ToHost([this] {
        // Emptied before the host is called, so flags raised during the restart find 0 and queue a
        // turn of their own instead of being lost.
        const int32_t pending = m_pendingRestart.exchange(0);
        if (const HeldHandler handler = Handler(); handler && pending)
            handler->restartComponent(pending);
    });
}

// Refreshes titles and step counts of the entries already there. The list keeps its length, so the
// indices and identifiers the host knows stay valid; a row that has no entry of its own is passed
// over. The host is told once, after the last row.
void MAudioPluginVST3Adapter::UpdateParameterNames()
{
    MAudioPlugin* plugin = GetPlugin();
    if (!Handler() || !plugin)
        return;
    const int32_t rows = MReadHostRowCount(*plugin);
    for (int32_t i = 0; i < rows; ++i)
    {
        const int32_t index = IndexOfParameter(ParamID(i));
        if (index < 0 || size_t(index) >= m_parameters.size())
            continue;
        MString name;
        MReadHostRowText(*plugin, i, MRowText::Name, name);
        int32_t steps = 0;
        double defaultValue = 0;
        MReadHostRowShape(*plugin, i, steps, defaultValue);
        ParameterEntry& entry = m_parameters[size_t(index)];
        entry.title = HostTitle(name);
        // The same rule as in CreateParameterList, so 0 and 1 give 0 and 5 gives 4; the two must
        // stay alike.
        entry.stepCount = std::max(steps, 1) - 1;
    }
    RestartOnTurn(kParamTitlesChanged | kParamValuesChanged);
}

// ---------------------------------------------------------------------------------------------
// Entries

extern "C" IAudioProcessor* MVST3DispatchCreateInstance(void* context, const char* name, const char* text)
{
    (void)context;
    // No exception may leave a function with C linkage that the caller does not expect to throw,
    // so every failure ends in a null result.
    try
    {
        // The plug-in goes before the descriptor's module reference on every path.
        const MHeldInstanceDescriptor held(name, text);
        std::unique_ptr<MAudioPlugin> plugin(MCreateProductPlugin(held.descriptor));
        // Until release the unique_ptr deletes the plug-in if a step throws; from there on the
        // adapter has it. The cast picks the interface the caller expects, whose address may
        // differ from the adapter's own.
        return static_cast<IAudioProcessor*>(new MAudioPluginVST3Adapter(plugin.release()));
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("VST3 Plugin main");
    }
    return nullptr;
}
