// The VST3 side of the test host, on the project's own declarations of the interface: loads
// a bundle's Contents/x86_64-linux/<name>.so, calls ModuleEntry and GetPluginFactory, and
// drives the first audio effect class as component and controller.

#include "MHostCounter.h"
#include "MPluginHost.h"
#include "adapters/vst3/VST3Interface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>

using namespace vst3;

namespace
{
// Host objects live on the host's stack or in the host; their counts are not used to free.
template <class I> class Fixed : public I
{
public:
    // Answers for the class's own interface and for FUnknown, and with kNoInterface and a null
    // object for the rest. No reference is added on success, since addRef and release do not count
    // here.
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (SameId(iid, I::iid) || SameId(iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // A fixed 1 whatever the plug-in does: an extra release cannot destroy an object that sits on
    // the stack or inside the host. Handler replaces both calls, because there the count itself is
    // under test.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
};

// A state held in memory. write appends and leaves position alone, so a stream the component has
// just filled can be handed on and read from its first byte without a seek; SyncController relies
// on that.
class Stream : public Fixed<IBStream>
{
public:
    tresult read(void* buffer, int32_t count, int32_t* done) override
    {
        // Cut to what is left, and to 0 for a negative count: with 10 bytes, position 8 and count
        // 4, n is 2. At the end the call still returns kResultOk, so a reader sees the end by done
        // being smaller than it asked for.
        const int32_t n = std::max(0, std::min(count, int32_t(bytes.size() - position)));
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, size_t(n));
        position += size_t(n);
        if (done)
            *done = n;
        return kResultOk;
    }
    tresult write(void* buffer, int32_t count, int32_t* done) override
    {
        // Nothing is appended for a negative count, or for a null buffer with bytes to take from
        // it; a count of 0 passes even with a null buffer.
        if (count < 0 || (count > 0 && !buffer))
            return kInvalidArgument;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        if (done)
            *done = count;
        return kResultOk;
    }
    tresult seek(int64_t pos, int32_t, int64_t* result) override
    {
        // Held within 0 and the size, so position never lies past the end and the subtraction in
        // read cannot wrap. With 10 bytes, a seek to 25 lands on 10 and one to -3 on 0.
        position = size_t(std::clamp<int64_t>(pos, 0, int64_t(bytes.size())));
        if (result)
            *result = int64_t(position);
        return kResultOk;
    }
    tresult tell(int64_t* pos) override
    {
        *pos = int64_t(position);
        return kResultOk;
    }
    // Public because the host fills it directly before a load and takes it whole after a save.
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// The points of one parameter for one block, as the plug-in reads them. RunBlock fills id and
// points directly; the interface itself only reads.
class Queue final : public Fixed<IParamValueQueue>
{
public:
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return int32_t(points.size()); }
    tresult getPoint(int32_t index, int32_t& offset, ParamValue& value) override
    {
        // The index comes from the plug-in, so both ends are checked; offset and value are left
        // untouched on a refusal.
        if (index < 0 || index >= int32_t(points.size()))
            return kResultFalse;
        offset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultOk;
    }
    // Input automation belongs to the host: the plug-in may not add points to it.
    tresult addPoint(int32_t, ParamValue, int32_t&) override { return kResultFalse; }
    ParamID id = 0;
    // Sample offset within the block and normalized value, in the order the automation list gave
    // them.
    std::vector<std::pair<int32_t, double>> points;
};

// The block's input automation as handed to process. RunBlock sets count and refills the first
// queues; the plug-in gets pointers into the vector, which hold through the block because it is
// resized only before process is called.
class Changes : public Fixed<IParameterChanges>
{
public:
    int32_t getParameterCount() override
    {
        // The hook runs inside the plug-in's own process call, at the moment it asks for the
        // changes, and again if it asks twice in a block. The Pause covers the hook's run and ends
        // before count is returned.
        if (hook && *hook)
        {
            const MHostCounter::Pause hostsOwn;
            (*hook)();
        }
        return count;
    }
    IParamValueQueue* getParameterData(int32_t index) override
    {
        // Bounded by count and not by queues.size(): the queues past count still hold points of
        // earlier blocks and must stay out of reach.
        return index >= 0 && index < count ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID&, int32_t&) override { return nullptr; }
    // The queues are kept from block to block with their points' room: only the first `count`
    // are this block's.
    std::vector<Queue> queues;
    // Queues in use for the current block; RunBlock starts it again at 0 each time.
    int32_t count = 0;
    const std::function<void()>* hook = nullptr; // the host's blockValuesHook
};

// A block's output changes, as hosts hand them (Ardour does, and some plug-ins assert on a
// missing list): the room is there from the start, and what does not fit is refused, never grown.
class OutQueue final : public Fixed<IParamValueQueue>
{
public:
    // The 17th point of a parameter in one block is refused with kResultFalse.
    static constexpr int32_t kRoom = 16;
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return count; }
    tresult getPoint(int32_t index, int32_t& offset, ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        offset = points[index].first;
        value = points[index].second;
        return kResultOk;
    }
    // Points are kept in the order they come, not sorted by offset; index tells the plug-in where
    // its point went. The array is part of the object, so this allocates nothing on the audio
    // thread.
    tresult addPoint(int32_t offset, ParamValue value, int32_t& index) override
    {
        if (count >= kRoom)
            return kResultFalse;
        index = count;
        points[count++] = {offset, value};
        return kResultOk;
    }
    ParamID id = 0;
    int32_t count = 0;
    std::pair<int32_t, double> points[kRoom];
};

// The list the plug-in writes its own parameter changes into. The 64 queues are members, so
// RunBlock empties the whole list by setting count to 0, and a queue's old points go when
// addParameterData hands that queue out again.
class OutChanges final : public Fixed<IParameterChanges>
{
public:
    static constexpr int32_t kRoom = 64;
    int32_t getParameterCount() override { return count; }
    IParamValueQueue* getParameterData(int32_t index) override
    {
        return index >= 0 && index < count ? &queues[index] : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override
    {
        // A parameter that already has a queue in this block gets the same one back, so its points
        // stay together and do not use up a second of the 64 places.
        for (int32_t i = 0; i < count; ++i)
            if (queues[i].id == id)
            {
                index = i;
                return &queues[i];
            }
        // With 64 parameters in the block a 65th gets null, which the plug-in has to take as a
        // refusal.
        if (count >= kRoom)
            return nullptr;
        index = count;
        OutQueue& queue = queues[count++];
        queue.id = id;
        // The queue may have served another parameter in an earlier block, so its points are
        // dropped here, not at the start of the block.
        queue.count = 0;
        return &queue;
    }
    OutQueue queues[kRoom];
    int32_t count = 0;
};

// Serves both directions: RunBlock fills the vector directly for the input list, and the plug-in
// fills the output list through addEvent.
class Events : public Fixed<IEventList>
{
public:
    int32_t getEventCount() override { return int32_t(events.size()); }
    tresult getEvent(int32_t index, Event& e) override
    {
        if (index < 0 || index >= int32_t(events.size()))
            return kResultFalse;
        e = events[size_t(index)];
        return kResultOk;
    }
    tresult addEvent(Event& e) override
    {
        // The capacity is the limit, so Setup's reserve decides how many events a block can give
        // back: 4096, and none at all before that reserve has been made. Clearing the vector
        // between blocks keeps the capacity.
        if (events.size() >= events.capacity())
            return kOutOfMemory; // never grow on the audio thread
        events.push_back(e);
        return kResultOk;
    }
    std::vector<Event> events;
};

// Declared ahead because Handler keeps a reference to the host, while the host holds a Handler as
// a member. Handler's bodies therefore stand after the host class.
class MVST3Host;

// Cuts each 16-bit unit to one char, which keeps plain ASCII as it is. Stops at the terminator or
// after 128 units, the length of a String128, so a name that fills its field without a terminator
// is not read past.
std::string Narrow(const char16* text)
{
    std::string out;
    for (size_t k = 0; k < 128 && text[k]; ++k)
        out += char(text[k]);
    return out;
}

class Application : public Fixed<IHostApplication>
{
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        // The run loop is answered for only when Open has set it; otherwise the question falls
        // through to the base and gets kNoInterface, as from a host that offers the loop through
        // the view's frame alone.
        if (runLoop && SameId(iid, IRunLoop::iid))
        {
            *object = runLoop;
            return kResultOk;
        }
        return Fixed<IHostApplication>::queryInterface(iid, object);
    }
    tresult getName(String128 name) override
    {
        const char* text = "Thrumwell Test Host";
        size_t i = 0;
        for (; text[i]; ++i)
            name[i] = char16_t(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    // The plug-in can make no host objects such as messages here; the null object and kResultFalse
    // tell it so.
    tresult createInstance(TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }
    IRunLoop* runLoop = nullptr; // offered beside the application when set
};

// The host's handler counts the plug-in's references as a strict host frees by them: a release
// of the plug-in's last one while a call of the plug-in's is still inside it is recorded
// (handlerLetGoInsideCalls), as that host would free the handler under the call.
class Handler : public Fixed<IComponentHandler>
{
public:
    explicit Handler(MVST3Host& host) : m_host(host) {}
    uint32_t addRef() override { return uint32_t(m_references.fetch_add(1) + 1); }
    // Defined below the host class, since it writes to a counter of the host.
    uint32_t release() override;
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue value) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32_t flags) override;

private:
    // The way in for all four notifications; it keeps m_inside raised while the host records the
    // call.
    void Call(const char* name, ParamID id, ParamValue value, bool perform);
    MVST3Host& m_host;
    // m_references follows the plug-in's addRef and release, m_inside the calls now running. Both
    // are atomic because the plug-in may notify and let go from different threads.
    std::atomic<int32_t> m_references{0}, m_inside{0};
};

// The host's frame of an editor view with the run loop a Linux host offers through it:
// timers and descriptor handlers are kept here, each with a reference as strict hosts hold
// one, and served by Idle on the host's GUI thread. Any thread may register and unregister
// (a host's worker that terminates an instance): the lists are locked, but never while a
// handler runs.
class Frame : public IPlugFrame, public IRunLoop
{
public:
    explicit Frame(MPluginHost& host) : m_host(host) {}
    tresult queryInterface(const TUID iid, void** object) override
    {
        // Two interface bases mean two different addresses in one object, so each answer is cast
        // to the base asked for. Handing out a plain this would give the wrong function table for
        // one of them.
        if (SameId(iid, IPlugFrame::iid) || SameId(iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*>(this);
        else if (SameId(iid, IRunLoop::iid))
            *object = static_cast<IRunLoop*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult resizeView(IPlugView* view, ViewRect* rect) override
    {
        m_host.RecordCall("resizeView");
        if (!rect)
            return kInvalidArgument;
        // Kept before the window is asked, so the host can see what the plug-in wanted even when
        // the resize is then refused.
        m_host.requestedEditorWidth = rect->right - rect->left;
        m_host.requestedEditorHeight = rect->bottom - rect->top;
        int32_t width = m_host.requestedEditorWidth, height = m_host.requestedEditorHeight;
        // The callback may change width and height to what the window really got. Without a
        // callback the wish is granted as it stands; a refusal leaves the plug-in's rect and the
        // view as they were.
        if (m_host.resizeEditorWindow && !m_host.resizeEditorWindow(width, height))
            return kResultFalse;
        // A host that grants the size tells the view at once, the size its window got.
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return view ? view->onSize(rect) : kResultFalse;
    }
    // One handler may be registered for several descriptors, with one entry and one reference for
    // each. A null handler is refused, as it could not be called later.
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override
    {
        if (!handler)
            return kInvalidArgument;
        const std::lock_guard<std::mutex> lists(m_lock);
        handler->addRef();
        m_handlers.push_back({handler, fd});
        // Tells a turn of Idle that may be under way that its indices into the lists are no longer
        // good.
        ++m_changes;
        m_host.runLoopHandlers = int32_t(m_handlers.size());
        return kResultOk;
    }
    tresult unregisterEventHandler(IEventHandler* handler) override
    {
        std::unique_lock<std::mutex> lists(m_lock);
        const size_t had = m_handlers.size();
        // Takes out every entry of this handler, whichever descriptor it was for; an unknown
        // handler removes nothing and the call still succeeds.
        std::erase_if(m_handlers, [&](const auto& h) { return h.first == handler; });
        ++m_changes;
        m_host.runLoopHandlers = int32_t(m_handlers.size());
        const size_t left = m_handlers.size();
        // The releases come after the unlock: one of them may destroy the handler, whose
        // destructor can call back into this loop, and m_lock is not recursive.
        lists.unlock();
        // One release for each entry removed, to match the addRef of each registration: 3 entries
        // before and 1 after give two releases.
        for (size_t n = left; n < had; ++n)
            handler->release();
        return kResultOk;
    }
    tresult registerTimer(ITimerHandler* handler, TimerInterval ms) override
    {
        if (!handler)
            return kInvalidArgument;
        // The loop's lock is taken before the lists' lock here, in unregisterTimer and in Idle.
        // Turning the order round in one of them could leave two threads waiting for each other.
        const LoopLock loop(*this);
        const std::lock_guard<std::mutex> lists(m_lock);
        handler->addRef();
        // A period of 0 becomes 1 ms. Starting last at the present time makes the first tick come
        // one full period after registration, not at once.
        m_timers.push_back({handler, std::max<TimerInterval>(1, ms), Now()});
        ++m_changes;
        m_host.runLoopTimers = int32_t(m_timers.size());
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override
    {
        // Stored before the locks are taken, so the thread is known even while it is still waiting
        // for them.
        m_host.lastTimerUnregisterThread.store(std::this_thread::get_id());
        // With the locked loop, a thread that unregisters during a turn waits here until Idle has
        // finished it; on the GUI thread inside a handler the recursive lock lets it through.
        const LoopLock loop(*this);
        std::unique_lock<std::mutex> lists(m_lock);
        const size_t had = m_timers.size();
        std::erase_if(m_timers, [&](const Timer& t) { return t.handler == handler; });
        ++m_changes;
        m_host.runLoopTimers = int32_t(m_timers.size());
        const size_t left = m_timers.size();
        lists.unlock();
        // As with the descriptor handlers, the list's references are given back only once the
        // lists are unlocked.
        for (size_t n = left; n < had; ++n)
            handler->release();
        return kResultOk;
    }
    // One turn: the descriptors with data (one poll for all of them), then the due timers. A
    // call may register or unregister handlers: the turn stops serving at the first change
    // (what is left is served next turn). Nothing is copied or allocated per turn.
    void Idle()
    {
        // Held for the whole turn, handlers included, when the host plays a locked loop; otherwise
        // it does nothing. The host's own timer below runs under it too.
        const LoopLock loop(*this);
        if (m_host.vst3LockedRunLoop && m_host.runLoopHostTimer)
            m_host.runLoopHostTimer();
        std::unique_lock<std::mutex> lists(m_lock);
        // The turn's picture of the lists: while m_changes still equals this, index i in m_polls
        // and in m_handlers means the same registration.
        const uint64_t seen = m_changes;
        m_polls.resize(m_handlers.size()); // grows only with registrations
        for (size_t i = 0; i < m_handlers.size(); ++i)
            m_polls[i] = {m_handlers[i].second, POLLIN, 0};
        // The system call runs without the lists' lock, so other threads can register meanwhile.
        // If one does, m_changes has moved on and neither loop below serves anything this turn.
        lists.unlock();
        // A timeout of 0 only looks and never waits, so an idle turn does not hold up the GUI
        // thread.
        const bool ready = !m_polls.empty() && poll(m_polls.data(), nfds_t(m_polls.size()), 0) > 0;
        lists.lock();
        // The change count is compared again before each entry, because Serve unlocks the lists
        // and the handler it calls may alter them.
        for (size_t i = 0; ready && i < m_polls.size() && m_changes == seen; ++i)
            if (m_polls[i].revents & POLLIN)
                Serve(lists, m_handlers[i].first,
                      [fd = m_polls[i].fd](IEventHandler* h) { h->onFDIsSet(fd); });
        // Read once, after the descriptors were served, so all timers of the turn are judged by
        // the same time.
        const uint64_t now = Now();
        for (size_t i = 0; i < m_timers.size() && m_changes == seen; ++i)
            if (Timer& t = m_timers[i]; m_host.vst3EagerRunLoop || now >= t.last + t.period)
            {
                // Set before the call, since the handler may register a timer and so move the
                // vector t refers to. A late timer ticks once and does not catch up: with period
                // 10 and last 100, a turn at 135 calls it once and the next tick is due at 145.
                t.last = now;
                Serve(lists, t.handler, [](ITimerHandler* h) { h->onTimer(); });
            }
    }

private:
    struct Timer
    {
        ITimerHandler* handler;
        TimerInterval period;
        // In milliseconds of Now, when the timer last ticked or was registered.
        uint64_t last;
    };
    // Milliseconds of the monotonic clock, which a change of the system's time does not set back:
    // 2 s and 345678901 ns give 2345.
    static uint64_t Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
    }
    // The call holds a reference of its own: the handler may unregister inside it.
    template <class Handler, class Call>
    static void Serve(std::unique_lock<std::mutex>& lists, Handler* handler, Call call)
    {
        // Taken while the lists are still locked, so no other thread can give back the list's
        // reference between finding the handler and holding it. The lists are locked on entry and
        // again on return; the call and the release between them run unlocked.
        handler->addRef();
        lists.unlock();
        call(handler);
        handler->release();
        lists.lock();
    }
    // The locked loop's lock (vst3LockedRunLoop), re-entrant: a handler may unregister itself.
    class LoopLock
    {
    public:
        // Remembers at construction whether it locks, so the destructor unlocks exactly what was
        // locked even if the host's setting changes in between.
        explicit LoopLock(Frame& frame) : m_frame(frame), m_held(frame.m_host.vst3LockedRunLoop)
        {
            if (!m_held)
                return;
            // Raised before the lock and lowered once it is got, so a test can see from outside
            // that a thread is blocked on the loop.
            m_frame.m_host.runLoopLockWaiters.fetch_add(1);
            m_frame.m_loopLock.lock();
            m_frame.m_host.runLoopLockWaiters.fetch_sub(1);
        }
        ~LoopLock()
        {
            if (m_held)
                m_frame.m_loopLock.unlock();
        }
        // A copy would unlock the same lock a second time.
        LoopLock(const LoopLock&) = delete;
        LoopLock& operator=(const LoopLock&) = delete;

    private:
        Frame& m_frame;
        bool m_held;
    };
    MPluginHost& m_host;
    // Recursive because a handler served by Idle, which holds it, may register or unregister a
    // timer on the same thread.
    std::recursive_mutex m_loopLock;
    std::mutex m_lock; // the lists and the count of changes
    std::vector<std::pair<IEventHandler*, FileDescriptor>> m_handlers;
    std::vector<Timer> m_timers;
    // Used by Idle alone and kept between turns for its memory.
    std::vector<pollfd> m_polls;
    uint64_t m_changes = 0; // registrations and unregistrations so far
};

// One plug-in instance under test. Open comes first, then Scan and Setup, then Process and the
// rest; Close undoes it all. The handler, application and frame the plug-in gets pointers to are
// members, which outlive it because the destructor runs Close before members go.
class MVST3Host : public MPluginHost
{
public:
    MVST3Host() : m_handler(*this) {}
    ~MVST3Host() override { Close(); }

    bool Open(const std::string& path, std::string& error) override
    {
        const Entry call("initialize");
        // RTLD_NOW makes a missing symbol fail here with a message instead of in the middle of a
        // later call. RTLD_LOCAL keeps the bundle's symbols out of the lookup for libraries loaded
        // afterwards.
        m_library = dlopen(MPluginBinaryPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
        {
            error = dlerror();
            return false;
        }
        using Entry = bool (*)(void*);
        using Factory = IPluginFactory* (*)();
        // From the alias above on, Entry means this function type and hides the scoped type used
        // at the top of the method.
        auto entry = reinterpret_cast<Entry>(dlsym(m_library, "ModuleEntry"));
        auto factoryEntry = reinterpret_cast<Factory>(dlsym(m_library, "GetPluginFactory"));
        if (!entry || !factoryEntry || !entry(m_library))
        {
            error = "no VST3 entry points";
            return false;
        }
        // Set only after ModuleEntry has returned true, so Close calls ModuleExit just for a
        // module that was really entered.
        m_entered = true;
        // Set before the plug-in sees the application, because it may ask for the run loop as
        // early as its initialize.
        m_application.runLoop = vst3ContextRunLoop ? static_cast<IRunLoop*>(&m_frame) : nullptr;
        m_factory = factoryEntry();
        if (!m_factory)
        {
            error = "no factory";
            return false;
        }
        // Takes the first class of the audio category and stops; a bundle can list its controller
        // as a class of its own, which this comparison passes over.
        for (int32_t i = 0; i < m_factory->countClasses(); ++i)
        {
            PClassInfo info{};
            if (m_factory->getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, "Audio Module Class") == 0)
            {
                std::memcpy(m_classId, info.cid, 16);
                // strnlen stops at the field's width, so a name that fills it without a terminator
                // is still read within bounds.
                m_name = std::string(info.name, strnlen(info.name, sizeof(info.name)));
                break;
            }
        }
        if (m_factory->createInstance(m_classId, IComponent::iid.bytes,
                                      reinterpret_cast<void**>(&m_component)) != kResultOk ||
            !m_component)
        {
            error = "createInstance failed";
            return false;
        }
        m_component->initialize(&m_application);
        m_componentInitialized = true;
        m_component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&m_processor));
        if (!m_processor)
        {
            error = "the component is no audio processor";
            return false;
        }
        // A component that is not its own controller names the controller's class; the two are
        // not connected (this host has no messages), so the controller learns the component's
        // state from the host.
        m_component->queryInterface(IEditController::iid.bytes, reinterpret_cast<void**>(&m_controller));
        TUID controllerId = {};
        if (!m_controller && m_component->getControllerClassId(controllerId) == kResultOk)
        {
            // A controller made here is an object of its own, and the flag says so: SyncController
            // works only for such a controller, as one that is the component itself already has
            // the state.
            m_separateController =
                m_factory->createInstance(controllerId, IEditController::iid.bytes,
                                          reinterpret_cast<void**>(&m_controller)) == kResultOk;
            if (!m_separateController)
                m_controller = nullptr;
        }
        if (!m_controller)
        {
            error = "no edit controller";
            return false;
        }
        if (m_controller->initialize(&m_application) != kResultOk)
        {
            error = "the edit controller did not initialize";
            return false;
        }
        m_controllerInitialized = true;
        // The handler is in place before the first state is handed over, so notifications the
        // controller sends while taking it are recorded.
        m_controller->setComponentHandler(&m_handler);
        SyncController();
        return true;
    }

    // Needs an Open that succeeded, since it uses the factory, component, processor and controller
    // unchecked. Besides filling the result it finds the bypass parameter, which SetBypass depends
    // on.
    MHostPluginInfo Scan() override
    {
        const Entry call("getParameterInfo");
        MHostPluginInfo info;
        info.name = m_name;
        PFactoryInfo factory{};
        m_factory->getFactoryInfo(&factory);
        info.vendor = std::string(factory.vendor, strnlen(factory.vendor, sizeof(factory.vendor)));
        info.url = std::string(factory.url, strnlen(factory.url, sizeof(factory.url)));
        info.email = std::string(factory.email, strnlen(factory.email, sizeof(factory.email)));
        BusInfo bus{};
        // The plain channel counts come from the first bus of each direction; where there is none,
        // the result keeps its starting value.
        if (m_component->getBusInfo(kAudio, kInput, 0, bus) == kResultOk)
            info.inputs = bus.channelCount;
        if (m_component->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk)
            info.outputs = bus.channelCount;
        info.midiIn = m_component->getBusCount(kEvent, kInput) > 0;
        for (int32_t b = 0; b < m_component->getBusCount(kEvent, kInput); ++b)
            if (m_component->getBusInfo(kEvent, kInput, b, bus) == kResultOk)
            {
                info.eventInputs.push_back(Narrow(bus.name) + ", " + std::to_string(bus.channelCount) +
                                           " channels, " + (bus.busType == kMain ? "main" : "aux"));
            }
        info.midiOut = m_component->getBusCount(kEvent, kOutput) > 0;
        // Lists the buses in the order audio in, audio out, event in, event out. A stereo main
        // input named Input gives "audio in 0: Input, 2 channels, main".
        for (const MediaType type : {kAudio, kEvent})
            for (const BusDirection dir : {kInput, kOutput})
                for (int32_t b = 0; b < m_component->getBusCount(type, dir); ++b)
                    if (m_component->getBusInfo(type, dir, b, bus) == kResultOk)
                        info.buses.push_back(std::string(type == kAudio ? "audio " : "event ") +
                                             (dir == kInput ? "in " : "out ") + std::to_string(b) + ": " +
                                             Narrow(bus.name) + ", " + std::to_string(bus.channelCount) +
                                             " channels, " + (bus.busType == kMain ? "main" : "aux"));
        info.latency = int32_t(m_processor->getLatencySamples());
        info.parameters = m_controller->getParameterCount();
        std::vector<std::pair<UnitID, int32_t>> unitsAndFlags;
        for (int32_t i = 0; i < info.parameters; ++i)
        {
            ParameterInfo p{};
            m_controller->getParameterInfo(i, p);
            info.parameterIds.push_back(p.id);
            info.parameterNames.push_back(Narrow(p.title));
            info.parameterSteps.push_back(p.stepCount);
            // Index i here is the parameter's index; ScanUnits needs unit and flags together to
            // find the program change parameters.
            unitsAndFlags.push_back({p.unitId, p.flags});
            // If several parameters carry the flag, the last one is kept.
            if (p.flags & ParameterInfo::kIsBypass)
                m_bypassId = info.bypassId = int64_t(p.id);
        }
        ScanUnits(info, unitsAndFlags);
        return info;
    }

    // Prepares the plug-in in the order VST3 asks for: inactive, bus arrangement, bus activation,
    // setupProcessing, setActive, setProcessing. A false return from any step leaves m_active
    // false, so a later Deactivate does nothing.
    bool Setup(double rate, int32_t maxFrames, int32_t channels) override
    {
        const Entry call("setupProcessing");
        // Arrangements and processing setup may change only while the component is inactive, so a
        // second Setup first takes the instance down.
        Deactivate();
        m_rate = rate;
        int32_t trackIn = setupInputs > 0 ? setupInputs : channels;
        m_silentSecondInput = false;
        if (vst3SavedEventInputMap)
        {
            // The saved map fits only a plug-in with the event input it was made for.
            const bool fits = m_component->getBusCount(kEvent, kInput) > 0;
            // The saved map feeds a plug-in with an event input one audio channel, and another one
            // two, the second being the host's silence. The output is stereo either way, whatever
            // channels asked for.
            trackIn = fits ? 1 : 2;
            channels = 2;
            m_silentSecondInput = !fits;
        }
        m_silence.assign(size_t(std::max(maxFrames, 0)), 0.0f);
        SpeakerArrangement in = trackIn == 1 ? kSpeakerM : kStereo, out = channels == 1 ? kSpeakerM : kStereo;
        // An instrument without an audio input gets an arrangement for the output alone.
        const int32_t inputs = m_component->getBusCount(kAudio, kInput) > 0 ? 1 : 0;
        m_busIn = trackIn;
        m_busOut = channels;
        if (m_processor->setBusArrangements(&in, inputs, &out, 1) != kResultOk)
        {
            // An effect of another width (a mono one) keeps its own arrangement and gets the
            // first channels of the host's buffers, as on a track of another width.
            SpeakerArrangement own = 0;
            if (m_processor->getBusArrangement(kOutput, 0, own) != kResultOk || own == 0)
                return false;
            // An arrangement has one bit per speaker, so the set bits are its channels: 0b11 gives
            // 2. A mono effect on a stereo track has one bit, m_busOut becomes min(2, 1) = 1, and
            // Process hands it the first buffer only.
            m_busOut = std::min(channels, int32_t(__builtin_popcountll(own)));
            own = 0;
            if (inputs && m_processor->getBusArrangement(kInput, 0, own) == kResultOk)
                m_busIn = std::min(trackIn, int32_t(__builtin_popcountll(own)));
        }
        // Switches on every bus, audio and event, in and out: t is the media type and d the
        // direction.
        for (int32_t d = 0; d < 2; ++d)
            for (int32_t t = 0; t < 2; ++t)
                for (int32_t b = 0; b < m_component->getBusCount(t, d); ++b)
                    m_component->activateBus(t, d, b, 1);
        ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, maxFrames, rate};
        // With setsUpTwice the same setup is sent again before activation, as a plug-in must bear
        // from a host.
        for (int32_t call = 0; call < (setsUpTwice ? 2 : 1); ++call)
            if (m_processor->setupProcessing(setup) != kResultOk)
                return false;
        m_component->setActive(1);
        m_processor->setProcessing(1);
        // Only now do Deactivate, Reactivate and StopProcessing have something to act on.
        m_active = true;
        m_outEvents.events.reserve(4096);
        // Room for a block's buffers, automation and events made here, not per block.
        m_inPointers.reserve(size_t(std::max(channels, 2)));
        // The pointer lists are rebuilt in each block, and with this room that needs no
        // allocation. The input list has room for two at least, for the silent second input.
        m_outPointers.reserve(size_t(channels));
        // Never shrinks, so queues that grew for a larger block in an earlier run keep their room.
        m_changes.queues.resize(std::max<size_t>(m_changes.queues.size(), 64));
        for (Queue& q : m_changes.queues)
            q.points.reserve(4);
        m_events.events.reserve(1024);
        return true;
    }

    // Turns the component off and on without a new setupProcessing, so rate, block size and buses
    // stay as Setup left them. The inner block ends the setActive entry before the one for
    // setProcessing begins.
    bool Reactivate() override
    {
        if (!m_active)
            return false;
        {
            const Entry call("setActive");
            Deactivate();
            m_component->setActive(1);
        }
        const Entry call("setProcessing");
        m_processor->setProcessing(1);
        m_active = true;
        return true;
    }

    void Process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 const std::vector<MHostMIDI>& midi, const std::vector<MHostAutomation>& automation) override
    {
        // The block's length is that of the first output. Without outputs it is 0, and RunBlock
        // then gets null buses: a block that carries only events and parameter changes.
        const int32_t frames = outputs.empty() ? 0 : int32_t(outputs[0].size());
        std::vector<float*>& in = m_inPointers;
        std::vector<float*>& out = m_outPointers;
        in.clear();
        out.clear();
        for (auto& c : outputs)
            out.push_back(c.data());
        if (inPlace)
        {
            // In place, the input samples are copied into the output buffers and both buses get
            // the same pointers. Those pointers were taken before the copy, so each input must fit
            // the room its output already has, or the assignment would move the buffer.
            for (size_t c = 0; c < outputs.size() && c < inputs.size(); ++c)
                outputs[c] = inputs[c];
            in = out;
        }
        else
            for (const auto& c : inputs)
                in.push_back(const_cast<float*>(c.data()));
        if (m_silentSecondInput && frames <= int32_t(m_silence.size()))
        {
            // Cleared in each block, because the plug-in is free to write into the buffers it is
            // given. The buffer replaces a second input the caller may have passed; a block longer
            // than Setup's maxFrames goes without it.
            std::fill(m_silence.begin(), m_silence.end(), 0.0f);
            in.resize(std::max<size_t>(in.size(), 2));
            in[1] = m_silence.data();
        }
        AudioBusBuffers inBus{}, outBus{};
        // The plug-in is told no more channels than its bus took in Setup and no more than there
        // are pointers for: two buffers on a bus of one channel give 1.
        inBus.numChannels = std::min(int32_t(in.size()), m_busIn);
        inBus.channelBuffers32 = in.data();
        outBus.numChannels = std::min(int32_t(out.size()), m_busOut);
        outBus.channelBuffers32 = out.data();
        RunBlock(frames, frames > 0 ? &inBus : nullptr, frames > 0 ? &outBus : nullptr, midi, automation);
    }

    // An empty result stands for a refused getState as well as for a component that wrote nothing.
    std::vector<uint8_t> SaveState() override
    {
        const Entry call("getState");
        Stream stream;
        if (m_component->getState(&stream) != kResultOk)
            return {};
        return stream.bytes;
    }

    bool LoadState(const std::vector<uint8_t>& state) override
    {
        const StateHold hold(*this);
        const Entry call("setState");
        Stream stream;
        stream.bytes = state;
        if (m_component->setState(&stream) != kResultOk)
            return false;
        // The controller is given what the component now reports, not the bytes passed in, so it
        // follows whatever the component made of them.
        SyncController();
        return true;
    }

    double GetParameter(uint32_t id) override
    {
        const Entry call("getParamNormalized");
        return m_controller->getParamNormalized(id);
    }

    // A GUI-side change: the controller takes it, and the processor gets it with the next
    // block, which this host runs at once without audio.
    void SetParameter(uint32_t id, double value) override
    {
        const Entry call("setParamNormalized");
        m_controller->setParamNormalized(id, value);
        // Without an output bus RunBlock does not move the transport, so setting a parameter
        // leaves samplePosition and ppq as they were. The value sits at offset 0 of the 32 frames.
        RunBlock(32, nullptr, nullptr, {}, {{id, 0, value}});
    }

    std::string GetParameterText(uint32_t id) override
    {
        const Entry call("getParamStringByValue");
        String128 text = {};
        m_controller->getParamStringByValue(id, m_controller->getParamNormalized(id), text);
        std::string out;
        for (size_t k = 0; k < 128 && text[k]; ++k)
            out += char(text[k]);
        return out;
    }

    bool SetBypass(bool on) override
    {
        // Negative until Scan has met a parameter flagged as bypass, so SetBypass works only after
        // a Scan.
        if (m_bypassId < 0)
            return false;
        SetParameter(uint32_t(m_bypassId), on ? 1.0 : 0.0);
        return true;
    }

    // VST3 has no such question for a plug-in; 0 is the answer whatever is asked.
    int32_t CanDo(const std::string&) override { return 0; }

    bool GetEditorSize(int32_t& width, int32_t& height) override
    {
        const Entry call("getSize");
        if (!m_controller)
            return false;
        // The view is made on the first question and kept, so OpenEditor attaches the very view
        // whose size was told. It gets its frame at once, which lets it reach the run loop before
        // it is attached.
        if (!m_view)
        {
            m_view = m_controller->createView("editor");
            if (!m_view)
                return false;
            m_view->setFrame(&m_frame);
        }
        ViewRect rect{};
        if (m_view->getSize(&rect) != kResultOk)
            return false;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        return true;
    }
    bool OpenEditor(uintptr_t window) override
    {
        const Entry call("attached");
        int32_t w = 0, h = 0;
        if (!GetEditorSize(w, h))
            return false;
        // An X11 window is a number, passed below in the pointer argument as VST3 defines it for
        // this type. On a refusal the view stays, for CloseEditor to let go.
        if (m_view->isPlatformTypeSupported("X11EmbedWindowID") != kResultTrue)
            return false;
        return m_view->attached(reinterpret_cast<void*>(window), "X11EmbedWindowID") == kResultOk;
    }
    void IdleEditor() override { m_frame.Idle(); }
    // Lets the view go by release alone, without removed and without taking the frame back, unlike
    // CloseEditor. m_view becomes null, so a later Close does not touch it again.
    bool DropEditorView() override
    {
        const Entry call("release");
        if (!m_view)
            return false;
        m_view->release();
        m_view = nullptr;
        return true;
    }
    // Changes the controller only; unlike SetParameter it runs no block, so the processor does not
    // hear of it.
    void SetControllerValue(uint32_t id, double value) override
    {
        const Entry call("setParamNormalized");
        m_controller->setParamNormalized(id, value);
    }
    bool ResizeEditor(int32_t& width, int32_t& height) override
    {
        const Entry call("onSize");
        if (!m_view || m_view->canResize() != kResultTrue)
            return false;
        ViewRect rect{0, 0, width, height};
        // The view may change the wish first, then the window may change it again, and onSize gets
        // the final size. Asked for 801 wide, a view that takes steps of 10 can make it 800, and a
        // window with room for 790 leaves a rect from 0 to 790.
        if (m_view->checkSizeConstraint(&rect) != kResultOk)
            return false;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        // width and height already hold the view's constrained size here, so the caller sees that
        // size even when the window refuses.
        if (resizeEditorWindow && !resizeEditorWindow(width, height))
            return false;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        return m_view->onSize(&rect) == kResultOk;
    }
    void CloseEditor() override
    {
        const Entry call("removed");
        if (!m_view)
            return;
        // removed comes while the frame is still set, so the view can unregister its timers and
        // descriptors through it. The frame goes next and the host's reference last.
        m_view->removed();
        m_view->setFrame(nullptr);
        m_view->release();
        m_view = nullptr;
    }

    // Safe after an Open that failed at any step: each object is let go as far as it was made.
    void Close() override
    {
        const Entry call("terminate");
        CloseEditor();
        if (m_processor)
            Deactivate();
        if (m_controller)
        {
            if (m_controllerInitialized)
            {
                // Taken away before terminate, so the controller gives back its reference to the
                // handler while both still live.
                m_controller->setComponentHandler(nullptr);
                m_controller->terminate();
            }
            m_controller->release();
        }
        // A component that was made but not initialized is only released.
        if (m_component && m_componentInitialized)
            m_component->terminate();
        if (m_processor)
            m_processor->release();
        if (m_component)
            m_component->release();
        m_controllerInitialized = m_componentInitialized = m_separateController = false;
        m_processor = nullptr;
        m_controller = nullptr;
        m_component = nullptr;
        if (m_factory)
            m_factory->release();
        // The pointers are cleared as they are let go, so a second Close, such as the destructor's
        // after an explicit one, finds nothing to do.
        m_factory = nullptr;
        // The audio thread has run the plug-in's code, so it ends before the module exits and its
        // code is unmapped.
        StopAudioThread();
        if (m_entered)
        {
            using Exit = bool (*)();
            if (auto exit = reinterpret_cast<Exit>(dlsym(m_library, "ModuleExit")))
                exit();
        }
        m_entered = false;
        if (m_library)
            dlclose(m_library);
        m_library = nullptr;
    }

    // Lets the instance go but keeps the module and factory loaded, with or without terminate
    // before the release as the caller chooses. A view that is still open is left for CloseEditor
    // or Close. The pointers are null afterwards, so Process, the state calls and the parameter
    // calls are no longer allowed.
    void ReleaseInstance(bool terminateFirst) override
    {
        const Entry call(terminateFirst ? "terminate" : "release");
        Deactivate();
        if (terminateFirst)
        {
            m_controller->setComponentHandler(nullptr);
            m_controller->terminate();
            m_component->terminate();
        }
        m_controllerInitialized = m_componentInitialized = false;
        // Each pointer came from its own createInstance or queryInterface and owns one reference,
        // so all three are released even when they belong to a single object.
        m_controller->release();
        m_processor->release();
        m_component->release();
        m_processor = nullptr;
        m_controller = nullptr;
        m_component = nullptr;
    }

    // Runs the same objects through terminate and initialize a second time. They come back
    // inactive: Setup has to be called again before Process, and Reactivate returns false until
    // then.
    bool Reinitialize() override
    {
        const Entry call("terminate");
        CloseEditor();
        Deactivate();
        m_controller->setComponentHandler(nullptr);
        m_controller->terminate();
        m_component->terminate();
        // Cleared before the new attempts and set one by one after each success, so Close
        // terminates just what was initialized again.
        m_controllerInitialized = m_componentInitialized = false;
        if (m_component->initialize(&m_application) != kResultOk)
            return false;
        m_componentInitialized = true;
        if (m_controller->initialize(&m_application) != kResultOk)
            return false;
        m_controllerInitialized = true;
        m_controller->setComponentHandler(&m_handler);
        SyncController();
        return true;
    }

    // The return value says whether the controller offers MIDI mapping at all, mapped whether this
    // controller number has a parameter; id means something only when mapped is true.
    bool MidiControllerAssignment(int32_t bus, int16_t channel, int16_t controller, bool& mapped,
                                  uint32_t& id) override
    {
        const Entry call("getMidiControllerAssignment");
        mapped = false;
        id = 0;
        IMidiMapping* mapping = nullptr;
        if (m_controller->queryInterface(IMidiMapping::iid.bytes, reinterpret_cast<void**>(&mapping)) !=
                kResultOk ||
            !mapping)
            return false;
        ParamID found = 0;
        mapped = mapping->getMidiControllerAssignment(bus, channel, controller, found) == kResultOk;
        id = found;
        // queryInterface gave a reference of its own, which goes back here on both outcomes.
        mapping->release();
        return true;
    }

    // Where Handler's calls arrive. All are recorded by name, but only performEdit carries a value
    // and so also counts as automation.
    void OnHandler(const char* name, ParamID id, double value, bool isEdit)
    {
        Record(name);
        if (isEdit)
            RecordAutomation({id, 0, value});
    }

private:
    // The units and program lists as a host reads them for its program box; a list counts as
    // selectable when a unit that uses it has a parameter flagged as its program change.
    void ScanUnits(MHostPluginInfo& info, const std::vector<std::pair<UnitID, int32_t>>& unitsAndFlags)
    {
        // A controller without units is normal: info then keeps its starting values for units and
        // program lists.
        IUnitInfo* units = nullptr;
        if (m_controller->queryInterface(IUnitInfo::iid.bytes, reinterpret_cast<void**>(&units)) !=
                kResultOk ||
            !units)
            return;
        info.units = units->getUnitCount();
        for (int32_t l = 0; l < units->getProgramListCount(); ++l)
        {
            ProgramListInfo list{};
            if (units->getProgramListInfo(l, list) != kResultOk)
                continue;
            MHostProgramList programs;
            programs.name = Narrow(list.name);
            programs.programs = list.programCount;
            std::vector<std::string> names;
            // At most 4096 names are read, which bounds the work on a huge list, while
            // programs.programs still tells the full count.
            for (int32_t k = 0; k < std::min(list.programCount, 4096); ++k)
            {
                String128 name = {};
                if (units->getProgramName(list.id, k, name) == kResultOk)
                    names.push_back(Narrow(name));
            }
            // Counts the names that occur exactly once: "Init", "Init", "Pad" gives 1, as neither
            // "Init" is counted.
            for (const std::string& name : names)
                programs.distinctNames += std::count(names.begin(), names.end(), name) == 1;
            for (int32_t u = 0; u < info.units; ++u)
            {
                UnitInfo unit{};
                if (units->getUnitInfo(u, unit) != kResultOk || unit.programListId != list.id)
                    continue;
                // Ties a list to its parameter through the unit: the unit names the list, and the
                // parameter names the unit. One program change parameter in any unit using the
                // list is enough.
                for (const auto& [unitId, flags] : unitsAndFlags)
                    programs.selectable |=
                        unitId == unit.id && (flags & ParameterInfo::kIsProgramChange) != 0;
            }
            info.programLists.push_back(programs);
        }
        units->release();
    }

    // A separate controller gets the component's state, as hosts hand it over.
    void SyncController()
    {
        if (!m_separateController)
            return;
        Stream stream;
        if (m_component->getState(&stream) == kResultOk)
            m_controller->setComponentState(&stream);
    }

    // Leaves m_active set, because the component itself stays active; a later Deactivate still
    // sends setActive(0).
    void StopProcessing() override
    {
        const Entry call("setProcessing");
        if (m_active)
            m_processor->setProcessing(0);
    }

    // The reverse of Setup's last steps: processing stops before the component goes inactive. It
    // may be called at any time, as it does nothing when m_active is false.
    void Deactivate()
    {
        if (!m_active)
            return;
        m_processor->setProcessing(0);
        m_component->setActive(0);
        m_active = false;
    }

    // Runs one block: turns automation and MIDI into the plug-in's lists, calls process, then
    // records what came back and moves the transport. Null buses mean a block without audio.
    void RunBlock(int32_t frames, AudioBusBuffers* in, AudioBusBuffers* out,
                  const std::vector<MHostMIDI>& midi, const std::vector<MHostAutomation>& automation)
    {
        Changes& changes = m_changes;
        changes.hook = &blockValuesHook;
        // Grown to one queue per automation point, the most that can be needed, before the plug-in
        // gets pointers into the vector.
        if (changes.queues.size() < automation.size())
            changes.queues.resize(automation.size());
        // Points of one parameter that follow each other form one queue, as a host sends a
        // lane's points within a block.
        changes.count = 0;
        // Only neighbours are joined: ids 5, 5, 7 make two queues, while 5, 7, 5 make three, two
        // of them for parameter 5. A caller that wants one queue per parameter has to pass its
        // points together.
        for (size_t i = 0; i < automation.size(); ++i)
        {
            if (i == 0 || automation[i].id != automation[i - 1].id)
            {
                Queue& q = changes.queues[size_t(changes.count++)];
                q.id = automation[i].id;
                // Drops the points of an earlier block but keeps their room.
                q.points.clear();
            }
            changes.queues[size_t(changes.count - 1)].points.push_back({automation[i].offset, automation[i].value});
        }
        Events& events = m_events;
        events.events.clear();
        for (const MHostMIDI& m : midi)
        {
            Event e{};
            e.sampleOffset = m.offset;
            // The upper four bits are the kind of message and the lower four the channel: 0x93 is
            // a note-on for channel 3, counted from 0. Messages other than note-on and note-off
            // are left out of the block.
            const uint8_t status = m.bytes[0] & 0xF0;
            if (status == 0x90 || status == 0x80)
            {
                e.type = status == 0x90 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
                e.noteOn.channel = int16_t(m.bytes[0] & 0x0F);
                e.noteOn.pitch = m.bytes[1];
                // Scales 0 to 127 into 0 to 1, so 127 gives exactly 1. A note-on with velocity 0
                // is passed on as a note-on.
                if (status == 0x90)
                    e.noteOn.velocity = float(m.bytes[2]) / 127.0f;
                else
                    e.noteOff.velocity = float(m.bytes[2]) / 127.0f;
                e.noteOn.noteId = -1;
            }
            else
                continue;
            events.events.push_back(e); // past the room made at set-up only for a larger block
        }
        // Emptied before the call, so what is recorded afterwards comes from this block alone.
        m_outEvents.events.clear();
        m_outChanges.count = 0;
        // The position is that of the block's first frame, as it moves on only after process. The
        // flags tell the plug-in which fields it may use.
        ProcessContext context{};
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                        ProcessContext::kTimeSigValid | (playing ? uint32_t(ProcessContext::kPlaying) : 0u);
        context.sampleRate = m_rate;
        context.projectTimeSamples = samplePosition;
        context.projectTimeMusic = ppq;
        context.tempo = tempo;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        ProcessData data{};
        data.processMode = offline ? kOffline : kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = in ? 1 : 0;
        data.numOutputs = out ? 1 : 0;
        data.inputs = in;
        data.outputs = out;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &m_outChanges;
        data.inputEvents = &events;
        data.outputEvents = &m_outEvents;
        data.processContext = &context;
        // The lambdas hold references to data, context and the lists on this stack, and the output
        // events are read right below, so process must have returned before this statement ends.
        // The entry is made in the innermost lambda, on the thread that makes the call.
        RunOnAudioThread([&] {
            CallProcess([&] {
                const Entry call("process");
                m_processor->process(data);
            });
        });
        for (const Event& e : m_outEvents.events)
        {
            MHostMIDI m;
            m.offset = e.sampleOffset;
            if (e.type == Event::kNoteOnEvent || e.type == Event::kNoteOffEvent)
            {
                m.bytes[0] =
                    uint8_t((e.type == Event::kNoteOnEvent ? 0x90 : 0x80) | (e.noteOn.channel & 0x0F));
                m.bytes[1] = uint8_t(e.noteOn.pitch);
                const float v = e.type == Event::kNoteOnEvent ? e.noteOn.velocity : e.noteOff.velocity;
                // Rounded to the nearest step: a velocity of 0.5 gives 63.5 + 0.5, so 64.
                m.bytes[2] = uint8_t(v * 127.0f + 0.5f);
            }
            else if (e.type == Event::kDataEvent && e.data.bytes)
                std::memcpy(m.bytes, e.data.bytes, 3);
            RecordMIDI(m);
        }
        // Only a block with audio takes time. At 48000 Hz and tempo 120, 480 frames add 480 * 120
        // / (60 * 48000) = 0.02 quarter notes.
        if (out)
        {
            samplePosition += frames;
            ppq += frames * tempo / (60.0 * m_rate);
        }
    }

    void* m_library = nullptr;
    // True between a successful ModuleEntry and ModuleExit.
    bool m_entered = false;
    // How far Open or Reinitialize got, so that Close terminates only what was initialized.
    bool m_componentInitialized = false, m_controllerInitialized = false, m_separateController = false;
    IPluginFactory* m_factory = nullptr;
    IComponent* m_component = nullptr;
    IAudioProcessor* m_processor = nullptr;
    IEditController* m_controller = nullptr;
    Application m_application;
    Handler m_handler;
    Frame m_frame{*this};
    // Made by GetEditorSize, let go by CloseEditor or DropEditorView; null in between.
    IPlugView* m_view = nullptr;
    Events m_outEvents;
    OutChanges m_outChanges;
    Changes m_changes;
    Events m_events;
    std::vector<float*> m_inPointers, m_outPointers;
    char m_classId[16] = {};
    std::string m_name;
    // Wider than a ParamID, so -1 can mean none without taking a value from the ids.
    int64_t m_bypassId = -1;
    double m_rate = 48000;
    int32_t m_busIn = 2, m_busOut = 2; // the channels the buses took in Setup
    bool m_silentSecondInput = false;  // the host feeds the second input silence of its own
    std::vector<float> m_silence;
    // True from the end of Setup or Reactivate until Deactivate.
    bool m_active = false;
};

uint32_t Handler::release()
{
    // fetch_sub gives the count before the release, so 1 is taken off again: a count of 1 leaves
    // 0, the plug-in's last reference.
    const int32_t left = m_references.fetch_sub(1) - 1;
    if (left <= 0 && m_inside.load() > 0)
        m_host.handlerLetGoInsideCalls.fetch_add(1);
    // Held at 0, since a negative count would turn into a huge unsigned number.
    return uint32_t(std::max(left, 0));
}
void Handler::Call(const char* name, ParamID id, ParamValue value, bool perform)
{
    // Raised for the whole time the host records the call. If the plug-in's last reference goes
    // meanwhile, from another thread or from within, release sees a value above 0 and records it.
    m_inside.fetch_add(1);
    m_host.OnHandler(name, id, value, perform);
    m_inside.fetch_sub(1);
}
tresult Handler::beginEdit(ParamID id)
{
    Call("beginEdit", id, 0, false);
    return kResultOk;
}
tresult Handler::performEdit(ParamID id, ParamValue value)
{
    Call("performEdit", id, value, true);
    return kResultOk;
}
tresult Handler::endEdit(ParamID id)
{
    Call("endEdit", id, 0, false);
    return kResultOk;
}
// The flags are not acted on: the host records that a restart was asked for and goes on with the
// latency, buses and values it has.
tresult Handler::restartComponent(int32_t)
{
    Call("restartComponent", 0, 0, false);
    return kResultOk;
}
} // namespace

// The one function here visible to other sources; the host class stays in the unnamed namespace
// and is used through MPluginHost.
std::unique_ptr<MPluginHost> MMakeVST3Host()
{
    return std::make_unique<MVST3Host>();
}
