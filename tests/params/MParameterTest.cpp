#include "core/containers/MXMLKey.h"
#include "core/threads/MNoWaitScope.h"
#include "params/kinds/MParameterKinds.h"
#include "params/modulation/MParameterModulation.h"
#include "params/store/MParameterStore.h"
#include "support/AllocationCounter.h"
#include "support/HeldEventLock.h"

#include "TestTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::HeldEventLock;
using thrumwell::test::NotificationReader;

namespace
{
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class Listener : public MEventTarget
{
public:
    void OnEvent(MEventPayload* payload)
    {
        ++count;
        sender = payload->sender;
    }
    int count = 0;
    void* sender = nullptr;
};

class CountingModulation : public MParameterModulation
{
public:
    void StoreLoad(const MStoreContext&, const MString& name) override
    {
        ++calls;
        lastName = Str(name);
    }
    int calls = 0;
    std::string lastName;
};

void SetupDecibel(MDecibelParameter& p, double number)
{
    p.value.SetRange(-24, 24);
    p.value.SetDefault(0);
    p.value.Number() = number;
    p.value.UpdateRange();
    p.SetupReal(nullptr, "Gain", "Gain", "");
    p.SyncProcessingValue();
}
} // namespace

TEST(MParameter, NamesAndReferenceNames)
{
    MParameterOwner owner;
    MRealParameter p;
    p.SetNames(&owner, "Gain", "Gain2", "<name>Gain</name>");
    EXPECT_EQ(owner.parameterList.GetCount(), 1);
    EXPECT_EQ(p.owner, &owner);
    struct
    {
        bool hash, generic;
        uint8_t keepLast, keepSecondLast;
        const char* shortId;
        const char* expected;
    } cases[] = {
        {true, false, 0, 0, "Gain2", "#Gain2"},  {false, false, 0, 0, "Gain2", "parameterGain2"},
        {true, true, 0, 0, "Gain2", "#Gain"},    {true, true, 1, 0, "Gain2", "#Gain2"},
        {true, true, 1, 0, "Gain 12", "#Gain2"}, {true, true, 1, 1, "Gain 12", "#Gain12"},
        {false, true, 0, 0, "12", "parameter"},
    };
    for (const auto& c : cases)
    {
        p.shortId = MString::FromCString(c.shortId);
        p.flags2 = uint8_t((p.flags2 & ~MParameter::F2KeepLastCharacter) |
                           (c.keepLast ? MParameter::F2KeepLastCharacter : 0));
        p.flags3 = c.keepSecondLast ? MParameter::F3KeepSecondLastCharacter : 0;
        EXPECT_EQ(Str(p.GetReferenceName(c.hash, c.generic)), c.expected) << c.shortId;
        // The kept key follows every change of identifier and naming flags.
        const MXMLKey& key = p.GetReferenceKey(c.hash, c.generic);
        EXPECT_EQ(Str(key.GetName()), c.expected) << c.shortId;
        EXPECT_EQ(key.GetHash(), MXMLKey(MString::FromCString(c.expected)).GetHash()) << c.shortId;
    }

    MRealParameter q;
    q.SetNames(nullptr, "Old", "Id", "");
    q.SetNames(nullptr, "Hidden", "~", "help");
    EXPECT_EQ(Str(q.displayName), "Hidden");
    EXPECT_EQ(Str(q.shortId), "Id");
    EXPECT_FALSE(q.IsStored());
    EXPECT_EQ(Str(q.helpText()), "help");
    q.SetNames(nullptr, "", "Other", "");
    EXPECT_EQ(Str(q.displayName), "Hidden");
    MRealParameter r;
    r.SetNames(nullptr, "Drive", "", "");
    EXPECT_EQ(Str(r.shortId), "Drive");
    EXPECT_EQ(Str(r.GetName(true)), "Drive");
    r.alternateName() = "Alt";
    r.flags2 |= MParameter::F2HasAlternateName;
    EXPECT_EQ(Str(r.GetName(true)), "Alt");

    // A parameter kept out of storage writes and reads nothing.
    TestTree node;
    q.value.Number() = 0.7;
    q.StoreLoad(SaveTo(node), true);
    EXPECT_TRUE(node.IsEmpty());
}

// The kept key record is recognised by the identifier's bytes: it must not survive a change
// of the text that leaves those bytes as they were (characters written in place into a block
// only the identifier holds, or into its inline room), nor a change of the naming flags.
TEST(MParameter, KeyRecordFollowsChangesInPlace)
{
    MRealParameter p;
    const auto key = [&p](bool generic) { return Str(p.GetReferenceKey(true, generic).GetName()); };
    p.shortId = MString::FromCString("Gain2"); // a block of its own
    EXPECT_EQ(key(false), "#Gain2");
    p.shortId.MakeWritable()[0] = 'K';
    EXPECT_EQ(key(false), "#Kain2");
    p.shortId.Remove(2, 3); // a short text left in the block
    EXPECT_EQ(key(false), "#Ka");
    p.shortId.MakeWritable()[0] = 'X';
    EXPECT_EQ(key(false), "#Xa");
    p.shortId = MString::FromCString("ab"); // inline
    EXPECT_EQ(key(false), "#ab");
    p.shortId.MakeWritable()[1] = 'c';
    EXPECT_EQ(key(false), "#ac");
    p.shortId = MString::FromCString("Band 12");
    p.flags4 = uint8_t(p.flags4 & ~MParameter::F4GenericReference);
    EXPECT_EQ(key(true), "#Band 12");
    p.flags4 |= MParameter::F4GenericReference;
    EXPECT_EQ(key(true), "#Band");
    p.flags2 |= MParameter::F2KeepLastCharacter;
    EXPECT_EQ(key(true), "#Band2");
    p.flags3 |= MParameter::F3KeepSecondLastCharacter;
    EXPECT_EQ(key(true), "#Band12");
    // The same text again in another block keeps the keys.
    p.shortId = MString::FromCString("Band 12");
    EXPECT_EQ(key(true), "#Band12");
}

// A record holds only the forms asked for so far; asking for another must keep what an earlier
// answer handed out and give every form its own text, whatever order a load and a save ask in.
TEST(MParameter, KeyFormsAskedInAnyOrder)
{
    const char* expected[2][4] = {{"parameterBand 12", "parameterBand 12", "#Band 12", "#Band 12"},
                                  {"parameterBand 12", "parameterBand12", "#Band 12", "#Band12"}};
    for (int32_t generic = 0; generic < 2; ++generic)
        for (int32_t first = 0; first < 4; ++first)
        {
            MRealParameter p;
            p.shortId = MString::FromCString("Band 12");
            p.flags2 |= MParameter::F2KeepLastCharacter;
            p.flags3 |= MParameter::F3KeepSecondLastCharacter;
            p.flags4 = uint8_t(generic ? p.flags4 | MParameter::F4GenericReference
                                       : p.flags4 & ~MParameter::F4GenericReference);
            const MXMLKey& held = p.GetReferenceKey(first >= 2, (first & 1) != 0);
            for (int32_t k = 0; k < 8; ++k)
            {
                const int32_t form = (first + k) % 4;
                const MParameter::ReferenceKeyForms got = p.GetReferenceKeyForms(form >= 2, (form & 1) != 0);
                const MXMLKey want(MString::FromCString(expected[generic][form]));
                EXPECT_EQ(Str(got.key.GetName()), expected[generic][form]) << generic << first << form;
                EXPECT_EQ(got.key.GetHash(), want.GetHash()) << generic << first << form;
                EXPECT_EQ(got.node.Compare(want), 0) << generic << first << form;
            }
            EXPECT_EQ(Str(held.GetName()), expected[generic][first]) << generic << first;
            // A renamed identifier still gets every form anew.
            p.shortId = MString::FromCString("Mix 34");
            EXPECT_EQ(Str(p.GetReferenceKey(true, true).GetName()), generic ? "#Mix34" : "#Mix 34");
            EXPECT_EQ(Str(p.GetReferenceKey(false, false).GetName()), "parameterMix 34");
        }
}

// Parameters with one identifier and naming (the same module in each instance) share one set
// of key forms: a further one makes only its small record. The forms stay while any record
// uses them, so a key handed out before a rename, or before the other users went, still reads.
TEST(MParameter, KeyFormsSharedWhileUsed)
{
    const auto named = [](const char* id, bool generic) {
        auto p = std::make_unique<MRealParameter>();
        p->shortId = MString::FromCString(id); // a block of its own, as each instance's is
        p->flags4 = uint8_t(generic ? p->flags4 | MParameter::F4GenericReference
                                    : p->flags4 & ~MParameter::F4GenericReference);
        return p;
    };
    auto first = named("Band 12", false);
    const MXMLKey& held = first->GetReferenceKey(true, false);
    auto further = named("Band 12", false);
    int64_t allocations = 0;
    const MXMLKey* shared = nullptr;
    const MXMLKey* other = nullptr;
    {
        AllocationCounter counter;
        shared = &further->GetReferenceKeyForms(true, false).key;
        other = &further->GetReferenceKey(false, true);
        allocations = counter.Allocations();
    }
    EXPECT_EQ(shared, &held);
    EXPECT_EQ(Str(other->GetName()), "parameterBand 12");
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 1);
    }
    // An identifier with the forms' very bytes (a borrowed literal, as modules name their
    // parameters) uses the forms' own record: a further parameter makes nothing.
    static constexpr char kGain[] = "Gain";
    MRealParameter literal, furtherLiteral;
    literal.shortId = kGain;
    furtherLiteral.shortId = kGain;
    const MXMLKey& literalKey = literal.GetReferenceKey(true, false);
    {
        AllocationCounter counter;
        shared = &furtherLiteral.GetReferenceKey(true, false);
        allocations = counter.Allocations();
    }
    EXPECT_EQ(shared, &literalKey);
    EXPECT_EQ(Str(shared->GetName()), "#Gain");
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    furtherLiteral.shortId = "Drive";
    EXPECT_EQ(Str(furtherLiteral.GetReferenceKey(true, false).GetName()), "#Drive");
    EXPECT_EQ(Str(literalKey.GetName()), "#Gain");

    // Another naming is another set.
    auto generic = named("Band 12", true);
    EXPECT_EQ(Str(generic->GetReferenceKey(true, true).GetName()), "#Band");
    EXPECT_NE(&generic->GetReferenceKey(true, false), &held);

    first->shortId = MString::FromCString("Mix 34");
    EXPECT_EQ(Str(first->GetReferenceKey(true, false).GetName()), "#Mix 34");
    further.reset();
    EXPECT_EQ(Str(held.GetName()), "#Band 12");
    EXPECT_EQ(held.GetHash(), MXMLKey(MString("#Band 12")).GetHash());
    first.reset();
    // Made again once every user went, from the parameter that asks.
    auto again = named("Band 12", false);
    EXPECT_EQ(Str(again->GetReferenceKey(true, false).GetName()), "#Band 12");

    // Threads that make, ask and drop parameters of the same identifiers at once.
    std::vector<std::thread> threads;
    std::atomic<int32_t> wrong{0};
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int32_t round = 0; round < 200; ++round)
            {
                auto p = named(round % 2 ? "Band 12" : "Gain 3", (round & 2) != 0);
                const char* want =
                    round % 2 ? ((round & 2) ? "#Band" : "#Band 12") : ((round & 2) ? "#Gain" : "#Gain 3");
                if (Str(p->GetReferenceKey(true, true).GetName()) != want)
                    wrong.fetch_add(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MParameter, ChangeNotificationsCoalesce)
{
    MRealParameter p;
    p.value.SetRange(0, 1);
    p.SetupReal(nullptr, "Mix", "Mix", "");
    // Without a listener nothing is posted and the call still succeeds.
    EXPECT_TRUE(p.QueueChangeNotification());
    EXPECT_EQ(p.hostNotifyEvent().GetPendingCount(), 0);

    Listener host, change;
    p.hostNotifyEvent().Connect(&host, &Listener::OnEvent);
    p.changeEvent().Connect(&change, &Listener::OnEvent);
    EXPECT_TRUE(p.SetNormalized(0.3));
    EXPECT_TRUE(p.SetNormalized(0.6));
    EXPECT_FALSE(p.SetNormalized(0.6));
    EXPECT_EQ(p.hostNotifyEvent().GetPendingCount(), 1);
    EXPECT_EQ(host.count, 0);
    MExecutePendingEvents();
    EXPECT_EQ(host.count, 1);
    EXPECT_EQ(host.sender, &p);
    p.SetNormalized(0.1);
    MExecutePendingEvents();
    EXPECT_EQ(host.count, 2);

    // The immediate road: ApplyNormalized moves only the processing copy and raises at once.
    MParameterOwner owner;
    p.owner = &owner;
    p.ApplyNormalized(0.9);
    EXPECT_EQ(change.count, 1);
    EXPECT_TRUE(owner.parametersChanged.load());
    EXPECT_DOUBLE_EQ(p.GetProcessingNumber(), 0.9);
    EXPECT_DOUBLE_EQ(p.value.GetNumber(), 0.1);

    // Continuous with ApplyByEvent: Update raises ValueEvent instead of applying.
    Listener valueListener;
    p.valueEvent().Connect(&valueListener, &Listener::OnEvent);
    p.flags0 |= MParameter::F0ApplyByEvent;
    p.Update(false, false, false);
    EXPECT_EQ(valueListener.count, 1);
    EXPECT_EQ(change.count, 1);
    p.Update(false, true, true);
    EXPECT_EQ(change.count, 2);
    EXPECT_EQ(p.hostNotifyEvent().GetPendingCount(), 1);
    MExecutePendingEvents();
}

// The audio thread's notification skips the lock while one is still waiting or owed. Racing
// with a GUI thread that drains all the time, no change may go unseen: after each new value the posting
// side waits for the handler to report it, with no further post to help.
TEST(MParameter, NotificationsSkippingTheLockLoseNoChange)
{
    struct MultiThreaded
    {
        MultiThreaded() { MEventLock::SetMultiThreaded(true); }
        ~MultiThreaded() { MEventLock::SetMultiThreaded(false); }
    } on;
    static std::atomic<int64_t> written{0}, seen{0};
    written = seen = 0;
    struct Reader : MEventTarget
    {
        void On(MEventPayload*) { seen.store(written.load(std::memory_order_relaxed)); }
    } reader;
    MRealParameter p;
    p.value.SetRange(0, 1);
    p.SetupReal(nullptr, "Meter", "Meter", "");
    p.hostNotifyEvent().Connect(&reader, &Reader::On);

    std::atomic<bool> done{false};
    std::thread gui([&] {
        while (!done.load())
        {
            MExecutePendingEvents();
            std::this_thread::yield(); // gentle on machines with few cores
        }
    });
    int64_t lostAt = 0;
    for (int64_t i = 1; i <= 20000 && !lostAt; ++i)
    {
        written.store(i, std::memory_order_relaxed);
        if (i % 3 == 2)
        {
            // The audio thread's road: a busy lock leaves the notification owed, no retry.
            MNoWaitScope audio;
            p.QueueChangeNotification();
        }
        else if (i % 3)
            p.TryQueueChangeNotification(); // false while the GUI holds the lock: owed, no retry
        else
            p.QueueChangeNotification();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.load() < i && !lostAt)
        {
            if (std::chrono::steady_clock::now() > deadline)
                lostAt = i;
            std::this_thread::yield();
        }
    }
    done = true;
    gui.join();
    EXPECT_EQ(lostAt, 0) << "the change to " << lostAt << " never reached the handler";
    p.hostNotifyEvent().CancelPending();
}

// While another thread holds the event lock, changes on the audio thread neither wait nor
// allocate: each parameter owes one notification, which the GUI side's drain (or the next post
// of a thread that may wait) makes; its handler reads the last value. A parameter destroyed
// while it owes leaves the list.
TEST(MParameter, NotificationsOwedWhileTheEventLockIsBusyArriveLater)
{
    struct MultiThreaded
    {
        MultiThreaded() { MEventLock::SetMultiThreaded(true); }
        ~MultiThreaded() { MEventLock::SetMultiThreaded(false); }
    } on;
    auto make = [](const char* name) {
        auto p = std::make_unique<MRealParameter>();
        p->value.SetRange(0, 1);
        const MString text = MString::FromCString(name);
        p->SetupReal(nullptr, text, text, MString());
        return p;
    };
    auto a = make("A"), gone = make("Gone"), other = make("Other");
    NotificationReader readA, readGone, readOther;
    a->hostNotifyEvent().Connect(&readA, &NotificationReader::On);
    gone->hostNotifyEvent().Connect(&readGone, &NotificationReader::On);
    other->hostNotifyEvent().Connect(&readOther, &NotificationReader::On);

    // Changes on the audio thread while another thread holds the event lock.
    auto whileHeld = [&](auto changes) {
        HeldEventLock held;
        int64_t waits = 0, allocations = 0;
        {
            AllocationCounter counter;
            MNoWaitScope audio;
            changes();
            waits = counter.Waits();
            allocations = counter.Allocations();
        }
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(waits, 0);
            EXPECT_EQ(allocations, 0);
        }
    };
    whileHeld([&] {
        for (int32_t i = 1; i <= 50; ++i)
        {
            a->SetNormalized(i / 100.0);
            gone->SetNormalized(i / 100.0);
            EXPECT_TRUE(other->TryQueueChangeNotification() == (i > 1)) << "owed at once, covered after";
        }
    });
    EXPECT_EQ(a->hostNotifyEvent().GetPendingCount(), 0);
    gone.reset();
    MExecutePendingEvents();
    EXPECT_EQ(readA.count, 1);
    EXPECT_DOUBLE_EQ(readA.last, 0.5);
    EXPECT_EQ(readOther.count, 1);
    EXPECT_EQ(readGone.count, 0);
    MExecutePendingEvents();
    EXPECT_EQ(readA.count, 1) << "one notification per burst";

    // The next post of a thread that may wait makes what is owed.
    whileHeld([&] { a->SetNormalized(0.25); });
    other->SetNormalized(0.75);
    EXPECT_EQ(a->hostNotifyEvent().GetPendingCount(), 1);
    MExecutePendingEvents();
    EXPECT_EQ(readA.count, 2);
    EXPECT_DOUBLE_EQ(readA.last, 0.25);
    EXPECT_DOUBLE_EQ(readOther.last, 0.75);
}

TEST(MRealParameter, NonFiniteInputNeverReachesTheProcessingCopy)
{
    MDecibelParameter p;
    SetupDecibel(p, -6);
    EXPECT_FALSE(p.SetNormalized(kNaN));
    EXPECT_FALSE(p.SetNormalized(kInf));
    p.ApplyNormalized(kNaN);
    p.ApplyNormalized(-kInf);
    EXPECT_EQ(p.GetProcessingNumber(), -6);
    // Positions outside 0..1 give numbers inside the range.
    p.ApplyNormalized(3);
    EXPECT_EQ(p.GetProcessingNumber(), 24);
    EXPECT_FALSE(p.ScaleBy(0));
    EXPECT_FALSE(p.ScaleBy(-2));
    EXPECT_FALSE(p.ScaleBy(kNaN));
    EXPECT_FALSE(p.ScaleBy(kInf));
    EXPECT_EQ(p.value.GetNumber(), -6);
    EXPECT_NEAR(p.TextToNormalized("inf"), 0, 1e-12); // does not match "{+0.2} dB"

    TestTree node;
    node.SetAttribute("#Gain", TextValue("nan"));
    p.StoreLoad(LoadFrom(node), false);
    EXPECT_EQ(p.value.GetNumber(), 0);
    EXPECT_EQ(p.GetProcessingNumber(), 0);
    node.SetAttribute("Key", DoubleValue(kInf));
    p.value.Number() = 5;
    p.StoreLoad(LoadFrom(node), MString("Key"), 3.0);
    EXPECT_EQ(p.value.GetNumber(), 3);
}

TEST(MRealParameter, LogRangeFromZeroKeepsTheProcessingCopyFinite)
{
    // A log range that starts at 0 maps every position to no number.
    MFrequencyMinTextParameter f;
    f.value.SetRange(0, 20000);
    f.value.UpdateRange();
    f.value.Number() = 1000;
    f.SetupReal(nullptr, "Cutoff", "Cutoff", "");
    f.SyncProcessingValue();
    for (double x : {0.0, 0.5, 1.0})
    {
        f.ApplyNormalized(x);
        EXPECT_EQ(f.GetProcessingNumber(), 1000) << x;
        f.SetNormalized(x);
        EXPECT_EQ(f.value.GetNumber(), 1000) << x;
    }
}

TEST(MRealParameter, StoreLoad)
{
    MDecibelParameter p;
    SetupDecibel(p, 0);
    auto* modulation = new CountingModulation;
    p.EnableModulation(modulation);

    // At the default nothing is written, but the modulation settings are still stored.
    TestTree node;
    p.StoreLoad(SaveTo(node), false);
    EXPECT_TRUE(node.IsEmpty());
    EXPECT_EQ(modulation->calls, 1);
    EXPECT_EQ(modulation->lastName, "#Gain");
    p.StoreLoad(SaveTo(node), true);
    EXPECT_EQ(node.Text("#Gain"), "0");
    EXPECT_EQ(node.KindOf("#Gain"), MVariant::Double);

    p.value.Number() = 7.5;
    TestTree saved;
    p.StoreLoad(SaveTo(saved), false);
    EXPECT_EQ(saved.Text("#Gain"), "7.5");

    // Loading: the word form when the call does not use hash names; out of range pulled in;
    // missing restores the default in number and processing copy.
    TestTree word;
    word.SetAttribute("parameterGain", DoubleValue(99));
    p.StoreLoad(LoadFrom(word, false), false);
    EXPECT_EQ(p.value.GetNumber(), 24);
    EXPECT_EQ(p.GetProcessingNumber(), 24);
    TestTree empty;
    p.StoreLoad(LoadFrom(empty), false);
    EXPECT_EQ(p.value.GetNumber(), 0);
    EXPECT_EQ(p.GetProcessingNumber(), 0);

    // Parameters not kept in presets skip preset trees; the mark sits on the tree's root,
    // however deep the item they store into.
    p.flags2 &= uint8_t(~MParameter::F2InPresets);
    TestTree preset;
    preset.MarkAsPresetTree();
    MXMLItem* module = preset.root.AddSubItem(MString("module"))->AddSubItem(MString("band"));
    p.value.Number() = 3;
    p.StoreLoad(SaveTo(*module), false);
    EXPECT_EQ(module->GetAttributeCount(), 0);
    module->SetAttribute(TestTree::Key("#Gain"), DoubleValue(-5));
    p.StoreLoad(LoadFrom(*module), false);
    EXPECT_EQ(p.value.GetNumber(), 3);
    // The same item in a tree without the mark stores and loads.
    TestTree plain;
    p.StoreLoad(SaveTo(plain), false);
    EXPECT_EQ(plain.Text("#Gain"), "3");

    // Keyed storage: by name uses the display name when there is no short identifier.
    MRealParameter named;
    named.value.SetRange(0, 10);
    named.SetNames(nullptr, "Depth", "", "");
    named.shortId = MString4();
    named.value.Number() = 4;
    TestTree keyed;
    named.StoreLoadByName(SaveTo(keyed));
    EXPECT_EQ(keyed.Text("Depth"), "4");
    keyed.SetAttribute("Depth", DoubleValue(-3));
    named.StoreLoadByName(LoadFrom(keyed));
    EXPECT_EQ(named.value.GetNumber(), 0);
}

TEST(MRealParameter, GainScalingAndRamps)
{
    MDecibelParameter p;
    SetupDecibel(p, 0);
    EXPECT_TRUE(p.ScaleBy(2));
    EXPECT_NEAR(p.value.GetNumber(), 6.0206, 1e-4);
    EXPECT_NEAR(p.GetProcessingNumber(), 6.0206, 1e-4);
    p.ScaleBy(1000);
    EXPECT_EQ(p.value.GetNumber(), 24);

    MDecibelParameter r;
    SetupDecibel(r, -6);
    r.ApplyNormalized(0.5); // 0 dB
    double start = 0, step = 0;
    EXPECT_TRUE(r.GetRamp(64, start, step, 1));
    EXPECT_NEAR(start, 0.501, 1e-3);
    EXPECT_NEAR(start + 64 * step, 1, 1e-12);
    EXPECT_NEAR(step, 0.0078, 1e-4);
    EXPECT_FALSE(r.GetRamp(64, start, step, 1));
    EXPECT_NEAR(start, 1, 1e-12);
    EXPECT_EQ(step, 0);

    MSquareGainRampParameter g;
    g.value.SetRange(0, 2);
    g.value.Number() = 1;
    g.SetupReal(nullptr, "Level", "Level", "");
    g.SyncProcessingValue();
    EXPECT_TRUE(g.ScaleBy(4));
    EXPECT_EQ(g.value.GetNumber(), 2);
    EXPECT_TRUE(g.GetRamp(10, start, step, 1));
    EXPECT_NEAR(start, 1, 1e-12);
    EXPECT_NEAR(start + 10 * step, 4, 1e-12);
}

namespace
{
// The position a parameter reports against the one its value computes through its own
// (virtual) curve, over the range, outside it and on an empty range.
template <class P> void ExpectPositionsOfTheValue(P& p, double lo, double hi)
{
    for (const double number : {lo, hi, lo + (hi - lo) * 0.3, lo + (hi - lo) * 0.77, hi + 1, lo - 1})
    {
        p.value.SetRange(decltype(p.value.min)(lo), decltype(p.value.max)(hi));
        p.value.Number() = decltype(p.value.min)(number);
        const MTypedValue& value = p.value;
        EXPECT_EQ(p.GetNormalized(), value.GetNormalized()) << typeid(P).name() << " " << number;
        p.value.SetRange(decltype(p.value.min)(lo), decltype(p.value.max)(lo));
        EXPECT_EQ(p.GetNormalized(), value.GetNormalized()) << typeid(P).name() << " " << number;
    }
}
} // namespace

// The real kinds compute their position without dispatch where the value's class keeps its
// base's: the same numbers as the value's own, for every kind and curve.
TEST(MRealParameter, PositionsAreTheValuesOwn)
{
    for (const MValueCurve curve : {MValueCurve::Linear, MValueCurve::Square, MValueCurve::FourthPower})
    {
        MRealParameter p;
        p.value.curve = curve;
        ExpectPositionsOfTheValue(p, -3, 7);
    }
    MPercentParameter percent;
    ExpectPositionsOfTheValue(percent, 0, 100);
    MSignedRealParameter signedReal;
    ExpectPositionsOfTheValue(signedReal, -1, 1);
    MFloatParameter single;
    ExpectPositionsOfTheValue(single, 0, 2);
    MDecibelParameter decibel;
    ExpectPositionsOfTheValue(decibel, -24, 24);
    MSquareGainParameter square;
    ExpectPositionsOfTheValue(square, 0, 4);
    MCompressionRatioParameter ratio;
    ExpectPositionsOfTheValue(ratio, 1, 20);
    MTimeParameter time;
    ExpectPositionsOfTheValue(time, 0.001, 10);
    MTimeMinTextParameter squareTime;
    ExpectPositionsOfTheValue(squareTime, 0.001, 10);
    MFrequencyMinTextLog10Parameter frequency;
    ExpectPositionsOfTheValue(frequency, 20, 20000);
    MFrequencyMaxTextParameter maxText;
    ExpectPositionsOfTheValue(maxText, 20, 20000);
    MLinkedPercentParameter linked;
    ExpectPositionsOfTheValue(linked, 0, 100);
}

TEST(MRealParameter, KindsWithTheirOwnTexts)
{
    MFrequencyMaxTextLog10Parameter f;
    f.value.SetRange(20, 20000);
    f.value.maxText.text = "Off";
    f.value.UpdateRange();
    f.SetupReal(nullptr, "Cut", "Cut", "");
    TestTree node;
    node.SetAttribute("#Cut", DoubleValue(std::log10(20000.00005)));
    f.StoreLoad(LoadFrom(node), false);
    EXPECT_EQ(f.value.GetNumber(), 20000);
    f.value.Number() = 1000;
    f.StoreLoad(SaveTo(node), false);
    EXPECT_NEAR(std::stod(node.Text("#Cut")), 3, 1e-12);
    EXPECT_EQ(Str(f.NormalizedToText(1)), "Off");

    MFourthRootTextParameter root;
    struct
    {
        const char* typed;
        double position;
    } typed[] = {{"20", 0}, {"0.05", 1}, {"40", 0}, {"100", 0}, {"-3", 1}};
    for (const auto& c : typed)
        EXPECT_NEAR(root.TextToNormalized(MString::FromCString(c.typed)), c.position, 1e-12) << c.typed;
    EXPECT_EQ(Str(root.NormalizedToText(0)), "20.00");
    EXPECT_EQ(Str(root.NormalizedToText(1)), "0.05");
    EXPECT_NEAR(root.TextToNormalized(root.NormalizedToText(0.3)), 0.3, 1e-3);

    MLog10FrequencyParameter logf;
    logf.value.SetRange(std::log10(20.0), std::log10(20000.0));
    EXPECT_EQ(logf.TextToNormalized("0 Hz"), 0);
    EXPECT_EQ(logf.TextToNormalized("-5"), 0);
    EXPECT_NEAR(logf.TextToNormalized("632.5 Hz"), 0.5, 1e-4);
    EXPECT_EQ(Str(logf.NormalizedToText(1)), "20.0 kHz");

    MFloatParameter fl;
    fl.value.SetRange(0, 1);
    EXPECT_EQ(Str(fl.NormalizedToText(0.25)), "25.0%");
    EXPECT_DOUBLE_EQ(fl.TextToNormalized("50"), 0.5);
    // The float set-up puts the bound shared float at the default as well.
    float shared = 0.9f;
    fl.value.Bind(&shared);
    fl.value.SetDefault(0.25f);
    fl.value.SetChanged(false);
    MParameterOwner owner;
    fl.SetupFloat(&owner, "Rate", "Rate", "");
    EXPECT_EQ(shared, 0.25f);
    EXPECT_EQ(fl.GetProcessingNumber(), 0.25f);
    EXPECT_TRUE(fl.value.IsChanged() && !fl.IsDiscrete());
    EXPECT_EQ(owner.parameterList.GetCount(), 1);

    MTimeMinTextParameter t;
    EXPECT_EQ(Str(t.NormalizedToText(0)), "Peak");
}

TEST(MInt32Parameter, PositionsAndStorage)
{
    MInt32Parameter p;
    p.value.min = 0;
    p.value.max = 3;
    p.Setup(nullptr, "Mode", "Mode", "", 0);
    EXPECT_TRUE(p.SetNormalized(0.5));
    EXPECT_EQ(p.value.GetNumber(), 2);
    EXPECT_FALSE(p.SetNormalized(kNaN));
    EXPECT_EQ(p.GetStepCount(), 4);
    EXPECT_DOUBLE_EQ(p.GetNormalized(), 2.0 / 3);
    // Integer parameters show a sign before positive numbers.
    MInt32Parameter shift;
    shift.value.min = -10;
    shift.value.max = 10;
    shift.Setup(nullptr, "Shift", "Shift", "", 5);
    EXPECT_EQ(Str(shift.GetValueText()), "+5");
    EXPECT_EQ(Str(shift.NormalizedToText(0)), "-10");
    EXPECT_EQ(Str(shift.NormalizedToText(0.5)), "0");
    EXPECT_DOUBLE_EQ(shift.TextToNormalized("+5"), 0.75);

    MInt32Parameter b;
    b.value.max = 1;
    b.Setup(nullptr, "B", "B", "", 1);
    b.SetNormalized(0.5);
    EXPECT_EQ(b.value.GetNumber(), 0);

    TestTree node;
    p.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Mode"), "2");
    EXPECT_EQ(node.KindOf("#Mode"), MVariant::Int32);
    node.SetAttribute("#Mode", Int32Value(40));
    p.StoreLoad(LoadFrom(node), false);
    EXPECT_EQ(p.value.GetNumber(), 3);
    // Keyed loads are pulled into the range too.
    node.SetAttribute("k", Int32Value(-7));
    p.StoreLoad(LoadFrom(node), MString("k"), 1);
    EXPECT_EQ(p.value.GetNumber(), 0);
    TestTree empty;
    p.StoreLoad(LoadFrom(empty), MString("k"), 1);
    EXPECT_EQ(p.value.GetNumber(), 1);
    node.SetAttribute("k", DoubleValue(1e6));
    p.StoreLoad(LoadFrom(node), MString("k"), 1);
    EXPECT_EQ(p.value.GetNumber(), 3);
    // A number within 1e-10 of the key's default is not written.
    MDecibelParameter near;
    SetupDecibel(near, 2 + 5e-11);
    TestTree unwritten;
    near.StoreLoad(SaveTo(unwritten), MString("k"), 2);
    EXPECT_TRUE(unwritten.IsEmpty());

    p.options |= 0x10;
    for (int i = 0; i < 50; ++i)
    {
        p.Randomize();
        EXPECT_GE(p.value.GetNumber(), 0);
        EXPECT_LE(p.value.GetNumber(), 3);
    }
}

TEST(MListParameter, StoresNamesAndReadsBothForms)
{
    static const char* const kItems[] = {"Soft", "Hard", "Tape"};
    MListParameter p;
    p.value.SetItems(kItems, 3);
    p.SetupChoice(nullptr, "Shape", "Shape", "", 1);
    EXPECT_TRUE(p.SetNormalized(0.9));
    EXPECT_EQ(Str(p.GetValueText()), "Tape");
    EXPECT_FALSE(p.SetNormalized(1));
    EXPECT_EQ(p.FindItem("TAPE"), 2);

    TestTree node;
    p.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Shape"), "Tape");
    node.SetAttribute("#Shape", TextValue("Renamed"));
    p.StoreLoad(LoadFrom(node), false);
    EXPECT_EQ(p.value.GetIndex(), 0);

    TestTree word;
    word.SetAttribute("parameterShapeEnum", TextValue("hard"));
    word.SetAttribute("parameterShape", Int32Value(2));
    p.StoreLoad(LoadFrom(word, false), false);
    EXPECT_EQ(p.value.GetIndex(), 1);

    p.listOptions &= uint8_t(~1);
    TestTree byIndex;
    byIndex.SetAttribute("#Shape", Int32Value(99));
    p.StoreLoad(LoadFrom(byIndex), false);
    EXPECT_EQ(p.value.GetIndex(), 2);
}

TEST(MListParameter, KeyedStoreByNameAndByIndex)
{
    static const char* const kItems[] = {"Robust", "Spectrum", "Loudest frequency"};
    MListParameter p;
    p.value.SetItems(kItems, 3);
    p.SetupChoice(nullptr, "Pitch detection mode", "PitchDetectionMode", "", 0);
    const MString key("PitchDetectionMode");
    TestTree node;
    p.StoreLoad(SaveTo(node), key);
    EXPECT_TRUE(node.IsEmpty()) << "the default index is never written";
    p.value.Index() = 1;
    p.StoreLoad(SaveTo(node), key);
    EXPECT_EQ(node.Text("PitchDetectionMode"), "Spectrum");

    struct Case
    {
        bool byName;
        MVariant stored; // empty text: absent
        int32_t index;
    } cases[] = {
        {true, TextValue("spectrum"), 1}, {true, TextValue("LOUDEST frequency"), 2},
        {true, TextValue("nonsense"), 0}, {true, TextValue(""), 0},
        {false, Int32Value(7), 2},        {false, Int32Value(-3), 0},
        {false, Int32Value(1), 1},
    };
    for (const Case& c : cases)
    {
        p.listOptions = uint8_t(c.byName ? (p.listOptions | MListParameter::ListStoresNames)
                                         : (p.listOptions & ~MListParameter::ListStoresNames));
        p.value.Index() = 1;
        TestTree tree;
        tree.SetAttribute("PitchDetectionMode", c.stored);
        p.StoreLoad(LoadFrom(tree), key);
        EXPECT_EQ(p.value.GetIndex(), c.index) << c.byName;
    }
    TestTree absent;
    p.value.Index() = 2;
    p.StoreLoad(LoadFrom(absent), key);
    EXPECT_EQ(p.value.GetIndex(), 0) << "absent: the default index";
}

TEST(MSwitchParameter, StatesTextsAndStorage)
{
    MSwitchParameter s;
    s.Setup(nullptr, "Bypass", "Bypass", "", true, 0, false);
    Listener change;
    s.changeEvent().Connect(&change, &Listener::OnEvent);
    EXPECT_FALSE(s.SetNormalized(0.5));
    EXPECT_TRUE(s.SetNormalized(0.49));
    EXPECT_EQ(s.GetState(), 0);
    EXPECT_EQ(change.count, 1);
    EXPECT_TRUE(s.SetNormalized(0.5));
    EXPECT_EQ(s.GetState(), 1);

    // A switch reads back its own texts.
    struct
    {
        const char* text;
        double position;
    } texts[] = {{"Off", 0}, {"off", 0}, {"0", 0}, {"On", 1}, {"1", 1}, {"0.2", 0}, {"yes", 1}};
    for (const auto& c : texts)
        EXPECT_EQ(s.TextToNormalized(MString::FromCString(c.text)), c.position) << c.text;
    EXPECT_EQ(s.TextToNormalized(s.NormalizedToText(0)), 0);
    EXPECT_EQ(s.TextToNormalized(s.NormalizedToText(1)), 1);

    TestTree node;
    s.StoreLoad(SaveTo(node), false);
    EXPECT_TRUE(node.IsEmpty());
    s.SetNormalized(0);
    s.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Bypass"), "0");
    EXPECT_EQ(node.KindOf("#Bypass"), MVariant::Int8);
    TestTree empty;
    s.changed = 0;
    s.StoreLoad(LoadFrom(empty), false);
    EXPECT_EQ(s.GetState(), 1);
    EXPECT_EQ(s.changed, 1);
    // Keyed loads keep the state a switch state.
    node.SetAttribute("k", Int32Value(7));
    s.StoreLoad(LoadFrom(node), MString("k"), false);
    EXPECT_EQ(s.GetState(), 1);
}

TEST(MBoolParameter, SetupAndCollapsedState)
{
    MBoolParameter b;
    b.stateStorage = 1;
    b.SetupSwitchOff(nullptr, "Solo", "Solo", "", true);
    EXPECT_EQ(b.GetState(), 0);
    EXPECT_TRUE(b.flags0 & MParameter::F0StartsOff);

    MBoolParameter c;
    c.SetupSwitch(nullptr, "Open", "Open", "", false, true);
    c.onOffCode |= MBoolParameter::CodeCollapsible | MBoolParameter::CodeCollapsedByDefault;
    TestTree node;
    c.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Open"), "(absent)");
    EXPECT_EQ(node.Text("#OpenCollapsed"), "0");
    c.onOffCode &= uint8_t(~MBoolParameter::CodeCollapsedByDefault);
    TestTree plain;
    c.StoreLoad(SaveTo(plain), false);
    EXPECT_EQ(plain.Text("#OpenCollapsed"), "(absent)");

    // The collapsed state is a view setting: presets leave it alone.
    TestTree preset;
    preset.MarkAsPresetTree();
    MXMLItem* module = preset.root.AddSubItem(MString("module"));
    c.onOffExtra = 1;
    c.StoreLoad(LoadFrom(*module), false);
    EXPECT_EQ(c.onOffExtra, 1);
    TestTree state;
    c.StoreLoad(LoadFrom(state), false);
    EXPECT_EQ(c.onOffExtra, 0);
}

namespace
{
// A preset manager that stores one attribute when it has a preset and nothing otherwise.
class FakePresetManager : public MSwitchAttachment
{
public:
    void Randomize() override {}
    void UpdatePresetCaption() override {}
    void StoreCurrentPreset(const MStoreContext& context) override
    {
        seen = context;
        seenName = Str(context.Item->GetName());
        if (context.IsSaving() && !preset.empty())
            context.Item->SetAttributeText(TestTree::Key("preset"), MString::FromCString(preset.c_str()));
    }
    std::string preset;
    MStoreContext seen;
    std::string seenName;
};
} // namespace

TEST(MBoolParameter, PresetManagerStoresInASubItem)
{
    MBoolParameter b;
    b.SetupSwitch(nullptr, "Arp", "Arp", "", false, false);
    auto* manager = new FakePresetManager;
    b.attached = manager;

    // Nothing to keep: the sub-item made for the manager is removed again.
    TestTree tree;
    b.StoreLoad(SaveTo(tree), false);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(manager->seen.IsSaving());
    EXPECT_EQ(manager->seen.Flags, SaveTo(tree).Flags);

    manager->preset = "Init";
    b.StoreLoad(SaveTo(tree), false);
    ASSERT_EQ(tree.root.GetSubItemCount(), 1);
    const MXMLItem* sub = tree.root.GetFirstSubItem();
    EXPECT_EQ(Str(sub->GetName()), "#ArpPresetManager");
    EXPECT_EQ(Str(sub->GetAttributeText(TestTree::Key("preset"), MString())), "Init");

    // Loading hands the manager the same sub-item, in the name form the context asks for.
    b.StoreLoad(LoadFrom(tree), false);
    EXPECT_EQ(manager->seen.Item, sub);
    EXPECT_FALSE(manager->seen.IsSaving());
    b.StoreLoad(LoadFrom(tree, false), false);
    EXPECT_EQ(manager->seenName, "parameterArpPresetManager");
    // The empty item that load made for the manager is gone again.
    EXPECT_EQ(tree.root.GetSubItemCount(), 1);
}

// Parameters of several kinds round-trip through one settings tree, each in its own variant kind.
TEST(MParameter, RoundTripThroughASettingsTree)
{
    static const char* const kItems[] = {"Soft", "Hard"};
    MDecibelParameter gain;
    gain.value.SetRange(-24, 24);
    gain.SetupReal(nullptr, "Gain", "Gain", "");
    MListParameter shape;
    shape.value.SetItems(kItems, 2);
    shape.SetupChoice(nullptr, "Shape", "Shape", "", 0);
    MSwitchParameter bypass;
    bypass.Setup(nullptr, "Bypass", "Bypass", "", false, 0, false);

    gain.SetNumber(-3.5);
    shape.SetNormalized(1);
    bypass.SetNormalized(1);

    TestTree tree;
    gain.StoreLoad(SaveTo(tree), false);
    shape.StoreLoad(SaveTo(tree), false);
    bypass.StoreLoad(SaveTo(tree), false);
    EXPECT_EQ(tree.KindOf("#Gain"), MVariant::Double);
    EXPECT_EQ(tree.Text("#Shape"), "Hard");
    EXPECT_EQ(tree.KindOf("#Shape"), MVariant::Text);
    EXPECT_EQ(tree.KindOf("#Bypass"), MVariant::Int8);

    gain.SetNumber(0);
    shape.SetNormalized(0);
    bypass.SetNormalized(0);
    gain.StoreLoad(LoadFrom(tree), false);
    shape.StoreLoad(LoadFrom(tree), false);
    bypass.StoreLoad(LoadFrom(tree), false);
    EXPECT_EQ(gain.value.GetNumber(), -3.5);
    EXPECT_EQ(gain.GetProcessingNumber(), -3.5);
    EXPECT_EQ(shape.value.GetIndex(), 1);
    EXPECT_EQ(bypass.GetState(), 1);

    // A context without an item stores and loads nothing.
    MStoreContext none;
    none.Flags = MStoreContext::Save;
    gain.StoreLoad(none, true);
    gain.StoreLoad(none, MString("Gain"), 0.0);
}

// Links form one ring whatever pair is joined; a destroyed parameter leaves its ring whole.
// The events live apart from the parameter: going, it still leaves every listener, and a
// listener going first leaves the parameter's events.
TEST(MParameter, EventsLeaveTheirListenersWithTheParameter)
{
    Listener early, late;
    {
        auto p = std::make_unique<MRealParameter>();
        p->hostNotifyEvent().Connect(&late, &Listener::OnEvent);
        p->changeEvent().Connect(&late, &Listener::OnEvent);
        p->editEvent().Connect(&late, &Listener::OnEvent);
        {
            Listener gone;
            p->changeEvent().Connect(&gone, &Listener::OnEvent);
            EXPECT_EQ(p->changeEvent().GetHandlerCount(), 2);
        }
        EXPECT_EQ(p->changeEvent().GetHandlerCount(), 1);
        p->guiUpdateEvent().Connect(&early, &Listener::OnEvent);
        EXPECT_EQ(late.GetConnectionCount(), 3);
        EXPECT_TRUE(p->NotifyChanged());
        EXPECT_EQ(late.count, 1);
    }
    EXPECT_EQ(late.GetConnectionCount(), 0);
    EXPECT_EQ(early.GetConnectionCount(), 0);
}

// A parameter makes an event only when something connects to it: raising, notifying and the
// audio thread's reads find nobody listening without making, allocating or waiting, and an empty
// help text costs nothing.
TEST(MParameter, EventsAreMadeByTheirFirstConnect)
{
    const auto make = [](const char* help) {
        auto p = std::make_unique<MRealParameter>();
        p->value.SetRange(0, 1);
        p->SetupReal(nullptr, "Mix", "Mix", MString::FromCString(help));
        p->flags0 |= MParameter::F0ApplyByEvent;
        return p;
    };
    auto quiet = make("");
    {
        AllocationCounter counter;
        MNoWaitScope audio;
        EXPECT_TRUE(quiet->TryQueueChangeNotification());
        EXPECT_TRUE(quiet->QueueChangeNotification());
        EXPECT_FALSE(quiet->NotifyChanged());
        EXPECT_FALSE(quiet->RaiseGuiUpdate());
        EXPECT_FALSE(quiet->HostNotifyListened());
        quiet->Update(true, false, true);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
            EXPECT_EQ(counter.Waits(), 0);
        }
    }
    EXPECT_EQ(quiet->GetMadeEventCount(), 0);
    EXPECT_TRUE(quiet->GetHelpText().IsEmpty());
    {
        // Nobody connected: it goes without the event lock another thread holds.
        HeldEventLock held;
        AllocationCounter counter;
        quiet.reset();
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Waits(), 0);
        }
    }
    EXPECT_EQ(Str(make("Blends the two.")->GetHelpText()), "Blends the two.");
    EXPECT_EQ(make("Blends the two.")->GetMadeEventCount(), 0) << "a help text makes no event";

    // Each event, connected alone, is the only one made and reaches its listener on its road.
    struct Case
    {
        const char* name;
        void (*connect)(MParameter& p, Listener& listener);
        void (*raise)(MParameter& p);
        bool notifies;
    };
    const Case cases[] = {
        {"host notification",
         [](MParameter& p, Listener& l) { p.hostNotifyEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) {
             p.QueueChangeNotification();
             MExecutePendingEvents();
         },
         true},
        {"change", [](MParameter& p, Listener& l) { p.changeEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) { p.NotifyChanged(); }, false},
        {"GUI update", [](MParameter& p, Listener& l) { p.guiUpdateEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) { p.Update(true, false, false); }, false},
        {"GUI update raised",
         [](MParameter& p, Listener& l) { p.guiUpdateEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) { p.RaiseGuiUpdate(); }, false},
        {"value", [](MParameter& p, Listener& l) { p.valueEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) { p.Update(false, false, false); }, false},
        {"refresh", [](MParameter& p, Listener& l) { p.refreshEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) {
             MEventPayload payload;
             p.refreshEvent().ExecuteImmediately(&payload);
         },
         false},
        {"edit", [](MParameter& p, Listener& l) { p.editEvent().Connect(&l, &Listener::OnEvent); },
         [](MParameter& p) {
             MValueEventPayload payload;
             p.editEvent().ExecuteImmediately(&payload);
         },
         false},
    };
    for (const Case& c : cases)
    {
        auto p = make("");
        Listener listener, second;
        c.connect(*p, listener);
        c.connect(*p, second);
        EXPECT_EQ(p->GetMadeEventCount(), 1) << c.name << ": made once, by the first connect";
        EXPECT_EQ(p->HostNotifyListened(), c.notifies) << c.name;
        c.raise(*p);
        EXPECT_EQ(listener.count, 1) << c.name;
        EXPECT_EQ(second.count, 1) << c.name;
    }
}

// An event made on one thread while the audio thread reads the parameter every block: the
// reader sees nobody listening or the whole event, never waits or allocates, and the first
// notification after the connect arrives.
TEST(MParameter, AnEventMadeWhileTheAudioThreadReadsIsSeenWhole)
{
    struct MultiThreaded
    {
        MultiThreaded() { MEventLock::SetMultiThreaded(true); }
        ~MultiThreaded() { MEventLock::SetMultiThreaded(false); }
    } on;
    MRealParameter p;
    p.value.SetRange(0, 1);
    p.SetupReal(nullptr, "Meter", "Meter", "");
    NotificationReader reader;
    MExecutePendingEvents(); // the GUI timer has run: the queue exists
    std::atomic<bool> done{false};
    int64_t allocations = 0, waits = 0;
    std::thread audio([&] {
        AllocationCounter counter;
        MNoWaitScope scope;
        while (!done.load())
        {
            p.TryQueueChangeNotification();
            std::this_thread::yield();
        }
        allocations = counter.Allocations();
        waits = counter.Waits();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    p.hostNotifyEvent().Connect(&reader, &NotificationReader::On);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reader.count == 0 && std::chrono::steady_clock::now() < deadline)
    {
        MExecutePendingEvents();
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    MExecutePendingEvents();
    EXPECT_GE(reader.count, 1);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(waits, 0);
    }
    p.hostNotifyEvent().CancelPending();

    // Two threads connecting to one parameter at once make each event once and keep both ends.
    for (int32_t round = 0; round < 100; ++round)
    {
        MRealParameter q;
        Listener first, second;
        std::atomic<int32_t> ready{0};
        const auto connect = [&](Listener* listener) {
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            q.valueEvent().Connect(listener, &Listener::OnEvent);
            q.hostNotifyEvent().Connect(listener, &Listener::OnEvent);
        };
        std::thread other(connect, &second);
        connect(&first);
        other.join();
        ASSERT_EQ(q.GetMadeEventCount(), 2) << "round " << round;
        ASSERT_EQ(q.valueEvent().GetHandlerCount(), 2) << "round " << round;
        ASSERT_EQ(q.hostNotifyEvent().GetHandlerCount(), 2) << "round " << round;
    }
}

namespace
{
// A follower that logs what it hears and, when told, unlists followers from its handler.
class LogFollower final : public MParameterFollower
{
public:
    LogFollower(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void OnFollowedDisplay() override { Heard("display"); }
    void OnFollowedEdit(int64_t kind) override { Heard("edit " + std::to_string(kind)); }
    void OnFollowedValue() override { Heard("value"); }
    void Heard(const std::string& what)
    {
        log.push_back(name + " " + what);
        if (!unlist.empty())
        {
            MEventLockGuard lock;
            for (MParameterFollower* f : unlist)
                parameter->Unfollow_Locked(*f);
            unlist.clear();
        }
    }
    std::string name;
    std::vector<std::string>& log;
    MParameter* parameter = nullptr;
    std::vector<MParameterFollower*> unlist;
};

class LogListener : public MEventTarget
{
public:
    explicit LogListener(std::vector<std::string>& log) : log(log) {}
    void OnEvent(MEventPayload*) { log.push_back("event"); }
    void OnEdit(MValueEventPayload* payload)
    {
        log.push_back("event edit " + std::to_string(payload->value));
    }
    std::vector<std::string>& log;
};
} // namespace

// Followers are listed in the parameter itself: each hears only its roads, in the order listed,
// before the handlers of the event raised; raising makes nothing, allocates nothing and waits for
// nothing. A follower may unlist itself or the next one while it runs, and a parameter that goes
// first leaves its followers listed for nothing.
TEST(MParameter, FollowersHearTheirRoadsFirstInTheOrderListed)
{
    std::vector<std::string> log;
    LogFollower a("a", log), b("b", log);
    auto p = std::make_unique<MRealParameter>();
    p->value.SetRange(0, 1);
    p->SetupReal(nullptr, "Mix", "Mix", "");
    p->flags0 |= MParameter::F0ApplyByEvent;
    a.parameter = b.parameter = p.get();
    {
        MEventLockGuard lock;
        p->Follow_Locked(a, MParameterFollower::FollowsDisplay);
        p->Follow_Locked(b, MParameterFollower::FollowsValue);
        p->Follow_Locked(a, MParameterFollower::FollowsValue); // adds a road, keeps its place
    }
    EXPECT_EQ(a.Follows(), MParameterFollower::FollowsDisplay | MParameterFollower::FollowsValue);
    EXPECT_EQ(p->GetMadeEventCount(), 0);
    log.reserve(32); // the log's own growth is not the raise's
    {
        HeldEventLock held;
        AllocationCounter counter;
        MNoWaitScope audio;
        p->Update(true, false, false);
        EXPECT_TRUE(p->RaiseEdit(0));
        EXPECT_TRUE(p->RaiseGuiUpdate());
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
            EXPECT_EQ(counter.Waits(), 0);
        }
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a value", "b value", "a display", "a edit 0", "a display"}));
    EXPECT_EQ(p->GetMadeEventCount(), 0) << "raising made no event";

    // Listeners of the events come after the followers, whenever they connected.
    LogListener listener(log);
    p->valueEvent().Connect(&listener, &LogListener::OnEvent);
    p->guiUpdateEvent().Connect(&listener, &LogListener::OnEvent);
    p->editEvent().Connect(&listener, &LogListener::OnEdit);
    log.clear();
    p->Update(true, false, false);
    EXPECT_TRUE(p->RaiseEdit(3));
    EXPECT_EQ(log, (std::vector<std::string>{"a value", "b value", "event", "a display", "event", "a edit 3",
                                             "event edit 3"}));

    // a unlists itself and b while it runs: b is not called, nothing breaks.
    a.unlist = {&a, &b};
    log.clear();
    p->Update(false, false, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a value", "event"}));
    EXPECT_EQ(a.Follows(), 0);
    EXPECT_EQ(b.Follows(), 0);
    EXPECT_FALSE(p->HasFollowers());

    // Listed again, then the parameter goes first.
    {
        MEventLockGuard lock;
        p->Follow_Locked(b, MParameterFollower::FollowsValue);
        p->Follow_Locked(a, MParameterFollower::FollowsDisplay);
    }
    log.clear();
    p->Update(true, false, false);
    EXPECT_EQ(log, (std::vector<std::string>{"b value", "event", "a display", "event"}));
    p.reset();
    EXPECT_EQ(a.Follows(), 0);
    EXPECT_EQ(b.Follows(), 0);
}

// A table built again on one thread while another raises the parameter: the raising thread
// walks the list as it changes and calls only followers listed for the road.
TEST(MParameter, FollowersListedWhileAnotherThreadRaises)
{
    struct Counting final : MParameterFollower
    {
        void OnFollowedDisplay() override { display.fetch_add(1, std::memory_order_relaxed); }
        void OnFollowedEdit(int64_t) override {}
        void OnFollowedValue() override { value.fetch_add(1, std::memory_order_relaxed); }
        std::atomic<int64_t> display{0}, value{0};
    } first, second;
    MRealParameter p;
    p.value.SetRange(0, 1);
    p.SetupReal(nullptr, "Mix", "Mix", "");
    p.flags0 |= MParameter::F0ApplyByEvent;
    std::atomic<bool> done{false};
    std::thread raising([&] {
        while (!done.load())
            p.Update(true, false, false);
    });
    for (int32_t round = 0; round < 2000; ++round)
    {
        MEventLockGuard lock;
        p.Follow_Locked(first, MParameterFollower::FollowsValue);
        p.Follow_Locked(second, MParameterFollower::FollowsDisplay);
        p.Unfollow_Locked(round % 2 ? first : second);
        p.Unfollow_Locked(round % 2 ? second : first);
    }
    done = true;
    raising.join();
    EXPECT_EQ(first.display.load(), 0);
    EXPECT_EQ(second.value.load(), 0);
    EXPECT_FALSE(p.HasFollowers());
}

namespace
{
class CountedAttachment : public MParameterAttachment
{
public:
    explicit CountedAttachment(int* deleted) : deleted(deleted) {}
    ~CountedAttachment() override { ++*deleted; }
    int* deleted;
};
} // namespace

TEST(MParameter, AttachmentsOwnedOrNot)
{
    int deleted = 0;
    CountedAttachment borrowed(&deleted);
    {
        MRealParameter p;
        auto* first = new CountedAttachment(&deleted);
        p.Attach(2, 7, first, true);
        p.Attach(2, 7, first, true); // the same object again stays
        EXPECT_EQ(deleted, 0);
        p.Attach(2, 7, new CountedAttachment(&deleted), true);
        EXPECT_EQ(deleted, 1);
        p.Attach(5, 1, &borrowed, false);
        p.Attach(8, 0, &borrowed, true); // no such slot: ignored
        p.Attach(-1, 0, &borrowed, true);
    }
    EXPECT_EQ(deleted, 2); // the owned one went with the parameter, the borrowed one stays
}

namespace
{
class RecordingView : public MParameterView
{
public:
    void Enable(bool on) override { log += on ? "E" : "e"; }
    bool SetVisible(bool visible) override
    {
        log += visible ? "V" : "v";
        return true;
    }
    void SetChecked(bool checked) override { log += checked ? "C" : "c"; }
    std::string log;
};
} // namespace

// An instance keeps hundreds of parameters inline in its modules: what few of them use (a
// short name, a control, attachments) is made on first use, and reading it makes nothing.
TEST(MParameter, RarelyUsedPartsAreMadeOnFirstUse)
{
    EXPECT_LE(sizeof(MParameter), 128u);
    EXPECT_LE(sizeof(MRealParameter), 320u);
    EXPECT_LE(sizeof(MDecibelParameter), 320u);
    EXPECT_LE(sizeof(MFrequencyMinTextParameter), 320u); // a range-end text and a log scale
    EXPECT_LE(sizeof(MTimeParameter), 320u);

    MRealParameter p;
    p.SetNames(nullptr, "Drive", "Drv", "");
    {
        AllocationCounter counter;
        p.flags2 |= MParameter::F2HasAlternateName; // set with no name made: an empty one
        EXPECT_EQ(Str(p.GetName(true)), "");
        EXPECT_EQ(Str(std::as_const(p).alternateName()), "");
        EXPECT_FALSE(p.UpdateControlState());
        p.SetControl(nullptr);
        p.DetachControl();
        EXPECT_EQ(p.GetControl(), nullptr);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }

    // A control, once set, is told the state; detached, it hears nothing more.
    const struct
    {
        bool enabled, visible;
        const char* log;
    } cases[] = {{true, true, "EV"}, {false, true, "eV"}, {true, false, "Ev"}};
    for (const auto& c : cases)
    {
        RecordingView view;
        p.SetControl(&view);
        p.flags1 = c.enabled ? uint8_t(p.flags1 | MParameter::F1Enabled)
                             : uint8_t(p.flags1 & ~MParameter::F1Enabled);
        p.flags4 = c.visible ? uint8_t(p.flags4 | MParameter::F4Visible)
                             : uint8_t(p.flags4 & ~MParameter::F4Visible);
        EXPECT_TRUE(p.UpdateControlState());
        p.DetachControl();
        EXPECT_FALSE(p.UpdateControlState());
        EXPECT_EQ(view.log, c.log);
    }
    // The short name made by then stays beside the control.
    p.alternateName() = "D";
    RecordingView view;
    p.SetControl(&view);
    EXPECT_EQ(Str(p.GetName(true)), "D");
    EXPECT_EQ(Str(p.GetName(false)), "Drive");
    EXPECT_EQ(p.GetControl(), &view);
    p.DetachControl();
    EXPECT_EQ(Str(p.GetName(true)), "D");

    // An on/off parameter shows its state on the control as well.
    MBoolParameter b;
    b.onOffFlags |= MBoolParameter::OnOffShowsState;
    RecordingView checked;
    b.SetControl(&checked);
    EXPECT_TRUE(b.UpdateControlState());
    b.DetachControl();
    EXPECT_EQ(b.GetControl(), nullptr);
    EXPECT_EQ(checked.log.size(), 3u);
    EXPECT_EQ(checked.log[0], 'c');
}

TEST(MParameter, LinkRing)
{
    MRealParameter a, b, c;
    EXPECT_EQ(a.GetNextLinked(), nullptr);
    a.LinkWith(b);
    c.LinkWith(b);
    a.LinkWith(c); // already linked: a second join would split the ring
    const auto ring = [](MParameter& from) {
        std::vector<MParameter*> members{&from};
        for (MParameter* p = from.GetNextLinked(); p && p != &from && members.size() < 10;
             p = p->GetNextLinked())
            members.push_back(p);
        return members;
    };
    EXPECT_EQ(ring(a).size(), 3u);
    EXPECT_EQ(ring(c).size(), 3u);
    {
        MRealParameter d;
        d.LinkWith(a);
        EXPECT_EQ(ring(b).size(), 4u);
    }
    EXPECT_EQ(ring(b).size(), 3u);
    b.Unlink();
    EXPECT_EQ(b.GetNextLinked(), nullptr);
    EXPECT_EQ(ring(a).size(), 2u);
    c.Unlink();
    EXPECT_EQ(a.GetNextLinked(), nullptr);
}
