/*
 * Exercises events, the queues they post to and the targets whose member functions they call.
 * Connecting links a member function to an event; an immediate raise calls the handlers on the
 * spot, while a post keeps a payload with the event and an entry in a queue until a drain delivers
 * it. Many tests compare a shared text log, which shows both the order and the number of
 * deliveries. Targets, events and queues leave one another when destroyed, so scopes and
 * declaration order matter. Tests with several threads turn the global lock on first, except the
 * one about posting before that mark.
 */
#include "core/events/MEvent.h"
#include "core/errors/MException.h"

#include "TextTestUtil.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A handler owner that writes what it receives into a shared log.
class Recorder : public MEventTarget
{
public:
    // The log is only pointed to, so it must outlive the recorder.
    Recorder(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void OnValue(MValueEventPayload* p) { m_log->push_back(m_name + ":" + std::to_string(p->value)); }
    void OnText(MTextEventPayload* p) { m_log->push_back(m_name + ":" + thrumwell::test::Readable(p->text)); }
    // Takes the base payload, so it can be connected to events of different payload types. It logs
    // only the name.
    void OnAny(MEventPayload*) { m_log->push_back(m_name); }
    void Throw(MValueEventPayload*) { throw MException(MString(), "handler failed", 0); }
    // An exception from outside the library's own type, so that delivery has to contain both
    // kinds.
    void ThrowOther(MValueEventPayload*) { throw std::runtime_error("not ours"); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Leaves the other payload fields at their defaults.
MValueEventPayload Value(int64_t v)
{
    MValueEventPayload p;
    p.value = v;
    return p;
}

// Turns the global event lock on for tests that use threads.
struct MultiThreaded
{
    // The mark holds for the whole process. Declared first in a test, this object goes last, after
    // the local targets and events have left one another under the lock.
    MultiThreaded() { MEventLock::SetMultiThreaded(true); }
    // Later tests count on the mark being off again, and one of them asserts it.
    ~MultiThreaded() { MEventLock::SetMultiThreaded(false); }
};

class MEventTest : public ::testing::Test
{
protected:
    // Runs after the test body's local objects are gone, so an entry left behind by a destroyed
    // event shows up here.
    void TearDown() override { EXPECT_EQ(queue.GetCount(), 0); }

    std::vector<std::string> log;
    // A fixture member outlives the events made in a test body, which may still have to take their
    // entries out when they go.
    MEventQueue queue;
};

} // namespace

TEST_F(MEventTest, PostsAreDeliveredInPostOrderAcrossEventsAndAfterImmediateOnes)
{
    Recorder r1(&log, "r1"), r2(&log, "r2");
    MValueEvent a, b;
    a.Connect(&r1, &Recorder::OnValue);
    a.Connect(&r2, &Recorder::OnValue);
    b.Connect(&r1, &Recorder::OnValue);

    EXPECT_TRUE(a.Post(&queue, Value(1)));
    EXPECT_TRUE(b.Post(&queue, Value(2)));
    EXPECT_TRUE(a.Post(&queue, Value(3)));
    EXPECT_TRUE(a.Post(&queue, Value(4)));
    // The queue counts posts, not handler calls. These four entries lead to seven calls, because
    // "a" has two handlers.
    EXPECT_EQ(queue.GetCount(), 4);
    EXPECT_EQ(a.GetPendingCount(), 3);

    MValueEventPayload now = Value(9);
    EXPECT_TRUE(b.ExecuteImmediately(&now));
    // The immediate raise does not wait for the queue: 9 arrives while the values 1 to 4 are still
    // pending.
    EXPECT_EQ(log, (std::vector<std::string>{"r1:9"}));

    queue.ExecutePendingEvents();
    // Entries come in post order, and the handlers of each entry in connection order.
    EXPECT_EQ(log,
              (std::vector<std::string>{"r1:9", "r1:1", "r2:1", "r1:2", "r1:3", "r2:3", "r1:4", "r2:4"}));
    EXPECT_EQ(a.GetPendingCount(), 0);
}

TEST_F(MEventTest, PostsMadeDuringADrainWaitForTheNextOne)
{
    struct Reposter : MEventTarget
    {
        MValueEvent* event;
        MEventQueue* queue;
        int calls = 0;
        void OnValue(MValueEventPayload* p)
        {
            ++calls;
            // Value 1 leads to 2 and then to 3, where the chain stops. A drain that also took new
            // entries would make all three calls at once and could run without end for a handler
            // that always posts again.
            if (p->value < 3)
                event->Post(queue, Value(p->value + 1));
        }
    } reposter;
    MValueEvent event;
    reposter.event = &event;
    reposter.queue = &queue;
    event.Connect(&reposter, &Reposter::OnValue);
    event.Post(&queue, Value(1));
    queue.ExecutePendingEvents();
    EXPECT_EQ(reposter.calls, 1);
    queue.ExecutePendingEvents();
    queue.ExecutePendingEvents();
    EXPECT_EQ(reposter.calls, 3);
}

TEST_F(MEventTest, PostWithoutHandlersIsDropped)
{
    Recorder r(&log, "r");
    MValueEvent event;
    // Nobody is connected, so nothing is stored. The handler connected next must not receive the
    // earlier value.
    EXPECT_FALSE(event.Post(&queue, Value(1)));
    event.Connect(&r, &Recorder::OnValue);
    queue.ExecutePendingEvents();
    EXPECT_TRUE(log.empty());
    MValueEventPayload p = Value(1);
    // Shows that the connection works, so the empty log above was not due to a broken handler.
    EXPECT_TRUE(event.ExecuteImmediately(&p));
}

TEST_F(MEventTest, ConnectOnceAddsNothingTwiceConnectDoes)
{
    Recorder r(&log, "r");
    MValueEvent event;
    EXPECT_TRUE(event.ConnectOnce(&r, &Recorder::OnValue));
    EXPECT_FALSE(event.ConnectOnce(&r, &Recorder::OnValue));
    // A duplicate is the same target with the same member function; one of the two alone is not
    // enough.
    EXPECT_TRUE(event.ConnectOnce(&r, &Recorder::OnAny)); // another member
    event.Connect(&r, &Recorder::OnValue);
    EXPECT_EQ(event.GetHandlerCount(), 3);
    // The target counts the events it is connected to, not its handlers, so three handlers on one
    // event count as one.
    EXPECT_EQ(r.GetConnectionCount(), 1);
    MValueEventPayload p = Value(5);
    event.ExecuteImmediately(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"r:5", "r", "r:5"}));
}

TEST_F(MEventTest, DestroyedTargetLeavesEveryEvent)
{
    MValueEvent a, b;
    Recorder stays(&log, "stays");
    {
        Recorder goes(&log, "goes");
        a.Connect(&goes, &Recorder::OnValue);
        a.Connect(&stays, &Recorder::OnValue);
        b.Connect(&goes, &Recorder::OnValue);
        b.Connect(&goes, &Recorder::OnAny);
        // Three handlers, but only two events.
        EXPECT_EQ(goes.GetConnectionCount(), 2);
    }
    // Leaving takes out all handlers of the target, the two on "b" included, and keeps those of
    // other targets.
    EXPECT_EQ(a.GetHandlerCount(), 1);
    EXPECT_EQ(b.GetHandlerCount(), 0);
    MValueEventPayload p = Value(1);
    a.ExecuteImmediately(&p);
    EXPECT_FALSE(b.ExecuteImmediately(&p));
    EXPECT_EQ(log, (std::vector<std::string>{"stays:1"}));
}

// Closing a plug-in disconnects thousands of targets: a target leaving many events, or
// events leaving a target, moves no list block (nothing is allocated), and the handlers of
// other targets stay in their order.
TEST_F(MEventTest, DisconnectingManyEventsAllocatesNothingAndKeepsTheOthers)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    constexpr int kEvents = 64;
    // Disconnecting can start from the target, for all its events, or from each event, for one
    // target. Both ways must give the same result.
    for (const bool targetGoes : {true, false})
    {
        SCOPED_TRACE(targetGoes);
        log.clear();
        log.reserve(4 * kEvents);
        auto events = std::make_unique<MValueEvent[]>(kEvents);
        Recorder goes(&log, "goes"), before(&log, "before"), after(&log, "after");
        goes.ReserveConnections(kEvents);
        for (int i = 0; i < kEvents; ++i)
        {
            events[i].Connect(&before, &Recorder::OnValue);
            events[i].Connect(&goes, &Recorder::OnValue);
            // Every third event holds the leaving target twice in a row, so removing only the
            // first match would leave a handler behind.
            if (i % 3 == 0)
                events[i].Connect(&goes, &Recorder::OnAny);
            events[i].Connect(&after, &Recorder::OnValue);
        }
        ASSERT_EQ(goes.GetConnectionCount(), kEvents);
        {
            // Counts only the disconnecting; the connects above may allocate.
            thrumwell::test::AllocationCounter counter;
            if (targetGoes)
                goes.DisconnectAll();
            else
                for (int i = 0; i < kEvents; ++i)
                    events[i].DisconnectTarget(&goes);
            EXPECT_EQ(counter.Allocations(), 0);
        }
        EXPECT_EQ(goes.GetConnectionCount(), 0);
        for (int i = 0; i < kEvents; ++i)
        {
            // The two handlers that stay stood on either side of the gap, so their order below
            // shows that closing it moved nothing out of place.
            EXPECT_EQ(events[i].GetHandlerCount(), 2) << i;
            MValueEventPayload p = Value(i);
            events[i].ExecuteImmediately(&p);
        }
        ASSERT_EQ(log.size(), size_t(2 * kEvents));
        for (int i = 0; i < kEvents; ++i)
        {
            EXPECT_EQ(log[size_t(2 * i)], "before:" + std::to_string(i));
            EXPECT_EQ(log[size_t(2 * i + 1)], "after:" + std::to_string(i));
        }
    }
}

TEST_F(MEventTest, DestroyedEventLeavesQueueAndTargets)
{
    Recorder r(&log, "r");
    MValueEvent survivor;
    survivor.Connect(&r, &Recorder::OnValue);
    {
        MValueEvent gone;
        gone.Connect(&r, &Recorder::OnValue);
        gone.Post(&queue, Value(1));
        // The survivor's post lies between two posts of the event that goes, so entries must come
        // out on both sides of it.
        survivor.Post(&queue, Value(2));
        gone.Post(&queue, Value(3));
        EXPECT_EQ(r.GetConnectionCount(), 2);
    }
    EXPECT_EQ(r.GetConnectionCount(), 1);
    EXPECT_EQ(queue.GetCount(), 1);
    queue.ExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"r:2"}));
}

// Events leave a queue nobody drained in any order (instances closing first to last, last to
// first, every third): what stays is delivered in post order, and events posted after the
// departures queue behind it, whether their tickets still hold or their entries moved.
TEST_F(MEventTest, EventsLeavingAnUndrainedQueueInAnyOrderKeepTheOthersInOrder)
{
    struct Case
    {
        const char* name;
        // Tells whether the event with this index is destroyed, given the number of events.
        bool (*leaves)(int index, int count);
        int drainedFirst; // posts the GUI drained before the others came
    };
    const Case cases[] = {
        {"first to last", [](int i, int n) { return i < n / 2; }, 0},
        {"last to first", [](int i, int n) { return i >= n / 2; }, 0},
        {"every third", [](int i, int) { return i % 3 == 0; }, 0},
        {"all but one", [](int i, int n) { return i != n / 3; }, 0},
        {"after a drain", [](int i, int) { return i % 2 == 1; }, 40},
    };
    constexpr int kEvents = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        Recorder r(&got, "r");
        std::vector<std::unique_ptr<MValueEvent>> events;
        std::vector<std::string> expected;
        for (int i = 0; i < kEvents; ++i)
        {
            events.push_back(std::make_unique<MValueEvent>());
            events.back()->Connect(&r, &Recorder::OnValue);
        }
        // Every event waits once; every seventh twice (its entries are looked for).
        std::vector<std::pair<int, int>> posts;
        // Each post is an event index and a value. Second posts get values from 300 up, so event 7
        // posts 7 and later 307, and the log can tell them apart.
        for (int i = 0; i < kEvents; ++i)
            posts.push_back({i, i});
        for (int i = 0; i < kEvents; i += 7)
            posts.push_back({i, kEvents + i});
        // The GUI drained the first ones (the queue started over), then the rest came.
        for (size_t i = 0; i < posts.size(); ++i)
        {
            // Drains just before the post with this number. At 0 the queue is still empty and
            // nothing is delivered.
            if (int(i) == c.drainedFirst)
                queue.ExecutePendingEvents();
            ASSERT_TRUE(events[size_t(posts[i].first)]->Post(&queue, Value(posts[i].second)));
        }
        // These were delivered before any event left, so they are expected even from events
        // destroyed afterwards.
        for (int i = 0; i < c.drainedFirst; ++i)
            expected.push_back("r:" + std::to_string(posts[size_t(i)].second));
        // The destruction always runs in index order; the case only chooses which events go.
        for (int i = 0; i < kEvents; ++i)
            if (c.leaves(i, kEvents))
                events[size_t(i)].reset();
        std::vector<int> later;
        for (int i = 0; i < kEvents; ++i)
            if (events[size_t(i)])
            {
                // The new values start at 600 and have to arrive after everything that still
                // waited.
                ASSERT_TRUE(events[size_t(i)]->Post(&queue, Value(2 * kEvents + i)));
                later.push_back(i);
            }
        int64_t waiting = 0;
        for (auto& e : events)
            waiting += e ? e->GetPendingCount() : 0;
        // The queue's own count must agree with the sum over the remaining events, or removal left
        // a stale entry or took one too many.
        EXPECT_EQ(queue.GetCount(), waiting);
        // Of the posts not yet delivered, those of destroyed events drop out and the rest keep
        // their order.
        for (size_t i = size_t(c.drainedFirst); i < posts.size(); ++i)
            if (events[size_t(posts[i].first)])
                expected.push_back("r:" + std::to_string(posts[i].second));
        for (int i : later)
            expected.push_back("r:" + std::to_string(2 * kEvents + i));
        queue.ExecutePendingEvents();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(queue.GetCount(), 0);
    }
}

// A payload taken by a direct call (a set-up delivering its notice at once) leaves its queue
// entry behind: the event that goes takes every entry of its own with it all the same.
TEST_F(MEventTest, AnEventWhosePayloadsWereTakenDirectlyLeavesNoEntryBehind)
{
    struct Case
    {
        // How many payloads the event posts, and how many of them are then delivered by a direct
        // call.
        int posts, direct;
    };
    for (Case c : {Case{1, 1}, Case{2, 1}, Case{2, 2}, Case{3, 1}})
    {
        SCOPED_TRACE(std::to_string(c.posts) + " posts, " + std::to_string(c.direct) + " taken directly");
        std::vector<std::string> got;
        Recorder r(&got, "r");
        MValueEvent before, after;
        before.Connect(&r, &Recorder::OnValue);
        after.Connect(&r, &Recorder::OnValue);
        // One entry before those of the leaving event and one after them show that removal keeps
        // its neighbours.
        before.Post(&queue, Value(-1));
        {
            MValueEvent gone;
            gone.Connect(&r, &Recorder::OnValue);
            for (int i = 0; i < c.posts; ++i)
                gone.Post(&queue, Value(i));
            for (int i = 0; i < c.direct; ++i)
                gone.ExecutePendingEvent();
        }
        after.Post(&queue, Value(-2));
        // Only the entries of "before" and "after" are left, however many payloads were taken
        // directly.
        EXPECT_EQ(queue.GetCount(), 2);
        // Forgets the direct deliveries, so the comparison covers the drain alone.
        got.clear();
        queue.ExecutePendingEvents();
        EXPECT_EQ(got, (std::vector<std::string>{"r:-1", "r:-2"}));
    }
}

TEST_F(MEventTest, CancelPendingDropsPayloadsAndQueueEntries)
{
    Recorder r(&log, "r");
    MTextEvent text;
    MValueEvent value;
    text.Connect(&r, &Recorder::OnText);
    value.Connect(&r, &Recorder::OnValue);
    MTextEventPayload p;
    // The length matters: a dropped payload then holds a heap block that has to be released.
    p.text = MString::FromCString("a text longer than the inline room of the string type, so on the heap");
    text.Post(&queue, p);
    value.Post(&queue, Value(7));
    text.Post(&queue, p);
    text.CancelPending();
    EXPECT_EQ(text.GetPendingCount(), 0);
    // The cancelled event's entries stood on both sides of this one, which must stay.
    EXPECT_EQ(queue.GetCount(), 1);
    queue.ExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"r:7"}));
}

// The lock-free marks follow every road that adds or removes handlers and payloads.
TEST_F(MEventTest, HintsFollowHandlersAndPendingPayloads)
{
    MValueEvent event;
    EXPECT_FALSE(event.HasHandlersHint());
    {
        // The inner scope ends the target before the event, so the handler mark has to be cleared
        // by the target's leaving.
        Recorder r(&log, "r");
        event.Connect(&r, &Recorder::OnValue);
        EXPECT_TRUE(event.HasHandlersHint());
        EXPECT_FALSE(event.HasPendingHint());
        event.Post(&queue, Value(1));
        event.Post(&queue, Value(2));
        EXPECT_TRUE(event.HasPendingHint());
        event.ExecutePendingEvent();
        EXPECT_TRUE(event.HasPendingHint()) << "one payload still waits";
        event.ExecutePendingEvent();
        EXPECT_FALSE(event.HasPendingHint());
        event.Post(&queue, Value(3));
        // Cancelling must clear the mark just as delivery does.
        event.CancelPending();
        EXPECT_FALSE(event.HasPendingHint());
        // Nothing is left to deliver: 1 and 2 were taken directly and 3 was cancelled, so the log
        // ends at two lines.
        queue.ExecutePendingEvents();
    }
    EXPECT_FALSE(event.HasHandlersHint()) << "the destroyed target left";
    EXPECT_EQ(log, (std::vector<std::string>{"r:1", "r:2"}));
}

TEST_F(MEventTest, PostedTextsArriveIntact)
{
    Recorder r(&log, "r");
    MTextEvent event;
    event.Connect(&r, &Recorder::OnText);
    for (const char* s :
         {"short", "a text longer than the inline room of the string type, so it is on the heap"})
    {
        // The payload object is gone before the drain, so the event has to keep the text itself.
        MTextEventPayload p;
        p.text = MString::FromCString(s);
        event.Post(&queue, p);
    }
    queue.ExecutePendingEvents();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "r:short");
    EXPECT_EQ(log[1], "r:a text longer than the inline room of the string type, so it is on the heap");
}

TEST_F(MEventTest, FailingHandlersDoNotStopTheOthers)
{
    // Static, so that the sink below can use it without a capture.
    static std::vector<std::string> traced;
    traced.clear();
    // The sink set before is kept and put back below, so later tests do not write into this list.
    MTraceSink previous = MSetTraceSink(
        [](const MString& text) noexcept { traced.push_back(thrumwell::test::Readable(text)); });
    Recorder r(&log, "r");
    MValueEvent onlyFailing, mixed;
    onlyFailing.Connect(&r, &Recorder::Throw);
    onlyFailing.Connect(&r, &Recorder::ThrowOther);
    mixed.Connect(&r, &Recorder::Throw);
    mixed.Connect(&r, &Recorder::OnValue);
    MValueEventPayload p = Value(1);
    // False because no handler completed. One that does is enough for true, as the mixed event
    // shows.
    EXPECT_FALSE(onlyFailing.ExecuteImmediately(&p));
    EXPECT_TRUE(mixed.ExecuteImmediately(&p));
    EXPECT_EQ(log, (std::vector<std::string>{"r:1"}));
    onlyFailing.Post(&queue, Value(2));
    queue.ExecutePendingEvents();
    MSetTraceSink(previous);
    // Five calls threw, but only the two deliveries in which every handler failed left a trace,
    // each under the name of its own path. The mixed event left none.
    EXPECT_EQ(traced, (std::vector<std::string>{"SYSTEM EXCEPTION! MEvent::ExecuteImmediately",
                                                "SYSTEM EXCEPTION! MEvent::ExecutePendingEvent"}));
    MValueEvent none;
    EXPECT_FALSE(none.ExecuteImmediately(&p));
}

TEST_F(MEventTest, HandlersMayDestroyOtherTargetsDuringDelivery)
{
    struct Killer : MEventTarget
    {
        std::unique_ptr<Recorder>* victim;
        // Destroys a target that comes later in the handler list being walked.
        void Kill(MValueEventPayload*) { victim->reset(); }
    } killer;
    MValueEvent event;
    auto victim = std::make_unique<Recorder>(&log, "victim");
    Recorder last(&log, "last");
    killer.victim = &victim;
    event.Connect(&killer, &Killer::Kill);
    event.Connect(victim.get(), &Recorder::OnValue);
    event.Connect(&last, &Recorder::OnValue);
    MValueEventPayload p = Value(1);
    event.ExecuteImmediately(&p); // the walk may pass over "last" this once
    // Whether "last" was called is left open, so the only demand is that the destroyed target was
    // not.
    for (const std::string& entry : log)
        EXPECT_NE(entry, "victim:1");
    log.clear();
    // The victim's pointer is already null, so the killer changes nothing this time and the list
    // is walked in full.
    event.ExecuteImmediately(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"last:1"}));
}

TEST_F(MEventTest, HandlersConnectedDuringDeliveryWaitForTheNextRaise)
{
    struct Connector : MEventTarget
    {
        MValueEvent* event;
        Recorder* late;
        // Connecting once keeps the second raise from adding the handler again.
        void Add(MValueEventPayload*) { event->ConnectOnce(late, &Recorder::OnValue); }
    } connector;
    MValueEvent event;
    Recorder late(&log, "late");
    connector.event = &event;
    connector.late = &late;
    event.Connect(&connector, &Connector::Add);
    MValueEventPayload p = Value(1);
    event.ExecuteImmediately(&p);
    // A handler added during the walk is not called by that walk.
    EXPECT_TRUE(log.empty());
    event.ExecuteImmediately(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"late:1"}));
}

TEST_F(MEventTest, ForwardingRaisesAtOnceOrPostsToTheSameQueue)
{
    Recorder r(&log, "r");
    MValueEvent a, b;
    // An event can itself be a target, so one event's handler can be the raising of another.
    a.Connect(&b, &MValueEvent::PostOrExecute);
    b.Connect(&r, &Recorder::OnValue);
    MValueEventPayload p = Value(1);
    // No queue is involved in an immediate raise, so the forward is raised immediately too.
    a.ExecuteImmediately(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"r:1"}));
    EXPECT_EQ(queue.GetCount(), 0);

    a.Post(&queue, Value(2));
    queue.ExecutePendingEvents(); // delivers a, which posts b
    EXPECT_EQ(log.size(), 1u);
    // The forward was posted during the drain and so waits for the next one, as any such post
    // does.
    EXPECT_EQ(b.GetPendingCount(), 1);
    EXPECT_EQ(b.GetQueue(), &queue);
    queue.ExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"r:1", "r:2"}));
}

// Connecting may allocate (it happens off the audio thread); it leaves room for a payload, so
// the audio thread's post after it, and each one after a drain, stays off the heap.
TEST_F(MEventTest, PostsAfterConnectingStayOffTheHeap)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    Recorder r1(&log, "r1"), r2(&log, "r2");
    // Room for all nine entries, so that the log's own growth is not counted as an allocation of
    // the events.
    log.reserve(16);
    MValueEvent one, two;
    one.Connect(&r1, &Recorder::OnAny);
    two.Connect(&r1, &Recorder::OnAny);
    two.Connect(&r2, &Recorder::OnAny);
    thrumwell::test::AllocationCounter counter;
    // The first round uses the room made by connecting; the later ones show that a drain leaves
    // that room in place.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE(one.Post(&queue, Value(round)));
        EXPECT_TRUE(two.Post(&queue, Value(round)));
        queue.ExecutePendingEvents();
    }
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_EQ(log.size(), 9u);
}

// A parameter's row connects to several events at once: with the target's list reserved, the
// connects take nothing from the heap (a small payload's room is inside the event; a large
// one's is a block reserved at the connect), and a second payload before the drain moves to a
// heap block and arrives after the first.
TEST_F(MEventTest, ConnectsToAReservedTargetAllocateNothing)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    Recorder r(&log, "r");
    log.reserve(16);
    // One place for each of the three events connected below.
    r.ReserveConnections(3);
    MBareEvent bare;
    MValueEvent value;
    MTextEvent text;
    {
        thrumwell::test::AllocationCounter counter;
        bare.Connect(&r, &Recorder::OnAny);
        value.Connect(&r, &Recorder::OnValue);
        EXPECT_TRUE(bare.Post(&queue, MEventPayload()));
        EXPECT_TRUE(value.Post(&queue, Value(1)));
        // Inside the counted scope, so the delivery also has to do without the heap.
        queue.ExecutePendingEvents();
        EXPECT_EQ(counter.Allocations(), 0);
    }
    {
        thrumwell::test::AllocationCounter counter;
        text.Connect(&r, &Recorder::OnText);
        EXPECT_EQ(counter.Allocations(), 1);
    }
    EXPECT_EQ(r.GetConnectionCount(), 3);
    // The first of these two takes the event's inside room again, which the drain above freed.
    EXPECT_TRUE(value.Post(&queue, Value(2)));
    EXPECT_TRUE(value.Post(&queue, Value(3)));
    queue.ExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"r", "r:1", "r:2", "r:3"}));
}

// Most objects a closing instance destroys are targets nobody is (any longer) connected to:
// they go without the event lock, so the close pays no lock per object and does not queue
// behind another thread's post or drain.
TEST_F(MEventTest, TargetsConnectedToNothingGoWithoutTheLock)
{
    MultiThreaded on;
    // Four ways of being connected to nothing: never connected, only reserved, connected and then
    // left, and an event that nobody uses.
    auto unconnected = std::make_unique<Recorder>(&log, "a");
    auto reserved = std::make_unique<Recorder>(&log, "b");
    reserved->ReserveConnections(4);
    auto disconnected = std::make_unique<Recorder>(&log, "c");
    auto neverConnected = std::make_unique<MValueEvent>();
    MBareEvent source;
    source.Connect(disconnected.get(), &Recorder::OnAny);
    source.DisconnectTarget(disconnected.get());
    EXPECT_EQ(disconnected->GetConnectionCount(), 0);

    // The first promise tells this thread that the lock is taken, the second tells the holder to
    // let go.
    std::promise<void> held, release;
    std::thread holder([&] {
        // The result of entering has to be handed to the matching leave.
        const bool entered = MEventLock::Enter();
        held.set_value();
        // The limit keeps the test from hanging: if a destructor did wait for the lock, the holder
        // would give up after two seconds and the time check below would fail.
        release.get_future().wait_for(std::chrono::seconds(2));
        MEventLock::Leave(entered);
    });
    // The timing must not start before the other thread really holds the lock.
    held.get_future().wait();
    int64_t waits = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        thrumwell::test::AllocationCounter counter;
        // Asking an already disconnected target to leave must not take the lock either.
        disconnected->DisconnectAll();
        unconnected.reset();
        reserved.reset();
        disconnected.reset();
        neverConnected.reset();
        waits = counter.Waits();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    release.set_value();
    // The holder has to be finished before the last part, where this thread needs the lock itself.
    holder.join();
    // One second lies well below the two-second hold, so a slow machine does not look like a wait.
    EXPECT_LT(took, std::chrono::seconds(1)) << "sat out the other thread's hold";
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(waits, 0);
    }

    // A target still connected takes the lock and leaves its events as before.
    auto connected = std::make_unique<Recorder>(&log, "d");
    source.Connect(connected.get(), &Recorder::OnAny);
    connected.reset();
    EXPECT_EQ(source.GetHandlerCount(), 0);
}

// A host automating every parameter posts hundreds of notices before the GUI drains them: the
// queue has room for such a burst from the start and keeps it after each drain.
TEST_F(MEventTest, ABurstOfPostsStaysOffTheHeapBeforeAndAfterADrain)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    Recorder r(&log, "r");
    // Enough for the 1200 entries of three rounds, so the log does not grow while allocations are
    // counted.
    log.reserve(2000);
    std::vector<MValueEvent> events(400);
    for (MValueEvent& e : events)
        e.Connect(&r, &Recorder::OnAny);
    // A new queue instead of the fixture's, so the first round tests the room a queue has from the
    // start.
    MEventQueue fresh;
    thrumwell::test::AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        for (MValueEvent& e : events)
            EXPECT_TRUE(e.Post(&fresh, Value(round)));
        // Every event has its own entry; none are merged.
        EXPECT_EQ(fresh.GetCount(), 400);
        fresh.ExecutePendingEvents();
    }
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_EQ(log.size(), 1200u);
}

TEST_F(MEventTest, GlobalDeliveryStepDrainsTheGlobalQueue)
{
    Recorder r(&log, "r");
    MValueEvent event;
    event.Connect(&r, &Recorder::OnValue);
    // Without a queue of its own, an event given a null queue posts to the global one.
    event.Post(nullptr, Value(4));
    EXPECT_EQ(event.GetQueue(), &MEventQueue::Global());
    MExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"r:4"}));
    EXPECT_EQ(MEventQueue::Global().GetCount(), 0);
}

namespace
{

// Counts deliveries per sender and checks each sender's values arrive in order.
class OrderChecker : public MEventTarget
{
public:
    // The sender field carries a small index instead of an address. It must stay below the size of
    // the array.
    void OnValue(MValueEventPayload* p)
    {
        auto sender = reinterpret_cast<intptr_t>(p->sender);
        // After a mismatch the expected value restarts from the one received, so a single gap
        // counts once and not for every later value.
        if (p->value != next[sender])
            ++outOfOrder;
        next[sender] = p->value + 1;
        ++delivered;
    }
    int64_t next[8] = {};
    // Plain counters are enough, because in these tests only the draining thread calls the
    // handler.
    int64_t delivered = 0;
    int64_t outOfOrder = 0;
};

} // namespace

TEST_F(MEventTest, StressPostsFromManyThreadsWhileTheGuiThreadDrains)
{
    MultiThreaded on;
    OrderChecker checker;
    MValueEvent events[4];
    for (auto& e : events)
        e.Connect(&checker, &OrderChecker::OnValue);
    constexpr int kThreads = 4, kPosts = 5000;
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
            {
                MValueEventPayload p;
                p.sender = reinterpret_cast<void*>(intptr_t(t));
                p.value = i;
                // Each thread goes round all four events: thread 1 posts 0 to event 1, 1 to event
                // 2 and 3 to event 0. Its values then arrive in order only if the queue keeps the
                // order across events.
                events[(t + i) % 4].Post(&queue, p);
            }
            ++done;
        });
    // Both conditions are needed: the queue may be empty for a moment while threads still post,
    // and it may still hold entries when they are done.
    while (done.load() < kThreads || queue.GetCount() > 0)
        queue.ExecutePendingEvents();
    for (auto& t : posters)
        t.join();
    queue.ExecutePendingEvents();
    EXPECT_EQ(checker.delivered, int64_t(kThreads) * kPosts);
    EXPECT_EQ(checker.outOfOrder, 0);
}

// The GUI may be posted to from a worker before anything marks the process multi-threaded (a
// caption replaced from a loader thread): the drain and the posts still share the lock.
TEST_F(MEventTest, PostsFromAWorkerBeforeTheMultiThreadedMarkAreDrainedIntact)
{
    // A mark left on by an earlier test would turn this into the ordinary locked case.
    ASSERT_FALSE(MEventLock::IsMultiThreaded());
    OrderChecker checker;
    MValueEvent event;
    MTextEvent texts;
    event.Connect(&checker, &OrderChecker::OnValue);
    std::atomic<int64_t> textsSeen{0};
    struct TextCounter : MEventTarget
    {
        std::atomic<int64_t>* seen;
        void OnText(MTextEventPayload* p)
        {
            // The text must match the number in the same payload, so one mixed from two posts is
            // not counted.
            if (thrumwell::test::Readable(p->text) == "text " + std::to_string(p->value))
                ++*seen;
        }
    } counter;
    counter.seen = &textsSeen;
    texts.Connect(&counter, &TextCounter::OnText);
    constexpr int kPosts = 20000;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i)
        {
            MValueEventPayload p;
            p.value = i;
            event.Post(&queue, p);
            MTextEventPayload t;
            t.value = i;
            t.text = MString::FromCString(("text " + std::to_string(i)).c_str());
            texts.Post(&queue, t);
        }
        // Set after the last post, so once it is seen, an empty queue means that nothing more will
        // come.
        done = true;
    });
    while (!done.load() || queue.GetCount() > 0)
        queue.ExecutePendingEvents();
    poster.join();
    queue.ExecutePendingEvents();
    EXPECT_EQ(checker.delivered, kPosts);
    EXPECT_EQ(checker.outOfOrder, 0);
    // Fewer would mean that a text was lost or did not fit its number.
    EXPECT_EQ(textsSeen.load(), kPosts);
}

TEST_F(MEventTest, StressOwnersDestroyedWithPayloadsPending)
{
    MultiThreaded on;
    struct Owner : MEventTarget
    {
        // The event is part of the target, so destroying the owner ends both.
        MTextEvent changed;
    };
    std::atomic<int64_t> received{0};
    struct Counter : MEventTarget
    {
        std::atomic<int64_t>* received;
        void OnText(MTextEventPayload* p)
        {
            // Reads the string, so the payload's text has to be still valid at delivery.
            if (p->text.Length() > 0)
                ++*received;
        }
    } counter;
    counter.received = &received;
    constexpr int kOwners = 8, kPosts = 300;
    std::vector<std::unique_ptr<Owner>> owners;
    for (int i = 0; i < kOwners; ++i)
    {
        owners.push_back(std::make_unique<Owner>());
        owners.back()->changed.Connect(&counter, &Counter::OnText);
    }
    // Two threads post to all owners while the GUI thread drains part of the queue.
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i)
                for (auto& owner : owners)
                {
                    MTextEventPayload p;
                    p.text = MString::FromCString(
                        "a change long enough to live on the heap of the string type, x");
                    owner->changed.Post(&queue, p);
                }
        });
    // Twenty drains beside the posting threads need not empty the queue, so payloads can still be
    // waiting when the owners go.
    for (int i = 0; i < 20; ++i)
        queue.ExecutePendingEvents();
    // The threads must end before owners are destroyed, since they post to every one of them.
    for (auto& t : posters)
        t.join();
    int64_t before = received.load();
    int64_t pendingOfSurvivors = 0;
    for (int i = 0; i < kOwners; ++i)
    {
        // Owners 0, 2, 4 and 6 go with whatever they have pending; the other four keep theirs.
        if (i % 2 == 0)
            owners[i].reset();
        else
            pendingOfSurvivors += owners[i]->changed.GetPendingCount();
    }
    EXPECT_EQ(queue.GetCount(), pendingOfSurvivors);
    queue.ExecutePendingEvents();
    // Exactly what the remaining owners had pending arrives: nothing of the destroyed ones, and
    // nothing lost.
    EXPECT_EQ(received.load(), before + pendingOfSurvivors);
    EXPECT_EQ(queue.GetCount(), 0);
}

namespace
{
struct Owned : MKeyHandlerObject
{
    // Counts living objects, so the test sees the deletion without keeping a pointer.
    static inline int alive = 0;
    Owned() { ++alive; }
    ~Owned() override { --alive; }
};
} // namespace

TEST_F(MEventTest, KeyedHandlersTakeOnlyTheirKeyKindAndModifiers)
{
    struct KeyRecorder : MEventTarget
    {
        std::vector<std::string>* log;
        void OnKey(MKeyEventPayload* p)
        {
            log->push_back(std::to_string(p->key) + "/" + std::to_string(p->handlerTag) + "/" +
                           std::to_string(reinterpret_cast<intptr_t>(p->handlerPointer)));
        }
    } recorder;
    // The inner scope ends the event first, so that its effects on the owned object and on the
    // recorder can be checked.
    recorder.log = &log;
    {
        MKeyEvent event;
        // The key comes first, then the modifier bits, whether further bits are allowed, and the
        // kind. The tag and the pointer are handed back in the payload at delivery.
        event.Connect(&recorder, &KeyRecorder::OnKey, 65, 0x10, false, 1, 7,
                      reinterpret_cast<void*>(intptr_t(3)));
        // With true, 0x10 must be set and other bits may be: 0x30 is taken, 0x20 is not.
        event.Connect(&recorder, &KeyRecorder::OnKey, 66, 0x10, true, 1);
        auto* owned = new Owned;
        // The owned-object tag passes the object to the event, so the test does not delete it.
        event.Connect(&recorder, &KeyRecorder::OnKey, 67, 0, false, 2, MKeyEvent::kOwnedObjectTag, owned);

        struct Case
        {
            int32_t key;
            uint8_t modifiers;
            uint8_t kind;
            bool taken;
        };
        const Case cases[] = {
            {65, 0x10, 1, true},  {65, 0x17, 1, true},  // bits 0 to 2 never count
            {65, 0x30, 1, false}, {66, 0x30, 1, true},  // exact versus subset
            {66, 0x20, 1, false}, {65, 0x10, 2, false}, // missing bit; wrong kind
            {67, 0x00, 2, true},
        };
        for (const Case& c : cases)
        {
            log.clear();
            MKeyEventPayload p;
            p.key = c.key;
            p.modifiers = c.modifiers;
            p.kind = c.kind;
            EXPECT_EQ(event.ExecuteImmediately(&p), c.taken) << c.key << " " << int(c.modifiers);
            EXPECT_EQ(log.size(), c.taken ? 1u : 0u) << c.key << " " << int(c.modifiers);
            // A post uses the same filter, so a key that no handler takes is not queued.
            EXPECT_EQ(event.Post(&queue, p), c.taken);
        }
        // Four of the seven cases match a handler.
        EXPECT_EQ(queue.GetCount(), 4);
        log.clear();
        queue.ExecutePendingEvents();
        ASSERT_EQ(log.size(), 4u);
        // The tag 7 and the pointer 3 given at the connect reach the handler through the queue as
        // well.
        EXPECT_EQ(log[0], "65/7/3");
        EXPECT_EQ(log[1], "65/7/3");
        // Deliveries do not use the object up; only the end of the event deletes it.
        EXPECT_EQ(Owned::alive, 1);
    }
    EXPECT_EQ(Owned::alive, 0); // the handler's own object went with it
    EXPECT_EQ(recorder.GetConnectionCount(), 0);
}

// An instance's events go to the queue it gives them, and only that queue's drain delivers them.
TEST_F(MEventTest, AnEventGivenAQueuePostsThereAndNoOtherDrainDeliversIt)
{
    Recorder recorder(&log, "own");
    MValueEvent event, forwarded;
    event.Connect(&recorder, &Recorder::OnValue);
    forwarded.Connect(&recorder, &Recorder::OnValue);
    event.Connect(&forwarded, &MValueEvent::PostOrExecute);
    // Later counts are compared with this one, so the test does not depend on an empty global
    // queue at the start.
    const int32_t global = MEventQueue::Global().GetCount();
    event.Post(nullptr, Value(1));
    ASSERT_EQ(MEventQueue::Global().GetCount(), global + 1);
    // A payload waiting elsewhere is dropped with the change.
    event.SetQueue(&queue);
    EXPECT_EQ(MEventQueue::Global().GetCount(), global);
    // Null no longer means the global queue once the event has one of its own.
    event.Post(nullptr, Value(2));
    EXPECT_EQ(queue.GetCount(), 1);
    MExecutePendingEvents();
    // The global drain must not reach an entry in another queue.
    EXPECT_TRUE(log.empty());
    // A forward goes to the queue the payload came through: the same one.
    queue.ExecutePendingEvents();
    EXPECT_EQ(MEventQueue::Global().GetCount(), 0);
    // The recorder has had the value once by now; the forwarded copy waits for the next drain.
    EXPECT_EQ(queue.GetCount(), 1);
    queue.ExecutePendingEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"own:2", "own:2"}));
}

// A close waits for the drain another thread is running, a drain beside it returns at once,
// and nothing is delivered after it.
TEST_F(MEventTest, CloseWaitsForADrainOnAnotherThreadAndEndsDelivery)
{
    MultiThreaded on;
    struct Slow : MEventTarget
    {
        MEventQueue* queue = nullptr;
        std::atomic<int> delivered{0};
        std::atomic<bool> inside{false}, finished{false};
        void OnAny(MEventPayload*)
        {
            // Only the first delivery stays in the handler. A second one would raise the count and
            // fail the checks below.
            if (delivered.fetch_add(1) > 0)
                return;
            // Raised before the wait, so the test thread knows that a drain is in progress.
            inside.store(true);
            // Still delivering when the other thread's close has begun.
            while (!queue->IsClosed())
                std::this_thread::yield();
            finished.store(true);
        }
    } slow;
    slow.queue = &queue;
    auto event = std::make_unique<MBareEvent>();
    event->Connect(&slow, &Slow::OnAny);
    event->Post(&queue, MEventPayload{});
    // A second payload, which must not be delivered once the queue is closed.
    event->Post(&queue, MEventPayload{});
    std::thread drainer([&] { queue.ExecutePendingEvents(); });
    while (!slow.inside.load())
        std::this_thread::yield();
    queue.ExecutePendingEvents(); // another thread drains: back at once, nothing delivered
    EXPECT_EQ(slow.delivered.load(), 1);
    // The queue has to count as closed before this call starts to wait, because the handler ends
    // only when it sees that. The other order would lock both threads for good.
    queue.Close();
    // The handler had finished by the time the close returned.
    EXPECT_TRUE(slow.finished.load());
    drainer.join();
    EXPECT_EQ(slow.delivered.load(), 1);
    // A post after the close reaches no handler, even with another drain.
    event->Post(&queue, MEventPayload{});
    queue.ExecutePendingEvents();
    EXPECT_EQ(slow.delivered.load(), 1);
    // The event's entries leave with it.
    event.reset();
    EXPECT_EQ(queue.GetCount(), 0);
}

// Instances made and destroyed while their turns drain on another thread and a third posts:
// an event of a destroyed owner is never delivered, and none is touched after it went.
TEST_F(MEventTest, StressInstancesClosedWhileAnotherThreadDrainsThem)
{
    MultiThreaded on;
    struct Owner : MEventTarget
    {
        // The flag lives outside the owner, so that it can be set before the owner is destroyed.
        std::atomic<bool>* gone = nullptr;
        std::atomic<int64_t>* late = nullptr;
        std::atomic<int64_t>* handled = nullptr;
        MBareEvent changed;
        void OnAny(MEventPayload*)
        {
            // Counts a delivery that runs although its owner was already given up.
            if (gone->load())
                late->fetch_add(1);
            handled->fetch_add(1);
        }
    };
    constexpr int kRounds = 40, kOwners = 4;
    std::atomic<int64_t> late{0};
    for (int round = 0; round < kRounds; ++round)
    {
        // Declared before the owners, so the queue is still there when their events take their
        // entries out.
        auto instance = std::make_unique<MEventQueue>();
        std::atomic<bool> gone[kOwners] = {};
        std::atomic<int64_t> handled{0};
        std::vector<std::unique_ptr<Owner>> owners;
        for (int i = 0; i < kOwners; ++i)
        {
            owners.push_back(std::make_unique<Owner>());
            owners.back()->gone = &gone[i];
            owners.back()->late = &late;
            owners.back()->handled = &handled;
            // Posts with a null queue now go to this round's queue instead of the global one.
            owners.back()->changed.SetQueue(instance.get());
            owners.back()->changed.Connect(owners.back().get(), &Owner::OnAny);
        }
        std::atomic<bool> closed{false};
        std::thread turns([&] {
            while (!closed.load())
                instance->ExecutePendingEvents();
        });
        // Posts go on until the turns have delivered some: the close meets a drain at work.
        for (int i = 0; i < 200 || handled.load() == 0; ++i)
            for (auto& owner : owners)
                owner->changed.Post(nullptr, MEventPayload{});
        // Has to come before the owners are destroyed: once it returns, no handler runs, although
        // the other thread goes on asking for drains.
        instance->Close();
        for (int i = 0; i < kOwners; ++i)
        {
            // Set ahead of the destruction, so a delivery in between would be counted as late.
            gone[i].store(true);
            owners[size_t(i)].reset();
        }
        // Only now may the thread stop, so its drains run alongside the destruction of the owners.
        closed.store(true);
        turns.join();
        EXPECT_EQ(instance->GetCount(), 0);
    }
    EXPECT_EQ(late.load(), 0);
}
