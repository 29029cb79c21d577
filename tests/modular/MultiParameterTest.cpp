/*
 * Checks how macros (MMultiParameter) drive other parameters through their links. Most tests build
 * a Macros set over FakeTargets, store a value with SetValue, push it with ApplyValue or
 * UpdateBlock, and then read the plain numbers in targets.values. The settings tests save into an
 * MXMLItem and load that into a second set, so what is compared has gone through the stored form.
 * The ModularTest cases use a real TestHost instead, where links find their rows by parameter
 * name. Tests with several threads bound their waits or run under a Watchdog, so that a deadlock
 * ends in a failure and not in a hang.
 */
#include "ModularTestSupport.h"
#include "core/containers/MHashMap.h"
#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "modular/macros/MLinkMirrorParameter.h"
#include "modular/macros/MMultiParameter.h"
#include "modular/macros/MPluginLinkTargets.h"
#include "modular/macros/MXYPadWeights.h"
#include "params/curves/MExpression.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using thrumwell::test::AllocationCounter;

namespace
{
// Host parameters as plain numbers named "P0", "P1", ...
class FakeTargets : public MLinkTargets
{
public:
    // Each target starts at 0.5. Many checks below rely on it: a target still at 0.5 is one that
    // no link has written, so test links are chosen to give something else when they do apply.
    explicit FakeTargets(int32_t n) : values(size_t(n), 0.5) {}
    int32_t GetTargetCount() const override { return int32_t(values.size()); }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    // The new value is stored before onSet runs, so a callback that looks at the targets already
    // sees it. The result tells whether the number really changed, by exact comparison. The index
    // is used as it comes, so it has to lie below GetTargetCount().
    bool SetTarget(int32_t i, double v) override
    {
        const bool changed = values[size_t(i)] != v;
        values[size_t(i)] = v;
        // The hook is optional, and calling an empty std::function would throw, hence the test
        // before the call.
        if (onSet)
            onSet(i);
        return changed;
    }
    // Resolves "P<index>" without regard to case and answers -1 for an unknown name. onFind runs
    // first, while the caller is still in the middle of resolving its links. Tests use that moment
    // to slow the lookup down or to run another thread against whatever locks the caller holds.
    int32_t FindTarget(MString& name) override
    {
        if (onFind)
            onFind();
        for (size_t i = 0; i < values.size(); ++i)
            if (CompareNoCase(name, MString::FromCString(("P" + std::to_string(i)).c_str())) == 0)
                return int32_t(i);
        return -1;
    }
    // Public on purpose: tests write here to play a change from outside and read here to see what
    // a link has set.
    std::vector<double> values;
    std::function<void(int32_t)> onSet;
    std::function<void()> onFind;
    // When set, this replaces the text of every target, whatever its index or value. The tests use
    // it to make a target ask its own macro for a text again.
    std::function<MString()> onText;
    MString TargetToText(int32_t index, double value) const override
    {
        return onText ? onText() : MLinkTargets::TargetToText(index, value);
    }
};

// Ends the whole test program when a test does not finish in time: a deadlocked thread can
// be neither joined nor abandoned.
class Watchdog
{
public:
    // The thread sleeps on the condition until the destructor reports the end or the limit passes.
    // wait_for with a predicate gives false only if finished is still false at the limit, so a
    // spurious wake-up does not end the program. The pointer what is kept and not copied, so it
    // must outlive the object; the callers pass string literals.
    Watchdog(std::chrono::seconds limit, const char* what)
        : thread([this, limit, what] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!done.wait_for(lock, limit, [this] { return finished; }))
              {
                  // The message goes out before abort, because nothing after abort runs and the
                  // test framework gets no chance to say which test hung.
                  std::fprintf(stderr, "watchdog: %s\n", what);
                  std::abort();
              }
          })
    {}
    // The flag is set under the mutex, so the change cannot slip in between the waiting thread's
    // check of the flag and its going to sleep. If the thread has not begun to wait yet, it finds
    // the flag already set and returns at once. The join comes last, because the thread uses the
    // members that are destroyed next.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Declared last because it starts running in the constructor's initialiser list: members are
    // built in the order of declaration, so the mutex, the condition and the flag exist before the
    // thread touches them.
    std::thread thread;
};

// Builds a link that is ready to apply without any lookup, as it sets targetIndex itself. The name
// is set to match, because the stored form carries the name and a load finds the index from it
// again. The numbers v, r and m become Value, Range and MaxValue, and mode becomes FullRange;
// which of them count depends on the mode.
std::unique_ptr<MParameterLink> Link(int32_t target, int32_t mode, double v, double r, double m, bool invert)
{
    auto link = std::make_unique<MParameterLink>();
    link->ParameterName = MString::FromCString(("P" + std::to_string(target)).c_str());
    link->targetIndex = target;
    link->FullRange = mode;
    link->Value = v;
    link->Range = r;
    link->MaxValue = m;
    link->Invert = invert;
    return link;
}

// A set of macros with the targets they drive. The macros are given the addresses of targets and
// list, which are members here, so a set must stay where it was built: copied or moved, its macros
// would still point into the old one. owned is declared last and so destroyed first, while the
// targets and the list still exist.
struct Macros
{
    explicit Macros(int32_t count, int32_t targetCount = 4) : targets(targetCount)
    {
        // The macros are built while list is still empty and entered afterwards in the same order,
        // so the index a macro was given is also its place in the list. Expressions count from
        // one: "mp1" is list[0].
        for (int32_t i = 0; i < count; ++i)
            owned.push_back(std::make_unique<MMultiParameter>(&targets, &list, i));
        for (auto& m : owned)
            list.push_back(m.get());
    }
    MMultiParameter& operator[](int32_t i) { return *owned[size_t(i)]; }
    FakeTargets targets;
    std::vector<MMultiParameter*> list;
    std::vector<std::unique_ptr<MMultiParameter>> owned;
};

// Stores a value and puts it through the links at once. The second argument of ApplyValue makes it
// jump to the value even when the macro has a speed. The call also checks that the application was
// accepted, so a test that expects a refusal calls ApplyValue itself.
double Apply(MMultiParameter& m, double v)
{
    m.SetValue(v);
    EXPECT_TRUE(m.ApplyValue(false, true));
    return v;
}

// Lists the attribute keys in stored order, each followed by a space, which is why the expected
// strings end in one. Comparing the whole string checks the order and the absence of other keys,
// not just that the expected ones are there. Characters are narrowed to char, which is enough for
// the ASCII keys used here.
std::string Attributes(const MXMLItem& item)
{
    std::string out;
    for (const MXMLAttribute* a = item.GetFirstAttribute(); a; a = a->next)
    {
        const MString k = MString::FromText(a->key.GetName());
        for (int32_t i = 0; i < k.Length(); ++i)
            out += char(k[i]);
        out += ' ';
    }
    return out;
}
} // namespace

// Pins the range that each mode makes out of Value, Range and MaxValue. In these rows mode 0
// spreads to both sides of Value by Range times Value, mode 1 lays a window of width Range around
// it, mode 2 goes up from Value, mode 3 goes down from it, and mode 4 runs from Value to MaxValue.
// Inversion swaps the two ends.
TEST(ParameterLink, RangeModesWithInversion)
{
    struct Case
    {
        // Some rows worked out: mode 1 with Value 0.9 and Range 0.4 would span 0.7 to 1.1, so the
        // window is shifted down to 0.6 to 1 and its middle is 0.8. Mode 2 with 0.7 and 0.5 would
        // end at 1.2 and gives 1. Mode 3 with 0.3 and 0.5 would end at -0.2 and gives 0. Mode 7 is
        // no known mode and gives Value.
        int32_t mode;
        double v, r, m;
        bool invert;
        double w, expected;
    } cases[] = {
        {0, 0.2, 1, 1, false, 0, 0},       {0, 0.2, 1, 1, false, 1, 0.4},     {0, 0.2, 1, 1, true, 0, 0.4},
        {0, 0.5, 0.2, 1, false, 1, 0.6},   {1, 0.2, 1, 1, false, 0, 0},       {1, 0.2, 1, 1, false, 1, 1},
        {1, 0.9, 0.4, 1, false, 0.5, 0.8}, {2, 0.3, 0.5, 1, false, 1, 0.8},   {2, 0.7, 0.5, 1, true, 0, 1},
        {3, 0.3, 0.5, 1, false, 1, 0},     {3, 0.6, 0.5, 1, true, 0, 0.1},    {4, 0.774, 1, 1, true, 0, 1},
        {4, 0.774, 1, 1, true, 1, 0.774},  {4, 0.2, 1, 0.8, false, 0.5, 0.5}, {7, 0.3, 1, 1, false, 1, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MParameterLink::MapRange(c.mode, c.v, c.r, c.m, c.invert, c.w), c.expected, 1e-12)
            << "mode " << c.mode << " V " << c.v << " w " << c.w << " invert " << c.invert;
}

TEST(MultiParameter, MacroDrivesLinkedParameters)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(0, 4, 0.2, 1, 0.8, false));
    m.AddLink(Link(1, 0, 0.5, 0.5, 1, true));
    // With its own numbers this link would hold its target at 0, so the expected column can only
    // come from the first link's mode and ends. The inversion stays its own: the first link runs
    // from 0.2 to 0.8 and this one from 0.8 to 0.2.
    auto second = Link(2, 2, 0, 0, 0, true); // its range comes from the first link
    second->UseFirstRange = true;
    m.AddLink(std::move(second));
    auto disabled = Link(3, 4, 0, 1, 1, false);
    disabled->ParameterEnabled = false;
    m.AddLink(std::move(disabled));

    // One row for each macro value and one column for each target. The middle column is mode 0
    // around 0.5 with Range 0.5, a spread of 0.25 to either side, inverted: 0.75 at 0 and 0.25 at
    // 1.
    const double expected[3][3] = {{0.2, 0.75, 0.8}, {0.5, 0.5, 0.5}, {0.8, 0.25, 0.2}};
    const double at[3] = {0, 0.5, 1};
    for (int i = 0; i < 3; ++i)
    {
        Apply(m, at[i]);
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR(macros.targets.values[size_t(t)], expected[i][t], 1e-12)
                << "at " << at[i] << " target " << t;
        EXPECT_EQ(macros.targets.values[3], 0.5) << "a disabled link sets nothing";
    }
}

// Follows one macro through the things that change or stop an application: steps, a speed, the
// meter mode, the enabled switch and a call that comes back while an application is running. The
// parts build on each other, as the values and switches set in one are still in force in the next.
TEST(MultiParameter, StepsSpeedAndRefusals)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    // Five steps lie at 0, 0.25, 0.5, 0.75 and 1. The value 0.625 times 4 is 2.5, which goes to
    // step 2 and gives 0.5; rounding halves up would give 0.75.
    m.StepCount = 5;
    Apply(m, 0.625);
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.5) << "2.5 rounds to even";
    // One step means no stepping at all, so the value passes as it is.
    m.StepCount = 1;
    Apply(m, 0.625);
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.625);

    // With a speed the links keep the applied value until the block updates move it.
    m.Speed = 2;
    // Placed by hand to stand for a glide that has got as far as 0.2, so that the next two
    // applications can be told apart: without the jump the links receive 0.2, with it the value
    // 0.8.
    m.applied = 0.2;
    m.SetValue(0.8);
    EXPECT_TRUE(m.ApplyValue(false, false));
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.2);
    EXPECT_TRUE(m.ApplyValue(false, true));
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.8);

    m.SetValue(0.1);
    // A meter reads its target instead of driving it, so an application is refused. The 0.1 stored
    // just before stays waiting in the macro while the target keeps 0.8.
    m.Mode = MMultiParameter::Meter;
    EXPECT_FALSE(m.ApplyValue(false, true));
    m.Mode = MMultiParameter::Normal;
    m.Enabled = false;
    EXPECT_FALSE(m.ApplyValue(false, true));
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.8);
    // With this flag the switched-off macro still drives its links, and the 0.1 that was refused
    // twice now arrives.
    m.GUIFuncDisabled = true;
    EXPECT_TRUE(m.ApplyValue(false, true));
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.1);

    // A target whose change calls back into the macro gets false; nothing is re-entered.
    int nested = 0;
    // Adds 10 for an accepted nested call and 1 for a refused one, so a sum of exactly 1 means a
    // single callback that was turned away. The macro is still accepted from outside thanks to
    // GUIFuncDisabled, so the refusal comes from the application already running.
    macros.targets.onSet = [&](int32_t) { nested += m.ApplyValue(false, true) ? 10 : 1; };
    Apply(m, 0.3);
    EXPECT_EQ(nested, 1);
}

// The value is spread over the banks: with four banks 0 to 1 covers positions 0 to 3, and with the
// cyclic mode positions 0 to 4, where 4 is bank 0 again. The bank values 0.1 to 0.4 make the
// position readable from the target.
TEST(MultiParameter, Banks)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Banks;
    auto link = Link(0, 4, 0, 1, 1, false);
    for (int b = 0; b < 4; ++b)
        link->bankValues[b] = 0.1 * (b + 1);
    // Taken before the move so that the link can still be changed later. Moving the unique_ptr
    // hands over ownership but leaves the object where it is, so the reference holds as long as
    // the macro keeps the link.
    MParameterLink& l = *link;
    m.AddLink(std::move(link));
    Apply(m, 1.0 / 3);
    EXPECT_NEAR(macros.targets.values[0], 0.2, 1e-12);
    // Position 1.5 is halfway between bank 1 (0.2) and bank 2 (0.3), hence 0.25.
    Apply(m, 0.5); // o = 1.5
    EXPECT_NEAR(macros.targets.values[0], 0.25, 1e-12);
    l.Interpolate = false;
    // Without interpolation 1.5 rounds to the even bank 2, which holds 0.3. An odd half such as
    // 0.5 would go to bank 0.
    Apply(m, 0.5);
    EXPECT_NEAR(macros.targets.values[0], 0.3, 1e-12) << "nearest bank, halves to even";
    l.Interpolate = true;
    m.CyclicMode = true;
    Apply(m, 1);
    EXPECT_NEAR(macros.targets.values[0], 0.1, 1e-12) << "o = 4 wraps to bank 0";
    // A count beyond the table never reads outside it.
    m.BankCount = 100000;
    // The counts are written straight into the field, past the limits that a load applies, so the
    // application itself has to keep its bank index inside the table. The cyclic mode is still on
    // here, which brings the wrap-around into play as well.
    Apply(m, 1);
    m.BankCount = -5;
    Apply(m, 0.7);
    EXPECT_TRUE(std::isfinite(macros.targets.values[0]));
}

// Checks what the parser makes of names in an expression. The variable x comes first whether it is
// used or not, followed by each different reference in the order of its first appearance.
TEST(LinkExpression, ReferencesParse)
{
    struct Case
    {
        // Indices count from zero while the texts count from one, so p2 is 1 and mp1 is 0. At most
        // four digits belong to a name, so p12345 is read as p1234. A minus sign is accepted, and
        // p-1 gives -2, an index that no target has.
        const char* text;
        std::vector<std::string> names;
        std::vector<int32_t> indices;
    } cases[] = {
        {"p2*0.5+mp1", {"x", "p2", "mp1"}, {1, 0}},
        {"p2+p2", {"x", "p2"}, {1}},
        {"P2 + x", {"x", "p2"}, {1}},
        {"p12345", {"x", "p1234"}, {1233}},
        {"p-1+x", {"x", "p-1"}, {-2}},
    };
    for (const Case& c : cases)
    {
        MParameterExpression e;
        e.Compile(MString::FromCString(c.text));
        ASSERT_TRUE(e.IsValid()) << c.text;
        const MExpressionVariables& vars = e.GetVariables();
        ASSERT_EQ(vars.GetCount(), int32_t(c.names.size())) << c.text;
        for (int32_t i = 0; i < vars.GetCount(); ++i)
            EXPECT_EQ(CompareNoCase(vars.GetName(i), MString::FromCString(c.names[size_t(i)].c_str())), 0)
                << c.text;
        // The references leave out x, so entry i here is variable i + 1.
        for (size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_EQ(e.GetReferences()[i].index, c.indices[i]) << c.text;
    }
    // A lone x in either case, with blanks around it, means the value unchanged. It is treated as
    // having no expression, which is why it yields neither a valid program nor variables.
    MParameterExpression x;
    x.Compile(MString(" X "));
    EXPECT_FALSE(x.IsValid());
    EXPECT_EQ(x.GetVariables().GetCount(), 0);
}

// Runs one link through a working expression, a broken one and one that acts after the range. The
// same link object is edited in place, and UpdateExpression has to follow each change of the text
// before it takes effect.
TEST(LinkExpression, AppliedWithReferencesAndFailedCompileChangesNothing)
{
    Macros macros(2);
    MMultiParameter& m = macros[0];
    auto link = Link(0, 4, 0, 1, 1, false);
    link->ParameterExpressionEnabled = true;
    // Here mp2 is the second macro's value and p2 is the target with index 1, which the second
    // link of this same macro also writes.
    link->ParameterExpression = MString("x*mp2 + p2");
    link->UpdateExpression(false);
    MParameterLink& l = *link;
    m.AddLink(std::move(link));
    m.AddLink(Link(1, 4, 0, 1, 1, false));
    macros[1].SetValue(0.5);
    macros.targets.values[1] = 0.1;
    // The first link gives 0.8 * 0.5 + 0.1 = 0.5, and the second link then sets target 1 to 0.8.
    // Had p2 been read after that, the sum would have been 1.2.
    Apply(m, 0.8);
    // p2 is read before the second link is set in this pass.
    EXPECT_NEAR(macros.targets.values[0], 0.8 * 0.5 + 0.1, 1e-12);

    l.ParameterExpression = MString("x*(");
    // A failed compile throws to the caller but leaves an Expression object behind that is not
    // valid. So Expression being present does not mean it can be run; IsValid has to be asked.
    EXPECT_THROW(l.UpdateExpression(false), MException);
    EXPECT_FALSE(l.Expression->IsValid());
    EXPECT_NEAR(macros.targets.values[0], 0.5, 1e-12) << "a failed compile sets no value";
    Apply(m, 0.3);
    EXPECT_NEAR(macros.targets.values[0], 0.3, 1e-12) << "passes unchanged";

    // Post-processing acts on the mapped value.
    l.ParameterExpression = MString("1-x");
    l.UpdateExpression(false);
    // From here the link maps 0 to 1 onto 0.2 to 0.6. At macro value 1 the mapped value is 0.6 and
    // 1-x turns it into 0.4. Applied before the range, 1-x would give 0 and the target would end
    // at 0.2.
    l.FullRange = 4;
    l.Value = 0.2;
    l.MaxValue = 0.6;
    l.ParameterExpressionPostProcess = true;
    Apply(m, 1);
    EXPECT_NEAR(macros.targets.values[0], 0.4, 1e-12);
}

// Covers three links: one at its defaults, one with keys missing and a value out of range, and one
// without a parameter name.
TEST(MultiParameterSettings, LinkStoredForm)
{
    MXMLItem item;
    MParameterLink fresh;
    fresh.ParameterName = MString("P1");
    // Saving works without targets, as nothing has to be looked up. FullRange is written even for
    // a plain link, because a missing key is read as mode 0 and not as the default of a new link.
    fresh.StoreLoad(MStoreContext{MStoreContext::Save, &item}, nullptr);
    EXPECT_EQ(Attributes(item), "ParameterName Value FullRange ");

    FakeTargets targets(4);
    MXMLItem stored;
    stored.SetAttributeText(MXMLKey(MString("ParameterName")), MString("P2"));
    stored.SetAttributeDouble(MXMLKey(MString("Value")), 7); // clamped
    // This is the identity in capitals. It is dropped on saving, so a link that does nothing
    // special keeps the short stored form.
    stored.SetAttributeText(MXMLKey(MString("ParameterExpression")), MString("X"));
    MParameterLink loaded;
    loaded.StoreLoad(MStoreContext{0, &stored}, &targets);
    EXPECT_EQ(loaded.FullRange, 0) << "absent FullRange is mode 0";
    EXPECT_EQ(loaded.targetIndex, 2);
    EXPECT_EQ(loaded.Value, 1);
    MXMLItem again;
    loaded.StoreLoad(MStoreContext{MStoreContext::Save, &again}, &targets);
    EXPECT_EQ(Attributes(again), "ParameterName Value FullRange ") << "\"X\" is not stored";

    MXMLItem empty;
    // Both switches are stored as on, yet the load leaves them off: without a ParameterName the
    // link has nothing to drive and its other keys are not taken.
    empty.SetAttributeInt(MXMLKey(MString("ParameterEnabled")), 1);
    empty.SetAttributeInt(MXMLKey(MString("Invert")), 1);
    MParameterLink disabled;
    disabled.StoreLoad(MStoreContext{0, &empty}, &targets);
    EXPECT_FALSE(disabled.ParameterEnabled);
    EXPECT_FALSE(disabled.Invert);
}

// A stored range mode outside 0..4 is kept as it is and maps to Value, as a controller link's
// does: the target holds at Value (0.2), not at mode 4's end (MaxValue 0.6).
TEST(MultiParameterSettings, ARangeModeOutsideTheTableKeepsItsNumberAndHoldsAtValue)
{
    for (int32_t stored : {7, -1, 5})
    {
        Macros macros(1);
        MMultiParameter& m = macros[0];
        MXMLItem item;
        MXMLItem* element = MXMLItem::NewItem(MString("Parameter"));
        item.AppendSubItem(element);
        element->SetAttributeText(MXMLKey(MString("ParameterName")), MString("P1"));
        element->SetAttributeInt(MXMLKey(MString("FullRange")), stored);
        element->SetAttributeDouble(MXMLKey(MString("Value")), 0.2);
        element->SetAttributeDouble(MXMLKey(MString("MaxValue")), 0.6);
        m.StoreLoad(MStoreContext{0, &item});
        ASSERT_EQ(m.GetLinkCount(), 1);
        EXPECT_EQ(m.GetLink(0)->FullRange, stored);
        // Both ends are needed. At 0 the mode 4 range would also give 0.2, so only the check at 1,
        // where it would give 0.6, tells the two apart.
        for (double x : {0.0, 1.0})
        {
            Apply(m, x);
            // Targets start at 0.5, so reading 0.2 also proves that the link was applied and not
            // just skipped because of its odd mode.
            EXPECT_NEAR(macros.targets.values[1], 0.2, 1e-12) << stored << " " << x;
        }
        // The number has to survive a save as well, so a state that is loaded and stored again
        // does not lose it.
        MXMLItem again;
        m.StoreLoad(MStoreContext{MStoreContext::Save, &again});
        EXPECT_EQ(again.FindSubItem(MString("Parameter"))->FindValue(MXMLKey(MString("FullRange")))->ToInt(),
                  stored);
    }
}

// Saves a macro with non-default settings, loads it into a second set, then loads the same element
// again with numbers outside their limits and finally with a link that cannot be compiled.
TEST(MultiParameterSettings, RoundTripAndHostileValues)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Banks;
    m.BankCount = 7;
    m.CyclicMode = true;
    m.StepCount = 3;
    m.SetValue(0.25);
    auto link = Link(1, 2, 0.3, 0.4, 1, true);
    link->ParameterExpressionEnabled = true;
    link->ParameterExpression = MString("x*x");
    m.AddLink(std::move(link));
    MXMLItem item;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &item});

    Macros other(1);
    MMultiParameter& n = other[0];
    n.StoreLoad(MStoreContext{0, &item});
    EXPECT_EQ(n.Mode, MMultiParameter::Banks);
    EXPECT_EQ(n.BankCount, 7);
    EXPECT_TRUE(n.CyclicMode);
    EXPECT_EQ(n.StepCount, 3);
    EXPECT_DOUBLE_EQ(n.GetValue(), 0.25);
    ASSERT_EQ(n.GetLinkCount(), 1);
    // The stored element holds the name "P1"; the index is found again through the second set's
    // own targets during the load.
    EXPECT_EQ(n.GetLink(0)->targetIndex, 1);
    EXPECT_EQ(n.GetLink(0)->FullRange, 2);
    EXPECT_TRUE(n.GetLink(0)->Invert);
    // A load compiles the expression too, so a loaded link can be applied without a separate
    // UpdateExpression.
    ASSERT_TRUE(n.GetLink(0)->Expression);
    EXPECT_TRUE(n.GetLink(0)->Expression->IsValid());

    // The bank count is limited to 1 to 129 and the value to 0 to 1. A value that is not a number
    // cannot be limited, so it becomes 0.5. A count of 1 is the delicate one, since the bank
    // position is reckoned from the count less one.
    struct Hostile
    {
        int32_t bankCount;
        double value;
        int32_t expectedBanks;
        double expectedValue;
    } hostile[] = {{0, NAN, 1, 0.5}, {1000000000, 2, 129, 1}, {-5, -1, 1, 0}};
    for (const Hostile& h : hostile)
    {
        item.SetAttributeInt(MXMLKey(MString("BankCount")), h.bankCount);
        item.SetAttributeDouble(MXMLKey(MString("Value")), h.value);
        n.StoreLoad(MStoreContext{0, &item});
        EXPECT_EQ(n.BankCount, h.expectedBanks);
        EXPECT_DOUBLE_EQ(n.GetValue(), h.expectedValue);
        // The macro is in the bank mode, so this puts each limited count to use, including the
        // case with a single bank.
        EXPECT_TRUE(n.ApplyValue(false, true));
        EXPECT_TRUE(std::isfinite(other.targets.values[1]));
        // Texts of any value and any typed text, in every value mode, stay inside the tables.
        for (int32_t mode = 0; mode < MMultiParameterSettings::ValueModeCount; ++mode)
        {
            n.ValueMode = mode;
            // The texts themselves are not compared. What counts is that values which are no
            // number or far outside the range are turned into a text without leaving the bank
            // tables.
            for (double x : {double(NAN), -1e300, 1e300, 0.5})
                n.ValueToText(x);
            for (const char* typed : {"nan", "1e300", "-1e300", "", "inf"})
                EXPECT_TRUE(std::isfinite(n.TextToValue(Text(typed))))
                    << "value mode " << mode << " " << typed;
        }
    }

    // A link that does not compile refuses the whole load.
    MXMLItem* bad = MXMLItem::NewItem(MString("Parameter"));
    // A second link behind the good one, with an unclosed bracket in its expression. BankCount is
    // changed along with it, so that a setting taken over before the links are read would show.
    item.AppendSubItem(bad);
    bad->SetAttributeText(MXMLKey(MString("ParameterName")), MString("P0"));
    bad->SetAttributeInt(MXMLKey(MString("ParameterExpressionEnabled")), 1);
    bad->SetAttributeText(MXMLKey(MString("ParameterExpression")), MString("x+("));
    item.SetAttributeInt(MXMLKey(MString("BankCount")), 9);
    const int32_t banksBefore = n.BankCount;
    EXPECT_THROW(n.StoreLoad(MStoreContext{0, &item}), MException);
    // The load reads everything before it replaces anything: the macro keeps both its earlier
    // count and its one link after the exception.
    EXPECT_EQ(n.BankCount, banksBefore);
    EXPECT_EQ(n.GetLinkCount(), 1);
}

// Has two parts: first the chain from a macro to the one that reads it, checked for its result and
// its allocations, then the same chain under load from two threads.
TEST(MultiParameter, DependentsApplyWithoutDeadlockOrAllocation)
{
    Macros macros(2);
    macros[0].AddLink(Link(0, 4, 0, 1, 1, false));
    auto link = Link(1, 4, 0, 1, 1, false);
    link->ParameterExpressionEnabled = true;
    link->ParameterExpression = MString("mp1");
    link->UpdateExpression(false);
    macros[1].AddLink(std::move(link));
    // AddDependent answers whether the entry is new, so the second call with the same index gives
    // false and the list holds no duplicates.
    EXPECT_TRUE(macros[0].AddDependent(1));
    EXPECT_FALSE(macros[0].AddDependent(1));
    EXPECT_TRUE(macros[1].AddDependent(0)); // a cycle stops at the apply guard

    // The second macro's own value is never set. Its expression consists of mp1 alone, so target 1
    // can reach 0.7 only if applying the first macro applies the second as well.
    macros[0].SetValue(0.7);
    {
        // The counter stands in its own block so that it covers the application and not the
        // building of the links before it. Where counting is not available the check is left out.
        AllocationCounter counter;
        EXPECT_TRUE(macros[0].ApplyValue(false, true));
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_NEAR(macros.targets.values[1], 0.7, 1e-12) << "the dependent read mp1";

    // Applications on one thread while another loads settings and registers dependencies:
    // the registration holds mp2's owner lock (slowed down in its name lookups) and then takes
    // mp1's dependents lock for mp2's second link. An application of mp1 that held that
    // dependents lock while it applied mp2 would wait for mp2's owner lock: a deadlock.
    macros[1].AddLink(Link(2, 4, 0, 1, 1, false));
    macros[1].GetLink(1)->ParameterExpressionEnabled = true;
    macros[1].GetLink(1)->ParameterExpression = MString("mp1*x");
    macros[1].GetLink(1)->UpdateExpression(false);
    MXMLItem item;
    macros[1].StoreLoad(MStoreContext{MStoreContext::Save, &item});
    // The pause stretches each load, and with it the time its lock is held, so that in 200 rounds
    // the two threads meet often enough for a wrong lock order to show.
    macros.targets.onFind = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    // Created before the threads and destroyed after both joins, so a join that never returns is
    // covered by the limit.
    Watchdog watchdog(std::chrono::seconds(30), "deadlock between application and dependency registration");
    std::atomic<bool> loading{true};
    std::thread run([&] {
        for (int i = 0; loading.load(); ++i)
        {
            macros[0].SetValue((i % 100) / 100.0);
            macros[0].ApplyValue(false, true);
        }
    });
    // The loading thread decides the length of the test: it does a fixed number of rounds and then
    // clears the flag that the applying thread checks in each of its own.
    std::thread load([&] {
        for (int i = 0; i < 200; ++i)
        {
            macros[1].StoreLoad(MStoreContext{0, &item});
            macros[1].RegisterDependencies();
        }
        loading.store(false);
    });
    load.join();
    run.join();
}

// Walks the three modes that move by themselves. One block lasts 64 / 6400 = 0.01 s, so every time
// below converts to a round number of blocks.
TEST(MultiParameterBlocks, SwitchTriggerAndSpeedMoveByBlocks)
{
    const double fs = 6400; // 64-sample blocks: 1/100 s each
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    double& target = macros.targets.values[0];

    m.Mode = MMultiParameter::Switch;
    m.SwitchTime = 0.5; // 50 blocks: 0.02 per block
    m.SetValue(0);
    // Brings the running state in line with the value 0. Without it the change to 1 would not be
    // sure to start from a settled position, and the first step could not be given as 0.02.
    m.SyncState();
    m.SetValue(1);
    EXPECT_EQ(m.GetValueStepCount(), 2);
    ASSERT_TRUE(m.NeedsBlockUpdate());
    m.UpdateBlock(64, fs);
    EXPECT_NEAR(target, 0.02, 1e-12);
    // The cap of 60 lies above the 50 blocks needed and keeps the loop finite if the macro never
    // settled; the checks after the loop would then fail.
    for (int i = 0; i < 60 && m.NeedsBlockUpdate(); ++i)
        m.UpdateBlock(64, fs);
    EXPECT_DOUBLE_EQ(target, 1);
    EXPECT_FALSE(m.NeedsBlockUpdate());

    m.Mode = MMultiParameter::Trigger;
    m.SwitchTime = 0.05; // 5 blocks up, 5 down
    // Synced twice: first at the value 1 left by the switch, to end whatever it had running, then
    // at 0, so that the change to 1 is a clean rising edge.
    m.SyncState();
    m.SetValue(0);
    m.SyncState();
    m.SetValue(1);
    double peak = 0;
    int blocks = 0;
    for (; blocks < 40 && m.NeedsBlockUpdate(); ++blocks)
    {
        m.UpdateBlock(64, fs);
        peak = std::max(peak, target);
    }
    EXPECT_DOUBLE_EQ(peak, 1);
    EXPECT_DOUBLE_EQ(target, 0) << "a trigger runs back down";
    // Five blocks up and five down make ten. Two more are allowed for the turn at the top and the
    // end at the bottom; what is fixed is that the peak is reached in full.
    EXPECT_GE(blocks, 10);
    EXPECT_LE(blocks, 12);

    m.Mode = MMultiParameter::Normal;
    m.Speed = 1; // 100 blocks for the full range: 0.01 per block
    m.SetValue(0.2);
    // Syncing and applying first make 0.2 the point where the glide begins. One block then moves
    // it by 0.01 to 0.21, however far away the new value 0.5 is.
    m.SyncState();
    m.ApplyValue(false, true);
    m.SetValue(0.5);
    ASSERT_TRUE(m.NeedsBlockUpdate());
    m.UpdateBlock(64, fs);
    EXPECT_NEAR(target, 0.21, 1e-12);
    EXPECT_TRUE(MMultiParameter::NeedsProcessing(macros.list));
}

// Whichever macro of the list moves by itself, first, in the middle or last, the list needs the
// per-block calls; a macro without links or a glide without time never does, nor a meter that
// no other macro reads.
TEST(MultiParameterBlocks, AnyMacroThatMovesByItselfAsksForBlocksWhereverItStands)
{
    // Each case is placed at every position of a list of three. The two other macros keep the
    // defaults, which do not move, as the rows that expect false show.
    struct Case
    {
        int32_t mode;
        double time; // Speed or SwitchTime
        bool linked;
        bool moves;
    };
    // The rows to note: a trigger moves even with time 0, as it still has to run back, while a
    // switch with time 0 just jumps. A macro without links has nothing to move, whatever its
    // speed.
    const Case cases[] = {
        {MMultiParameter::Normal, 0, true, false},    {MMultiParameter::Normal, 0.5, true, true},
        {MMultiParameter::Banks, 0.5, true, true},    {MMultiParameter::Switch, 0, true, false},
        {MMultiParameter::Switch, 0.05, true, true},  {MMultiParameter::Trigger, 0, true, true},
        {MMultiParameter::Meter, 0, true, true},      {MMultiParameter::Meter, 0, false, false},
        {MMultiParameter::Normal, 0.5, false, false},
    };
    for (const Case& c : cases)
        for (int32_t at = 0; at < 3; ++at)
        {
            Macros macros(3);
            for (int32_t i = 0; i < 3; ++i)
                macros[i].AddLink(Link(i, 4, 0, 1, 1, false));
            MMultiParameter& m = macros[at];
            // Reset removes the link but also puts the settings back to their defaults, so it has
            // to come before the mode and the times are set.
            if (!c.linked)
                m.Reset();
            m.Mode = c.mode;
            // Both times get the number, because which one a macro looks at depends on its mode.
            m.Speed = m.SwitchTime = c.time;
            EXPECT_EQ(MMultiParameter::NeedsProcessing(macros.list), c.moves)
                << "mode " << c.mode << ", time " << c.time << ", linked " << c.linked << ", at " << at;
            // The second argument says whether any macro reads the meters. With false a meter
            // alone no longer asks for blocks, and the other modes answer as before.
            EXPECT_EQ(MMultiParameter::NeedsProcessing(macros.list, false),
                      c.moves && c.mode != MMultiParameter::Meter)
                << "meters unread: mode " << c.mode << ", time " << c.time << ", linked " << c.linked;
        }
}

// A meter runs the link backwards: the target's place within Value to MaxValue becomes the macro's
// value. For 0.5 that is (0.5 - 0.2) / (0.6 - 0.2) = 0.75. The target 0.9 would give 1.75 and is
// limited to 1.
TEST(MultiParameterBlocks, MeterReadsItsTargetBack)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Meter;
    m.AddLink(Link(2, 4, 0.2, 1, 0.6, true)); // inversion plays no part in the read-back
    macros.targets.values[2] = 0.5;
    m.UpdateMeter();
    EXPECT_NEAR(m.GetValue(), 0.75, 1e-12);
    macros.targets.values[2] = 0.9;
    m.UpdateMeter();
    EXPECT_DOUBLE_EQ(m.GetValue(), 1);
    // If a meter could apply, it would write its reading back into the parameter it reads.
    EXPECT_FALSE(m.ApplyValue(false, true));
}

// A steady reading settles, and whatever moves afterwards is read again in the next block: the
// target, the link's range, a value written from outside.
TEST(MultiParameterBlocks, SteadyMeterFollowsEveryChangeAfterSettling)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Meter;
    m.AddLink(Link(2, 4, 0.2, 1, 0.6, false));
    MParameterLink& link = *m.GetLink(0);
    // Three updates with an unchanged target bring the meter into its settled state, in which a
    // later change might be missed. A single update would not reach that state.
    const auto settle = [&](double target) {
        macros.targets.values[2] = target;
        for (int block = 0; block < 3; ++block)
            m.UpdateMeter();
    };
    settle(0.5);
    EXPECT_NEAR(m.GetValue(), 0.75, 1e-12);
    settle(0.3);
    EXPECT_NEAR(m.GetValue(), 0.25, 1e-12);
    // The target stays at 0.3 and only the range moves: (0.3 - 0.2) / (1 - 0.2) = 0.125. With
    // Value at 0 next, the reading is 0.3 itself. A settled state that watched the target alone
    // would keep the old value both times.
    link.MaxValue = 1.0;
    m.UpdateMeter();
    EXPECT_NEAR(m.GetValue(), 0.125, 1e-12);
    link.Value = 0.0;
    m.UpdateMeter();
    EXPECT_NEAR(m.GetValue(), 0.3, 1e-12);
    settle(0.3);
    // Neither target nor range has changed here, only the macro's own value, and the next update
    // has to put the reading back.
    m.SetValue(0.9);
    m.UpdateMeter();
    EXPECT_NEAR(m.GetValue(), 0.3, 1e-12);
}

// First counts the allocations of a running glide, then holds the link's lock from this thread
// while a block runs on another.
TEST(MultiParameterBlocks, AudioThreadNeitherWaitsNorAllocates)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    auto link = Link(0, 4, 0, 1, 1, false);
    link->ParameterExpressionEnabled = true;
    link->ParameterExpression = MString("x*x");
    link->UpdateExpression(false);
    MParameterLink& l = *link;
    m.AddLink(std::move(link));
    m.Speed = 1;
    m.SetValue(0.2);
    // Fixes the start of the glide at 0.2. Ten blocks of 0.01 each then bring it to 0.3, and the
    // expression squares it.
    m.SyncState();
    m.SetValue(0.9);
    {
        AllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            if (m.NeedsBlockUpdate())
                m.UpdateBlock(64, 6400);
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_NEAR(macros.targets.values[0], 0.3 * 0.3, 1e-12);

    // Another thread holds the link (compiling its expression): the block passes without
    // waiting and sets nothing; the next free block catches up.
    l.lock.AcquireExclusive();
    auto block = std::async(std::launch::async, [&] { m.UpdateBlock(64, 6400); });
    // The wait is bounded and the lock is released before the result is checked. A failed ASSERT
    // leaves the function, and the future's destructor would then wait for a block that still
    // wants the lock.
    const bool finished = block.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    l.lock.ReleaseExclusive();
    block.wait();
    ASSERT_TRUE(finished) << "the audio thread waited for the link lock";
    EXPECT_NEAR(macros.targets.values[0], 0.3 * 0.3, 1e-12);
    m.UpdateBlock(64, 6400);
    // The glide kept its time while the link was held: the blocked update moved it to 0.31 without
    // setting anything, and this one moves it to 0.32.
    EXPECT_NEAR(macros.targets.values[0], 0.32 * 0.32, 1e-12);
}

// A randomizing trigger gives each link a new draw at the moment the switch position crosses the
// middle upwards, one draw per link in the order of the links.
TEST(MultiParameter, TriggerRandomizerDrawsOnTheRisingEdgeOnly)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Trigger;
    m.Randomizer = true;
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    m.AddLink(Link(1, 4, 0, 1, 1, false));
    // The generator's state is shared by the whole program, so it is set to a known number just
    // before the draws that are to be predicted.
    RandomState().store(12345);
    // The same draws by hand: bits 16..47 of each new state, scaled to 0..1.
    uint64_t state = 12345;
    double expected[2];
    for (double& e : expected)
    {
        // The state is kept to 48 bits by the mask. Shifting out the lowest 16 leaves 32 bits, and
        // dividing by 2 to the power 32 gives a number from 0 up to but not including 1. Both
        // links run from 0 to 1, so the draws reach the targets unchanged.
        state = (state * 25214903917ull + 11u) & ((uint64_t(1) << 48) - 1);
        e = double(uint32_t(state >> 16)) / 4294967296.0;
    }
    m.switchPosition = 0.4;
    EXPECT_TRUE(m.ApplyValue(false, false));
    EXPECT_EQ(macros.targets.values[0], 0.5) << "no edge yet";
    m.switchPosition = 0.6;
    EXPECT_TRUE(m.ApplyValue(false, false));
    EXPECT_NEAR(macros.targets.values[0], expected[0], 1e-12);
    EXPECT_NEAR(macros.targets.values[1], expected[1], 1e-12);
    // The targets are put back to 0.5 so that another draw would be seen; the position is still
    // 0.6, so there is no new edge.
    macros.targets.values = {0.5, 0.5, 0.5, 0.5};
    EXPECT_TRUE(m.ApplyValue(false, false));
    EXPECT_EQ(macros.targets.values[0], 0.5) << "the same position draws nothing";
}

// The same path with a real host: the name in the stored link is resolved to a row of the host's
// parameter list, and applying the macro moves the hosted module's parameter.
TEST_F(ModularTest, MacroDrivesAHostedModuleParameter)
{
    TestHost host;
    host.Create(0, 0, "Equalizer");
    MPluginLinkTargets targets(host);
    std::vector<MMultiParameter*> list;
    MMultiParameter m(&targets, &list, 0);
    list.push_back(&m);
    MXMLItem item;
    MXMLItem* stored = MXMLItem::NewItem(MString("Parameter"));
    item.AppendSubItem(stored);
    stored->SetAttributeText(MXMLKey(MString("ParameterName")), MString("Equalizer 1 - Level"));
    stored->SetAttributeInt(MXMLKey(MString("FullRange")), 4);
    stored->SetAttributeDouble(MXMLKey(MString("Value")), 0.25);
    stored->SetAttributeDouble(MXMLKey(MString("MaxValue")), 0.75);
    // The module has to be created before this load, because only then does the host have a row
    // with that name. The range 0.25 to 0.75 turns 0.5 into 0.5 and 1 into 0.75.
    m.StoreLoad(MStoreContext{0, &item});
    const int32_t row = host.FindParameterByName(MString("Equalizer 1 - Level"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(m.GetLink(0)->targetIndex, row);
    m.SetValue(0.5);
    EXPECT_TRUE(m.ApplyValue(false, true));
    EXPECT_NEAR(host.GetRow(row).param->GetNormalized(), 0.5, 1e-9);
    m.SetValue(1);
    EXPECT_TRUE(m.ApplyValue(false, true));
    EXPECT_NEAR(host.GetRow(row).param->GetNormalized(), 0.75, 1e-9);
}

// Registration goes through the expressions of all macros and enters each one as a dependent of
// those it reads. AddDependent then serves as a probe: false means that the entry was already
// there.
TEST(LinkExpression, DependenciesFollowMultiparameterReferences)
{
    Macros macros(2);
    auto reads = [](const char* text) {
        auto link = Link(0, 4, 0, 1, 1, false);
        link->ParameterExpressionEnabled = true;
        link->ParameterExpression = MString::FromCString(text);
        link->UpdateExpression(false);
        return link;
    };
    macros[1].AddLink(reads("x*mp1"));
    macros[0].AddLink(reads("mp3")); // beyond the list: no dependency
    // Needs the complete list, since the references are indices into it. The second macro is found
    // to read the first; index 2 of the other expression has no macro in a list of two.
    MMultiParameter::RegisterAllDependencies(macros.list);
    macros[0].SetValue(0.4);
    macros[1].SetValue(1);
    // Both macros drive target 0. The first one's own link writes it, then the second is applied
    // with x = 1 and mp1 = 0.4 and has the last word with 0.4.
    EXPECT_TRUE(macros[0].ApplyValue(false, true));
    // mp2 was re-applied after mp1 and read its new value.
    EXPECT_NEAR(macros.targets.values[0], 0.4, 1e-12);
    EXPECT_FALSE(macros[0].AddDependent(1)) << "registered";
    // The entry is still new, so the reference beyond the list was dropped and not bent to the
    // last macro.
    EXPECT_TRUE(macros[1].AddDependent(0)) << "mp3 registers nothing";
}

// A preset keeps a macro's value under its number counted from one, so the macro with index 1 uses
// the key "2". The cyclic bank mode is chosen because a value outside 0 to 1 would lead straight
// out of the four banks.
TEST(MultiParameter, PresetValuesAreLimitedBeforeBanksReadThem)
{
    Macros macros(2);
    MMultiParameter& m = macros[1];
    m.Mode = MMultiParameter::Banks;
    m.CyclicMode = true;
    auto link = Link(0, 4, 0, 1, 1, false);
    for (int b = 0; b < 4; ++b)
        link->bankValues[b] = 0.1 * (b + 1);
    m.AddLink(std::move(link));
    m.SetValue(0.25);
    MXMLItem preset;
    m.StorePresetValue(preset);
    EXPECT_DOUBLE_EQ(preset.FindAttribute(MXMLKey(MString("2")))->value.ToDouble(), 0.25);

    struct Case
    {
        double stored;
        double value;
    } cases[] = {{-1, 0}, {2, 1}, {NAN, 0.5}, {0.25, 0.25}};
    for (const Case& c : cases)
    {
        preset.SetAttributeDouble(MXMLKey(MString("2")), c.stored);
        m.LoadPresetValue(preset);
        EXPECT_DOUBLE_EQ(m.GetValue(), c.value) << c.stored;
        // The banks hold 0.1 to 0.4, so a target inside these limits shows that only real bank
        // entries were read. The value 0.25 lands on bank 1, and 1 wraps to bank 0.
        EXPECT_GE(macros.targets.values[0], 0.1);
        EXPECT_LE(macros.targets.values[0], 0.4);
    }
    MXMLItem none;
    m.DefaultValue = 0.75;
    // An element without the macro's key stands for the default value: 0.75 times 4 is position 3,
    // which holds 0.4.
    m.LoadPresetValue(none);
    EXPECT_DOUBLE_EQ(m.GetValue(), 0.75);
    EXPECT_NEAR(macros.targets.values[0], 0.4, 1e-12);

    // Through the preset interface: the value is taken, limited and applied.
    MPresetMultiParameter& preset2 = m;
    preset2.ApplyValue(5.0, false);
    EXPECT_DOUBLE_EQ(preset2.GetNormalized(), 1);
    EXPECT_NEAR(macros.targets.values[0], 0.1, 1e-12) << "cyclic: 1 wraps to bank 0";
    // The draw itself is not known here, so only its limits are checked.
    m.Randomize(false);
    EXPECT_GE(m.GetValue(), 0);
    EXPECT_LE(m.GetValue(), 1);
}

// The falling line turns 0.25 into 0.75, a result that neither the identity nor a lost curve could
// give, both before saving and after loading.
TEST(MultiParameterSettings, ShapeRoundTripsAndShapesTheValue)
{
    Macros macros(1);
    auto link = Link(0, 4, 0, 1, 1, false);
    link->ShapeEnabled = true;
    link->GetShape().SetLine(1, 0); // a falling curve
    // The curve is edited through GetShape(), and this call follows the edit before the link is
    // applied.
    link->UpdateShape();
    MXMLItem item;
    MParameterLink& source = *link;
    macros[0].AddLink(std::move(link));
    Apply(macros[0], 0.25);
    EXPECT_NEAR(macros.targets.values[0], 0.75, 1e-9);
    source.StoreLoad(MStoreContext{MStoreContext::Save, &item}, &macros.targets);
    ASSERT_NE(item.FindSubItem(MString("Shape")), nullptr);

    Macros other(1);
    auto loaded = std::make_unique<MParameterLink>();
    loaded->StoreLoad(MStoreContext{0, &item}, &other.targets);
    EXPECT_TRUE(loaded->ShapeEnabled);
    other[0].AddLink(std::move(loaded));
    Apply(other[0], 0.25);
    EXPECT_NEAR(other.targets.values[0], 0.75, 1e-9);
}

TEST(MultiParameterSettings, ALinkMakesItsShapeOnlyWhenOneIsUsed)
{
    Macros macros(1);
    MXMLItem plain;
    // The temporary link lives until the end of the statement, which is long enough for the save.
    Link(0, 4, 0, 1, 1, false)->StoreLoad(MStoreContext{MStoreContext::Save, &plain}, &macros.targets);
    auto link = std::make_unique<MParameterLink>();
    link->StoreLoad(MStoreContext{0, &plain}, &macros.targets);
    EXPECT_EQ(link->Shape, nullptr);
    EXPECT_EQ(plain.FindSubItem(MString("Shape")), nullptr);

    // Switched on and never edited: stored and loaded as the straight line, which passes
    // every value unchanged.
    link->ShapeEnabled = true;
    MXMLItem enabled;
    link->StoreLoad(MStoreContext{MStoreContext::Save, &enabled}, &macros.targets);
    ASSERT_NE(enabled.FindSubItem(MString("Shape")), nullptr);
    auto loaded = std::make_unique<MParameterLink>();
    loaded->StoreLoad(MStoreContext{0, &enabled}, &macros.targets);
    ASSERT_NE(loaded->Shape, nullptr);
    for (double x : {0.0, 0.1, 0.25, 0.5, 0.7, 1.0})
    {
        // The link that was never edited has to return the value exactly. The loaded one has a
        // real curve behind it and is allowed the rounding of a few last digits.
        EXPECT_EQ(link->ApplyShape(x), x);
        EXPECT_DOUBLE_EQ(loaded->ApplyShape(x), x);
    }
}

// Outside the bank modes a link never needs its bank values: the table is made by the first
// write, and until then every bank reads 0.5 on every road (blocks, store, texts) without
// making it.
TEST(MultiParameterSettings, ALinkMakesItsBankValuesOnlyWhenWritten)
{
    // Compares two sets all the way: one whose link never had a bank value written, and one where
    // 0.5 was written into every bank. They have to behave and store alike, while IsMade() shows
    // that only the second has a table.
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    MXMLItem normal;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &normal});
    Macros loaded(1);
    loaded[0].StoreLoad(MStoreContext{0, &normal});
    ASSERT_EQ(loaded[0].GetLinkCount(), 1);
    EXPECT_FALSE(loaded[0].GetLink(0)->bankValues.IsMade());

    // In the bank mode an unmade table plays, stores and loads as one of 0.5s.
    Macros made(1);
    for (Macros* set : {&macros, &made})
        (*set)[0].Mode = MMultiParameter::Banks;
    auto written = Link(0, 4, 0, 1, 1, false);
    for (int32_t b = 0; b < MParameterLink::MaxBanks; ++b)
        written->bankValues[b] = 0.5;
    made[0].AddLink(std::move(written));
    for (double v : {0.0, 0.3, 1.0})
    {
        // The written set is applied outside the counted part, so that only the unmade table is
        // measured.
        Apply(made[0], v);
        m.SetValue(v);
        AllocationCounter counter;
        EXPECT_TRUE(m.ApplyValue(false, true));
        // Read at once, before the checks below can add allocations of their own.
        const int64_t allocations = counter.Allocations();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(allocations, 0) << v;
        }
        EXPECT_EQ(macros.targets.values[0], made.targets.values[0]) << v;
    }
    EXPECT_FALSE(m.GetLink(0)->bankValues.IsMade());
    MXMLItem banks, banksMade;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &banks});
    made[0].StoreLoad(MStoreContext{MStoreContext::Save, &banksMade});
    const MXMLItem* links[2] = {banks.FindSubItem(MString("Parameter")),
                                banksMade.FindSubItem(MString("Parameter"))};
    ASSERT_TRUE(links[0] && links[1]);
    EXPECT_EQ(Attributes(*links[0]), Attributes(*links[1]));
    double blocks[2][4] = {};
    // Four banks of eight bytes each make 32 bytes. The blocks are compared byte by byte, so even
    // a differently stored 0.5 would show.
    EXPECT_EQ(links[0]->GetValueData(blocks[0], 32, false, 1), 32);
    EXPECT_EQ(links[1]->GetValueData(blocks[1], 32, false, 1), 32);
    EXPECT_EQ(std::memcmp(blocks[0], blocks[1], 32), 0);
    EXPECT_FALSE(m.GetLink(0)->bankValues.IsMade());
    loaded[0].StoreLoad(MStoreContext{0, &banks});
    const MParameterLink& back = *loaded[0].GetLink(0);
    for (int32_t b = 0; b < 4; ++b)
        EXPECT_EQ(back.bankValues[b], 0.5);

    // A copy from one bank to another reads without making, then writes.
    MParameterLink& live = *m.GetLink(0);
    // Both sides index a link that is not const, so the reading side has to tell a read from a
    // write by itself. If reading made the table, a mere look at a bank would allocate.
    live.bankValues[2] = live.bankValues[1];
    EXPECT_TRUE(live.bankValues.IsMade());
    EXPECT_EQ(live.bankValues[2], 0.5);
    live.bankValues[3] = 0.75;
    // The const access reads the table directly. Bank 4 was not written and still has to give 0.5
    // after the table is made.
    EXPECT_EQ(std::as_const(live).bankValues[3], 0.75);
    EXPECT_EQ(live.bankValues[4], 0.5);
}

namespace
{
// Four banks named by the table; value mode and the rest as the case sets them.
MMultiParameter& BankMacro(Macros& macros, std::initializer_list<const char*> names)
{
    // Sets the first macro of the set to banks with the given names. The count comes first and
    // ResizeBanks next, because the names are then written by index into a table that must already
    // have that size. An empty list leaves a count of 0; callers that pass one choose another mode
    // afterwards.
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Banks;
    m.BankCount = int32_t(names.size());
    m.ResizeBanks();
    int32_t k = 0;
    for (const char* n : names)
        m.BankNames[size_t(k++)] = Text(n);
    return m;
}
} // namespace

// Covers the text of each value mode, then the stepped text, the "Off" texts and the text borrowed
// from the first link's target.
TEST(MultiParameterTexts, EveryValueMode)
{
    using S = MMultiParameterSettings;
    // With four banks the value 0.5 is position 1.5: the nearest name is C, as halves go to the
    // even bank, and the number counts from one and reads 2.50. The logarithmic mode gives the
    // root of 100 * 1000, which is 316.2. A sign in the names is kept, and names without numbers
    // cannot be blended, so the nearest one is shown.
    struct Case
    {
        int32_t mode, valueMode;
        std::initializer_list<const char*> banks;
        double x;
        const char* text;
    } cases[] = {
        {MMultiParameter::Normal, S::Percents, {}, 0.25, "25.0%"},
        {MMultiParameter::Normal, S::SignedPercents, {}, 0.75, "+50.0%"},
        {MMultiParameter::Normal, S::ByBankName, {}, 0.25, "25.0%"}, // banks only in Banks mode
        {MMultiParameter::Banks, S::ByBankName, {"A", "B", "C", "D"}, 0.5, "C"},
        {MMultiParameter::Banks, S::ByBankNamesWithPercents, {"A", "B", "C", "D"}, 0.5, "50% B, 50% C"},
        {MMultiParameter::Banks, S::ByBankNamesWithPercents, {"A", "B", "C", "D"}, 1.0 / 3, "B"},
        {MMultiParameter::Banks, S::ByBankNumber, {"A", "B", "C", "D"}, 0.5, "2.50"},
        {MMultiParameter::Banks, S::ByBankNumberAndName, {"A", "B", "C", "D"}, 0.5, "2.50 C"},
        {MMultiParameter::Banks, S::ByBankNameInterpolated, {"100 Hz", "1000 Hz"}, 0.5, "550.0 Hz"},
        {MMultiParameter::Banks, S::ByBankNameInterpolatedLog, {"100 Hz", "1000 Hz"}, 0.5, "316.2 Hz"},
        {MMultiParameter::Banks, S::ByBankNameInterpolated, {"+1 dB", "+3 dB"}, 0.5, "+2.00 dB"},
        {MMultiParameter::Banks, S::ByBankNameInterpolated, {"low", "high"}, 0.9, "high"},
    };
    for (const Case& c : cases)
    {
        Macros macros(1);
        MMultiParameter& m = BankMacro(macros, c.banks);
        // Set after BankMacro, which has put the macro into the bank mode.
        m.Mode = c.mode;
        m.ValueMode = c.valueMode;
        EXPECT_EQ(Str(m.ValueToText(c.x)), c.text) << "value mode " << c.valueMode << " x " << c.x;
    }

    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.StepCount = 3;
    EXPECT_EQ(Str(m.ValueToText(0.3)), "50.0%") << "0.6 rounds to the middle step";
    m.StepCount = 1;
    // The three ends can each read "Off". The value 0.99999999995 shows that the test for the end
    // allows a tiny difference.
    m.MinIsOff = m.MaxIsOff = m.OriginIsOff = true;
    m.Origin = 0.996;
    for (double x : {0.0, 0.99999999995, 0.996})
        EXPECT_EQ(Str(m.ValueToText(x)), "Off") << x;

    // By first parameter: the target's own text of the mapped value.
    macros[0].MinIsOff = macros[0].MaxIsOff = macros[0].OriginIsOff = false;
    m.ValueMode = S::ByFirstParameter;
    EXPECT_EQ(Str(m.ValueToText(0.5)), "50.0%") << "no links";
    m.AddLink(Link(2, 4, 0, 1, 0.5, false));
    EXPECT_EQ(Str(m.ValueToText(0.5)), "0.2500");
    // The set has four targets, so index 9 points at nothing. It must be caught before the targets
    // are asked.
    m.GetLink(0)->targetIndex = 9;
    EXPECT_EQ(Str(m.ValueToText(0.5)), "") << "a missing target shows nothing";

    // A target whose text asks back for the macro's text gets the plain percent text.
    m.GetLink(0)->targetIndex = 2;
    // The target's text comes from the macro, whose text comes from the target. The nested call
    // falls back to the percents of its own argument, 0.25, which ends the circle.
    macros.targets.onText = [&] { return m.ValueToText(0.25); };
    EXPECT_EQ(Str(m.ValueToText(0.5)), "25.0%");
}

// A template is plain text with parts in braces: an expression, a semicolon and a format, which is
// a number of decimals or a kind of unit.
TEST(MultiParameterTexts, ExpressionTemplates)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.ValueMode = MMultiParameterSettings::Expression;
    // The name SR in an expression stands for this rate, so x*SR/2 is 24000 at x = 1.
    m.SetSampleRate(48000);
    // A negative number of decimals counts as none, so 0.5 reads "0". Digits are limited to ten in
    // all: with 12 decimals asked for, a third shows ten, and 333333.3333 has only four left after
    // the point. A missing bracket turns into a message in place of the text.
    struct Case
    {
        const char* pattern;
        double x;
        const char* text;
    } cases[] = {
        {"{x*100;1}%", 0.5, "50.0%"},
        {"{x;3}", 0.5, "0.500"},
        {"{x;-2}", 0.5, "0"},
        {"{x/3;9}", 1, "0.333333333"},
        {"{x/3;10}", 1, "0.3333333333"},
        {"{x*1000000/3;10}", 1, "333333.3333"},
        {"{x/3;12}", 1, "0.3333333333"},
        {"{x;volume}", 0.5, "-6.02 dB"},
        {"{x*SR/2;frequency}", 1, "24.0 kHz"},
        {"gain {x;1} / {1-x;1}", 0.3, "gain 0.3 / 0.7"},
        {"{x", 0.5, "Missing '}'"},
        {"plain", 0.5, "plain"},
    };
    for (const Case& c : cases)
    {
        m.VMExpression = Text(c.pattern);
        EXPECT_EQ(Str(m.ValueToText(c.x)), c.text) << c.pattern;
    }
    m.VMExpression = Text("{x*(;1}");
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the message; the rest of it is left open.
    EXPECT_EQ(Str(m.ValueToText(0.5)).rfind("Expression 'x*('", 0), 0u) << "the compiler's message";

    m.VMExpressionToValue = Text("x/200");
    // The typed number is put into the reverse expression as x: 50 / 200 is 0.25, and 500 / 200 is
    // 2.5, limited to 1.
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("50")), 0.25);
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("500")), 1) << "limited";
    m.VMExpressionToValue = Text("x/(");
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("0.3")), 0.3) << "a reverse that does not compile reads the number";
}

// Turns values into texts and back. The text has fewer digits than the value, so each case carries
// its own tolerance.
TEST(MultiParameterTexts, TypedTextReadsBackTheValue)
{
    using S = MMultiParameterSettings;
    EXPECT_DOUBLE_EQ(Macros(1)[0].TextToValue(Text("150")), 1.5) << "percents are not limited";

    struct Case
    {
        int32_t mode, valueMode;
        std::initializer_list<const char*> banks;
        const char* vm;
        const char* reverse;
        // The tolerances follow from the last digit shown. Percents with one decimal are off by at
        // most 0.0005. A bank number with two decimals is off by 0.005, over three bank steps
        // about 0.0017. The first parameter's text has four decimals over a range of 0.5, which
        // makes 0.0001.
        double tolerance;
    } cases[] = {
        {MMultiParameter::Normal, S::Percents, {}, "", "", 5e-4},
        {MMultiParameter::Normal, S::SignedPercents, {}, "", "", 5e-4},
        {MMultiParameter::Normal, S::ByFirstParameter, {}, "", "", 1e-4},
        {MMultiParameter::Banks, S::ByFirstParameter, {"A", "B", "C", "D"}, "", "", 1e-4},
        {MMultiParameter::Banks, S::ByBankNumber, {"A", "B", "C", "D"}, "", "", 2e-3},
        {MMultiParameter::Banks, S::ByBankNameInterpolated, {"100 Hz", "1000 Hz", "5000 Hz"}, "", "", 1e-3},
        {MMultiParameter::Banks, S::ByBankNameInterpolatedLog, {"100 Hz", "1000 Hz"}, "", "", 1e-3},
        {MMultiParameter::Normal, S::Expression, {}, "{x*1000;3}", "x/1000", 1e-6},
    };
    for (const Case& c : cases)
    {
        Macros macros(1);
        MMultiParameter& m = BankMacro(macros, c.banks);
        m.Mode = c.mode;
        m.ValueMode = c.valueMode;
        m.VMExpression = Text(c.vm);
        m.VMExpressionToValue = Text(c.reverse);
        // Inverted and not spanning the full range, so reading back has to undo both. The bank
        // values rise steadily, which leaves a single macro value for each text.
        auto link = Link(1, 4, 0.1, 1, 0.6, true);
        for (int b = 0; b < 4; ++b)
            link->bankValues[b] = 0.2 * b + 0.1;
        m.AddLink(std::move(link));
        // The limit lies a little above 1 because adding 0.05 twenty times does not hit 1 exactly,
        // and the end of the range should be tested too.
        for (double x = 0; x <= 1.0000001; x += 0.05)
            EXPECT_NEAR(m.TextToValue(m.ValueToText(x)), x, c.tolerance)
                << "value mode " << c.valueMode << " text " << Str(m.ValueToText(x));
    }

    // Bank names read back the bank they name; steps give the step they show.
    Macros macros(1);
    MMultiParameter& m = BankMacro(macros, {"Soft", "Medium", "Hard"});
    m.ValueMode = S::ByBankName;
    for (double x : {0.0, 0.5, 1.0})
        EXPECT_DOUBLE_EQ(m.TextToValue(m.ValueToText(x)), x);
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("hard")), 1);
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("zzz")), 0) << "nothing matches: bank 0";
    m.BankCount = 1; // no span: every name is bank 0, never a division by zero
    m.ResizeBanks();
    EXPECT_DOUBLE_EQ(m.TextToValue(Text("Soft")), 0);
}

// Reads typed texts on other threads while this one holds the macro's owner lock, first shared and
// then exclusively.
TEST(MultiParameterTexts, TypedTextsReadBesideABlockAndEachOther)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    // A block's application holds the owner lock shared: a typed text read beside it (a host's
    // text to value) shares it, and neither waits for the other.
    ASSERT_TRUE(m.lock.try_lock_shared());
    auto beside = std::async(std::launch::async, [&] { return m.TextToValue(Text("50")); });
    const bool finished = beside.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the ASSERT: if it fails, the function returns and the future's destructor
    // waits for the reader, which could then never finish.
    m.lock.unlock_shared();
    ASSERT_TRUE(finished) << "a typed text waited for the block";
    EXPECT_DOUBLE_EQ(beside.get(), 0.5);

    // Two threads reading one macro's typed texts at once, both waiting for a change of its
    // settings to end: each gets its own value, not 0.
    m.lock.lock();
    auto first = std::async(std::launch::async, [&] { return m.TextToValue(Text("25")); });
    // The pauses give each reader time to arrive at the lock. They guarantee nothing, but a reader
    // that starts late only makes the meeting less tight and does not change the expected values.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto second = std::async(std::launch::async, [&] { return m.TextToValue(Text("75")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.lock.unlock();
    EXPECT_DOUBLE_EQ(first.get(), 0.25);
    EXPECT_DOUBLE_EQ(second.get(), 0.75);
}

// Covers the names and help texts shown for a macro. Without a name it is called by its number
// counted from one, and HasName() still says that it has none.
TEST(MultiParameterTexts, NamesHelpAndGroups)
{
    Macros macros(3);
    MMultiParameter& m = macros[2];
    EXPECT_EQ(Str(m.Value.GetName(false)), "Param 3");
    EXPECT_FALSE(m.Value.HasName());
    // A leading star hides the name from the short display text, while the long form shows group
    // and name as they are written. Of the group, the title is the part after the "#".
    m.Name = Text("*Drive");
    m.Group = Text("Tabs#Input");
    EXPECT_EQ(Str(m.Value.GetDisplayName(false)), "");
    EXPECT_EQ(Str(m.Value.GetDisplayName(true)), "Tabs#Input -> *Drive");
    m.Name = Text("Drive");
    EXPECT_EQ(Str(m.Value.GetDisplayName(false)), "Drive (Tabs#Input)");
    EXPECT_EQ(Str(m.GetGroupTitle()), "Input");
    m.Info = Text("one\ntwo");
    EXPECT_EQ(Str(m.GetHelpText()), "one<p>two");
    m.Info = Text("<b>bold</b>\n");
    EXPECT_EQ(Str(m.GetHelpText()), "<b>bold</b>\n") << "mark-up stays";
    // An Info that starts with "#" is a key into this table, and a name in triple braces inside
    // the text found is replaced from the same table. Without a table such an Info gives an empty
    // help text.
    MStringMap texts;
    texts.Add("Drive", "Adds {{{Unit}}}");
    texts.Add("Unit", "warmth");
    m.Info = Text("#Drive");
    EXPECT_EQ(Str(m.GetHelpText()), "") << "no named texts";
    m.namedTexts = &texts;
    EXPECT_EQ(Str(m.GetHelpText()), "Adds warmth");
    m.GUIEditorMode = 31;
    m.Info = Text("plain");
    EXPECT_EQ(Str(m.GetHelpText()), "") << "order controls show only mark-up";
}

// Gives the stored settings values other than their defaults and compares the exact list of keys,
// so a key that is dropped, added or moved shows at once.
TEST(MultiParameterSettings, EveryKeyRoundTrips)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    MXMLItem fresh;
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    m.StoreLoad(MStoreContext{MStoreContext::Save, &fresh});
    // These keys are written by an untouched macro as well. For some of them a missing key does
    // not mean the value of a new macro: a missing Speed, for example, is read as 0.2.
    EXPECT_EQ(Attributes(fresh), "Mode ValueMode Speed GUIEditorMode2 GUISameRow ParameterRangesEnabled ");

    // Every stored setting away from its default.
    m.Name = Text("Tone");
    m.Enabled = 0;
    m.Group = Text("G#2");
    m.Info = Text("help");
    m.Mode = MMultiParameter::Banks;
    m.XYPad4Banks = true;
    m.BankValuePower = 2;
    m.XYRatioPower = 4;
    m.ValueMode = MMultiParameterSettings::Expression;
    m.MinIsOff = m.MaxIsOff = m.OriginIsOff = true;
    m.VMExpression = Text("{x}");
    m.VMExpressionToValue = Text("x");
    m.SwitchTime = 30;
    m.StepCount = 9;
    m.Speed = 1;
    m.DefaultValue = 0.25;
    m.Origin = 0.5;
    m.SetValue(0.75);
    m.GUIEditorMode = 15;
    m.GUISameRow = m.GUISeparateCollapse = m.GUICollapsed = m.GUIResizableY = true;
    m.Visible = 0;
    m.GUIResizable = m.GUIShowName = false;
    m.GUIAllowSteppedContinous = m.GUIFineControl = m.GUIAdvanced = m.GUIFuncDisabled = true;
    m.GUIRandomizable = m.MachineLearningEnable = m.Storable = m.StorableInPresets = m.GenerateDoc = false;
    m.ControlsMPs = true;
    m.GUIColor = 0xFF123456;
    m.GUIGroupColor = 0x80ABCDEF;
    m.GUISelectedTab = 2;
    m.GUIPanelType = 18;
    m.BankCount = 5;
    // The default table has four entries, so it must grow to five before index 4 is written below.
    m.ResizeBanks();
    m.CyclicMode = true;
    m.BankNames[1] = Text("one");
    m.BankNameChecks[4] = Text("four");
    // This key is missing from the expected list although a fresh macro writes it: true is what a
    // missing key means, and the check after the load confirms it.
    m.ParameterRangesEnabled = true;
    MXMLItem item;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &item});
    EXPECT_EQ(
        Attributes(item),
        "Name GUIEnabled Group Info Mode XYPad4Banks BankValuePower XYRatioPower ValueMode MinIsOff MaxIsOff "
        "OriginIsOff VMExpression VMExpressionToValue SwitchTime StepCount Speed DefaultValue Origin Value "
        "GUIEditorMode2 GUISameRow GUISeparateCollapse GUIVisible GUICollapsed GUIResizable GUIResizableY "
        "GUIShowName GUIAllowSteppedContinous GUIFineControl GUIAdvanced GUIRandomizable GUIFuncDisabled "
        "MachineLearningEnable Storable StorableInPresets ControlsMPs GenerateDoc GUIColor GUIGroupColor "
        "GUISelectedTab GUIPanelType BankCount CyclicMode BankName1 BankNameCheck4 ");

    Macros other(1);
    MMultiParameter& n = other[0];
    n.StoreLoad(MStoreContext{0, &item});
    // Seen through the base class, which holds the plain settings, so the tuples below compare the
    // settings themselves. The value is kept apart and checked on its own.
    const MMultiParameterSettings& a = m;
    const MMultiParameterSettings& b = n;
    EXPECT_EQ(Str(b.Name) + Str(b.Group) + Str(b.Info), "ToneG#2help");
    EXPECT_EQ(
        std::tie(b.Enabled, b.Mode, b.XYPad4Banks, b.BankValuePower, b.XYRatioPower, b.ValueMode, b.MinIsOff,
                 b.MaxIsOff, b.OriginIsOff, b.SwitchTime, b.StepCount, b.Speed, b.DefaultValue, b.Origin),
        std::tie(a.Enabled, a.Mode, a.XYPad4Banks, a.BankValuePower, a.XYRatioPower, a.ValueMode, a.MinIsOff,
                 a.MaxIsOff, a.OriginIsOff, a.SwitchTime, a.StepCount, a.Speed, a.DefaultValue, a.Origin));
    EXPECT_EQ(Str(b.VMExpression) + Str(b.VMExpressionToValue), "{x}x");
    EXPECT_EQ(
        std::tie(b.GUIEditorMode, b.GUISameRow, b.GUISeparateCollapse, b.Visible, b.GUICollapsed,
                 b.GUIResizable, b.GUIResizableY, b.GUIShowName, b.GUIAllowSteppedContinous, b.GUIFineControl,
                 b.GUIAdvanced, b.GUIRandomizable, b.GUIFuncDisabled, b.MachineLearningEnable),
        std::tie(a.GUIEditorMode, a.GUISameRow, a.GUISeparateCollapse, a.Visible, a.GUICollapsed,
                 a.GUIResizable, a.GUIResizableY, a.GUIShowName, a.GUIAllowSteppedContinous, a.GUIFineControl,
                 a.GUIAdvanced, a.GUIRandomizable, a.GUIFuncDisabled, a.MachineLearningEnable));
    EXPECT_EQ(std::tie(b.Storable, b.StorableInPresets, b.ControlsMPs, b.GenerateDoc, b.GUIColor,
                       b.GUIGroupColor, b.GUISelectedTab, b.GUIPanelType, b.BankCount, b.CyclicMode),
              std::tie(a.Storable, a.StorableInPresets, a.ControlsMPs, a.GenerateDoc, a.GUIColor,
                       a.GUIGroupColor, a.GUISelectedTab, a.GUIPanelType, a.BankCount, a.CyclicMode));
    EXPECT_EQ(Str(b.BankNames[1]) + Str(b.BankNameChecks[4]), "onefour");
    EXPECT_DOUBLE_EQ(n.GetValue(), 0.75);
    EXPECT_TRUE(b.ParameterRangesEnabled);
    // In memory the opacity byte comes first (FF 12 34 56); in the stored text it comes last.
    EXPECT_EQ(Str(item.FindAttribute(MXMLKey(MString("GUIColor")))->value.ToString()), "123456FF");
}

// Loads elements with a few keys each, to pin what missing, unknown and older keys turn into, and
// then checks what saving tidies up.
TEST(MultiParameterSettings, DefaultsConditionsAndLegacyKeys)
{
    // Returns the set by pointer because its macros hold addresses of its members and it must not
    // move.
    auto load = [](std::initializer_list<std::pair<const char*, const char*>> keys) {
        auto macros = std::make_unique<Macros>(1);
        MXMLItem item;
        for (const auto& [k, v] : keys)
            item.SetAttributeText(MXMLKey(Text(k)), Text(v));
        (*macros)[0].StoreLoad(MStoreContext{0, &item});
        return macros;
    };
    // The older key names an editor by text, and case matters: "xy-pad big" is unknown and gives
    // 0. When both keys are present the newer one decides, so "Selector" wins over "Big". Older
    // still are separate switches such as GUICheckBoxes.
    struct Legacy
    {
        std::initializer_list<std::pair<const char*, const char*>> keys;
        int32_t editorMode;
    } legacy[] = {
        {{{"GUIEditorMode", "XY-pad big"}}, 20},
        {{{"GUIEditorMode", "XY-pad"}}, 20},
        {{{"GUIEditorMode", "XYZ"}}, 18},
        {{{"GUIEditorMode", "xy-pad big"}}, 0},
        {{{"GUIEditorMode", "Slider"}}, 5},
        {{{"GUIEditorMode", ""}}, 0},
        {{{"GUICheckBoxes", "1"}}, 9},
        {{{"GUISize", "1"}}, 1},
        {{}, 0},
        {{{"GUIEditorMode2", "Selector"}, {"GUIEditorMode", "Big"}}, 14},
        {{{"GUIEditorMode2", "nonsense"}}, 0},
    };
    for (const Legacy& l : legacy)
        EXPECT_EQ((*load(l.keys))[0].GUIEditorMode, l.editorMode);

    auto plain = load({{"Mode", "normal"}, {"Value", "2"}, {"Speed", "nan"}});
    EXPECT_EQ((*plain)[0].Mode, MMultiParameter::Normal);
    EXPECT_DOUBLE_EQ((*plain)[0].GetValue(), 1) << "limited";
    EXPECT_DOUBLE_EQ((*plain)[0].Speed, 0.2) << "absent or not finite: the stored default";
    EXPECT_TRUE((*plain)[0].GUISameRow) << "the modular host's row option";
    EXPECT_EQ((*load({{"Mode", "Trigger"}, {"ValueMode", "??"}}))[0].ValueMode, 0);
    // A selected tab needs a name in front of the "#". For "#tab" there is none, so the stored 3
    // is dropped.
    EXPECT_EQ((*load({{"Group", "#tab"}, {"GUISelectedTab", "3"}}))[0].GUISelectedTab, 0);
    EXPECT_EQ((*load({{"Group", "a#tab"}, {"GUISelectedTab", "3"}}))[0].GUISelectedTab, 3);
    EXPECT_EQ(Str((*load({{"Name", "  padded \t"}}))[0].Name), "padded");
    EXPECT_EQ((*load({{"Mode", "Meter"}, {"BankCount", "6"}}))[0].BankNames.size(), 6u);
    EXPECT_EQ((*load({{"BankCount", "6"}}))[0].BankCount, 4) << "only Banks and Meter read banks";

    // Storing drops what the mode does not use, in memory as well.
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.XYRatioPower = 5;
    m.Group = Text("#tab");
    m.GUISelectedTab = 2;
    m.GUIColor = 0x00FF0000; // alpha 0: no colour
    MXMLItem item;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &item});
    // Saving changed the macro itself and not just the element: the power 5 belongs to a pad this
    // macro does not have, so it went back to 3.
    EXPECT_EQ(m.XYRatioPower, 3);
    EXPECT_EQ(m.GUIColor, MMultiParameterSettings::DefaultColor);
    EXPECT_EQ(item.FindAttribute(MXMLKey(MString("GUISelectedTab"))), nullptr);
    EXPECT_EQ(item.FindAttribute(MXMLKey(MString("GUIColor"))), nullptr);
}

// The bank values of a link are stored as a block of raw numbers beside its attributes. Multiples
// of 0.125 are exact in both number formats, so they can be compared for equality.
TEST(MultiParameterSettings, LinkBankValues)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.Mode = MMultiParameter::Banks;
    auto link = Link(0, 4, 0, 1, 1, false);
    for (int b = 0; b < 4; ++b)
        link->bankValues[b] = 0.125 * (b + 1);
    link->Interpolate = false;
    m.AddLink(std::move(link));
    MXMLItem item;
    m.StoreLoad(MStoreContext{MStoreContext::Save, &item});
    MXMLItem* stored = item.FindSubItem(MString("Parameter"));
    ASSERT_NE(stored, nullptr);
    // The mark says that the block holds 64-bit numbers.
    EXPECT_EQ(stored->FindAttribute(MXMLKey(MString("ExtRes")))->value.ToInt(), 1);
    // Room for five numbers is offered and 32 bytes come back, so exactly the four banks in use
    // are stored and not the whole table.
    double block[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(stored->GetValueData(block, 40, false, 1), 32);

    Macros other(1);
    other[0].StoreLoad(MStoreContext{0, &item});
    ASSERT_EQ(other[0].GetLinkCount(), 1);
    EXPECT_FALSE(other[0].GetLink(0)->Interpolate);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(other[0].GetLink(0)->bankValues[b], 0.125 * (b + 1));

    // Without "ExtRes" the block holds 32-bit floats; short blocks leave zeros, values are
    // limited, and 200 banks are read as the 129 a link holds.
    const float narrow[3] = {0.5f, 7.0f, -1.0f};
    // Only three numbers of four bytes are stored for 200 claimed banks. The load must read no
    // further than the block goes: 7 and -1 are limited to 1 and 0, and the banks without data
    // become 0, not the usual 0.5.
    stored->SetValueData(narrow, sizeof(narrow), false);
    stored->SetAttributeInt(MXMLKey(MString("ExtRes")), 0);
    item.SetAttributeInt(MXMLKey(MString("BankCount")), 200);
    other[0].StoreLoad(MStoreContext{0, &item});
    const MParameterLink& l = *other[0].GetLink(0);
    EXPECT_EQ(other[0].BankCount, 129);
    EXPECT_EQ(l.bankValues[0], 0.5);
    EXPECT_EQ(l.bankValues[1], 1);
    EXPECT_EQ(l.bankValues[2], 0);
    EXPECT_EQ(l.bankValues[128], 0);

    // Outside Banks and Meter the bank values go back to 0.5, whatever the element holds.
    item.SetAttributeText(MXMLKey(MString("Mode")), MString("Normal"));
    // The element still has the block and the interpolation switch, but in this mode neither is
    // read.
    other[0].StoreLoad(MStoreContext{0, &item});
    EXPECT_EQ(other[0].GetLink(0)->bankValues[1], 0.5);
    EXPECT_TRUE(other[0].GetLink(0)->Interpolate);
}

// A pad uses its own value as the first axis and the value of the next macro in the list as the
// second.
TEST(MultiParameter, XYPadBlendsCornerBanks)
{
    Macros macros(2);
    MMultiParameter& pad = macros[0];
    pad.Mode = MMultiParameter::Banks;
    pad.XYPad4Banks = true;
    auto link = Link(0, 4, 0, 1, 1, false);
    for (int b = 0; b < 4; ++b)
        link->bankValues[b] = 0.1 * (b + 1);
    pad.AddLink(std::move(link));
    macros[1].AddLink(Link(1, 4, 0, 1, 1, false));
    // The corners show the layout: with the second axis at 1 the ends of the first are banks 0 and
    // 1, with it at 0 they are banks 2 and 3. In the middle all four count alike, giving 0.25.
    struct Case
    {
        double x, second, expected;
    } corners[] = {{0, 1, 0.1}, {1, 1, 0.2}, {0, 0, 0.3}, {1, 0, 0.4}, {0.5, 0.5, 0.25}};
    for (const Case& c : corners)
    {
        macros[1].SetValue(c.second);
        pad.SetValue(c.x);
        EXPECT_TRUE(pad.ApplyValue(false, true));
        EXPECT_NEAR(macros.targets.values[0], c.expected, 1e-12) << c.x << ", " << c.second;
    }
    // The second axis applies the pad, never its own links.
    macros[1].SetValue(0);
    EXPECT_TRUE(macros[1].ApplyValue(false, true));
    EXPECT_NEAR(macros.targets.values[0], (0.3 + 0.4) / 2, 1e-12) << "x 0.5 on the far edge";
    // The second macro has a link to target 1, which would now hold 0 if it had been applied.
    EXPECT_EQ(macros.targets.values[1], 0.5);

    // Other counts: inverse-distance weights that sum to 1 and pick a bank at its own spot.
    for (int32_t n : {3, 5, 129})
    {
        // As large as the greatest count tried, 129, because Weights fills one entry for each
        // bank.
        double w[129];
        double sum = 0;
        MXYPadWeights::Weights(n, 0.3, 0.8, w, 3);
        for (int32_t k = 0; k < n; ++k)
            sum += w[k];
        EXPECT_NEAR(sum, 1, 1e-12) << n;
        double x, y;
        // Asks for the spot of bank 1 and weighs the banks right there. The distance to that bank
        // is 0, the one place where an inverse distance has no value, so the result must still be
        // finite and nearly 1.
        MXYPadWeights::Position(n, 1, x, y);
        MXYPadWeights::Weights(n, x, y, w, 3);
        EXPECT_NEAR(w[1], 1, 1e-4) << n;
    }
}

// Goes through the smaller operations of one macro in turn: whether it needs storing, its step
// count, notifications, Reset, presets, random values, selector items and value helpers.
TEST(MultiParameter, ResetRegistrationAndEditingOperations)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    EXPECT_FALSE(m.IsStored());
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    m.GetLink(0)->ParameterEnabled = false;
    EXPECT_FALSE(m.IsStored()) << "only a disabled link";
    m.Name = Text("Drive");
    EXPECT_TRUE(m.IsStored());
    m.Mode = MMultiParameter::Banks;
    m.GUIEditorMode = 14;
    m.CyclicMode = true;
    EXPECT_FALSE(m.IsContinuous());
    // The cyclic mode adds a fifth stop, which is bank 0 again at the far end.
    EXPECT_EQ(m.GetValueStepCount(), 5) << "four banks in a selector, cyclic";
    // A ramp step applies its own point on the way to the value; a plain change notification
    // takes the value itself.
    m.Mode = MMultiParameter::Normal;
    m.GetLink(0)->ParameterEnabled = true;
    EXPECT_TRUE(m.Value.SetNormalized(0.8));
    // Puts 0.6 through the links while the macro's value stays 0.8. NotifyChanged() after it takes
    // the stored 0.8, which shows that the two are kept apart.
    m.Value.ApplyNormalized(0.6);
    EXPECT_DOUBLE_EQ(m.smoothed.load(), 0.6);
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.6);
    m.Value.NotifyChanged();
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.8);
    EXPECT_FALSE(m.Value.SetNormalized(0.8 + 1e-9)) << "within 1e-8";
    m.Reset();
    EXPECT_EQ(m.GetLinkCount(), 0);
    EXPECT_TRUE(m.Name.IsEmpty());
    EXPECT_EQ(m.BankCount, 4);
    EXPECT_EQ(m.BankNames.size(), 4u);
    EXPECT_TRUE(m.IsContinuous());
    EXPECT_DOUBLE_EQ(m.GetValue(), 0.5);

    // Presets: stepped values, and nothing at all when the macro stays out of presets.
    m.StepCount = 3;
    m.SetValue(0.3);
    MXMLItem preset;
    m.StorePresetValue(preset);
    // The value 0.3 on three steps goes to the middle one, so the preset holds 0.5 while the macro
    // keeps its 0.3.
    EXPECT_DOUBLE_EQ(preset.FindAttribute(MXMLKey(MString("1")))->value.ToDouble(), 0.5);
    m.StorableInPresets = false;
    MXMLItem none;
    m.StorePresetValue(none);
    EXPECT_EQ(none.GetFirstAttribute(), nullptr);
    // Staying out of presets holds in both directions: the preset contains 0.5 for this macro, and
    // loading it changes nothing.
    m.LoadPresetValue(preset);
    EXPECT_DOUBLE_EQ(m.GetValue(), 0.3);

    m.GUIRandomizable = false;
    m.Randomize(false);
    EXPECT_DOUBLE_EQ(m.GetValue(), 0.3) << "not randomizable";
    m.StorableInPresets = true;
    // Filled with -1, which no macro value can be, so the entry shows whether the load wrote into
    // it. The entry belongs to the macro's own index.
    std::vector<double> table(1, -1.0);
    m.LoadPresetValue(preset, &table);
    EXPECT_DOUBLE_EQ(table[0], 0.5) << "the stepped value";

    // Selector items: the texts of the steps, or one per bank (its check text when set).
    m.StepCount = 1;
    // A macro without steps still offers two items, the texts of its two ends, and the default
    // value 1 selects the second.
    m.DefaultValue = 1;
    MMultiParameter::SelectorItems items = m.GetSelectorItems();
    ASSERT_EQ(items.texts.size(), 2u);
    EXPECT_EQ(Str(items.texts[1]), "100.0%");
    EXPECT_EQ(items.defaultIndex, 1);
    m.Mode = MMultiParameter::Banks;
    m.BankNames = {Text("a"), Text("b"), Text("c"), Text("d")};
    m.BankNameChecks[1] = Text("~<b>B</b>");
    m.SetValue(1);
    items = m.GetSelectorItems();
    ASSERT_EQ(items.texts.size(), 4u);
    EXPECT_EQ(Str(items.texts[0]) + Str(items.texts[1]), "a~<b>B</b>");
    EXPECT_EQ(items.index, 3);

    // Value-entry helpers follow the unit of the value text.
    m.ValueMode = MMultiParameterSettings::ByBankName;
    // The value is 1, so the text shown is always that of the last bank, and renaming that bank
    // changes the unit. The unit alone does not decide: 2 kHz gets a helper and 10 Hz gets none.
    m.BankNames[3] = Text("250 ms");
    EXPECT_EQ(m.GetValueHelper(), MMultiParameter::ValueHelper::NoteToFrequencyPanel);
    m.BankNames[3] = Text("2 kHz");
    EXPECT_EQ(m.GetValueHelper(), MMultiParameter::ValueHelper::NoteToFrequencyWindow);
    m.BankNames[3] = Text("10 Hz");
    EXPECT_EQ(m.GetValueHelper(), MMultiParameter::ValueHelper::None);
}

// Registers three macros with a host and checks the rows this makes. They differ on purpose: the
// first is registered in the extended form, the second has range mirrors, the third is plain.
TEST_F(ModularTest, MacroParametersInTheHostList)
{
    TestHost host;
    host.Create(0, 0, "Equalizer");
    MPluginLinkTargets targets(host);
    std::vector<MMultiParameter*> list;
    std::vector<std::unique_ptr<MMultiParameter>> owned;
    for (int32_t i = 0; i < 3; ++i)
    {
        owned.push_back(std::make_unique<MMultiParameter>(&targets, &list, i));
        list.push_back(owned.back().get());
    }
    MMultiParameterRegistration extended;
    extended.extended = true;
    list[1]->ParameterRangesEnabled = true;
    // The mirrors have to exist before RegisterParameters runs, as that call enters them into the
    // host's list. They are there for links that have not been added yet, such as the eighth.
    ASSERT_TRUE(list[1]->UpdateLinkParameters());
    for (MMultiParameter* m : list)
        m->RegisterParameters(host, m == list[0] ? extended : MMultiParameterRegistration());
    // Range mirrors sit under their own macro's name, so two macros' mirrors never collide.
    EXPECT_GE(host.FindParameterByName(MString("MultiParameters - Param 2 - Parameter 1 Value")), 0);
    EXPECT_GE(host.FindParameterByName(MString("MultiParameters - Param 2 - Parameter 8 Range")), 0);
    EXPECT_LT(host.FindParameterByName(MString("MultiParameters - Param 3 - Parameter 1 Value")), 0);
    const int32_t value = host.FindParameterByName(MString("Param 3"));
    const int32_t enabled = host.FindParameterByName(MString("MultiParameters - Param 3 - Enabled"));
    const int32_t visible = host.FindParameterByName(MString("MultiParameters - Param 3 - Visible"));
    ASSERT_GE(value, 0);
    ASSERT_GE(enabled, 0);
    ASSERT_GE(visible, 0);
    EXPECT_EQ(host.GetRow(value).param->groupIndex, -2);
    EXPECT_EQ(host.GetRow(enabled).param->groupIndex, 100500);
    EXPECT_EQ(host.GetRow(enabled).param->flags0 & MParameter::F0Automatable, 0);

    EXPECT_LT(host.FindParameterByName(MString("MultiParameters - Param 3 - Speed")), 0) << "not extended";
    // Only the extended registration makes the setting parameters.
    EXPECT_EQ(list[2]->GetSettingParameters(), nullptr);
    ASSERT_NE(list[0]->GetSettingParameters(), nullptr);
    const int32_t speed = host.FindParameterByName(MString("MultiParameters - Param 1 - Speed"));
    const int32_t steps = host.FindParameterByName(MString("MultiParameters - Param 1 - Step count"));
    ASSERT_GE(speed, 0);
    ASSERT_GE(steps, 0);
    ASSERT_GE(host.FindParameterByName(MString("MultiParameters - Param 1 - Switch time")), 0);
    // The speed runs from 0 to 10, so 0.25 from the host is 2.5. The steps run from 1 to 1000, so
    // 2 / 999 is the third value.
    host.SetParameterFromHost(0, speed, 0.25);
    EXPECT_DOUBLE_EQ(list[0]->Speed, 2.5);
    EXPECT_EQ(Str(host.GetRow(steps).param->NormalizedToText(1)), "1000");
    host.SetParameterFromHost(0, steps, 2.0 / 999);
    EXPECT_EQ(list[0]->StepCount, 3);

    // A link's ends read in its target's units.
    MParameterLink end;
    end.targetIndex = speed;
    // Half of the speed's range reads as 5.000 because the target formats it. Without a target the
    // plain number is shown, and a typed 7 is limited to 1.
    EXPECT_EQ(Str(end.EndToText(&targets, 0.5)), "5.000");
    EXPECT_DOUBLE_EQ(end.TextToEnd(&targets, Text("2.5")), 0.25);
    end.targetIndex = -1;
    EXPECT_EQ(Str(end.EndToText(&targets, 0.5)), "0.5000");
    EXPECT_DOUBLE_EQ(end.TextToEnd(&targets, Text("7")), 1);

    // A host value moves the macro and, through its link, the module parameter.
    MMultiParameter& m = *list[2];
    auto link = std::make_unique<MParameterLink>();
    link->ParameterName = MString("Equalizer 1 - Level");
    link->FullRange = 4;
    link->Value = 0.25;
    link->MaxValue = 0.75;
    m.AddLink(std::move(link));
    // The link was made with a name only; this resolves it to the host's row. The changes of
    // ParameterName below need the same call before they count.
    m.AttachLinks();
    const int32_t level = host.FindParameterByName(MString("Equalizer 1 - Level"));
    ASSERT_EQ(m.GetLink(0)->targetIndex, level);
    EXPECT_FALSE(m.Value.IsDiscrete());
    host.SetParameterFromHost(0, value, 1);
    EXPECT_DOUBLE_EQ(m.GetValue(), 1);
    EXPECT_NEAR(host.GetRow(level).param->GetNormalized(), 0.75, 1e-9);
    EXPECT_EQ(Str(host.GetRow(value).param->NormalizedToText(0.5)), "50.0%");

    // A link to the on/off switch makes the macro discrete; so does a trigger randomizer.
    m.GetLink(0)->ParameterName = MString("MultiParameters - Param 1 - Enabled");
    m.AttachLinks();
    EXPECT_TRUE(m.Value.IsDiscrete());
    m.GetLink(0)->ParameterName = MString("Equalizer 1 - Level");
    m.AttachLinks();
    EXPECT_FALSE(m.Value.IsDiscrete());
    m.Mode = MMultiParameter::Trigger;
    m.Randomizer = true;
    m.AttachLinks();
    EXPECT_TRUE(m.Value.IsDiscrete());
}

TEST_F(ModularTest, MacrosShowingEachOtherNeverDeadlock)
{
    // Two macros whose first links target each other's Value, both shown through their first
    // parameter: each text asks the other macro for its text. Asked from two threads at once,
    // neither may hold its own links while it waits for the other's.
    TestHost host;
    MPluginLinkTargets targets(host);
    std::vector<MMultiParameter*> list;
    std::vector<std::unique_ptr<MMultiParameter>> owned;
    for (int32_t i = 0; i < 2; ++i)
    {
        owned.push_back(std::make_unique<MMultiParameter>(&targets, &list, i));
        list.push_back(owned.back().get());
    }
    // Both macros are registered before the links are attached, because each link looks for the
    // other macro's row by name.
    for (MMultiParameter* m : list)
        m->RegisterParameters(host, MMultiParameterRegistration());
    for (int32_t i = 0; i < 2; ++i)
    {
        auto link = std::make_unique<MParameterLink>();
        link->ParameterName = MString::FromCString(i == 0 ? "Param 2" : "Param 1");
        list[size_t(i)]->AddLink(std::move(link));
        list[size_t(i)]->ValueMode = MMultiParameterSettings::ByFirstParameter;
        list[size_t(i)]->AttachLinks();
        ASSERT_GE(list[size_t(i)]->GetLink(0)->targetIndex, 0);
    }
    EXPECT_EQ(Str(list[0]->ValueToText(1)), "100.0%") << "the other macro's own text of the mapped value";
    // A macro setting another one moves it and applies it: the second drives the first's Value
    // back, within its own range.
    list[1]->GetLink(0)->FullRange = 4;
    list[1]->GetLink(0)->Value = 0.2;
    list[1]->GetLink(0)->MaxValue = 0.4;
    list[0]->GetLink(0)->FullRange = 4;
    list[0]->GetLink(0)->Value = 0;
    list[0]->GetLink(0)->MaxValue = 1;
    // The first macro's 0.75 passes unchanged into the second. The second maps it onto 0.2 to 0.4
    // and sets the first to 0.2 + 0.75 * 0.2 = 0.35. The circle stops there, as the first is still
    // applying and is not started again.
    list[0]->SetValue(0.75);
    ASSERT_TRUE(list[0]->ApplyValue(false, true));
    EXPECT_DOUBLE_EQ(list[1]->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(list[1]->smoothed.load(), 0.75);
    EXPECT_NEAR(list[0]->GetValue(), 0.35, 1e-12) << "mp2 applied and set mp1 (whose own apply was running)";
    // The typed text is read by the target, so the second macro has to show percents for "40%" to
    // mean 0.4.
    list[1]->ValueMode = MMultiParameterSettings::Percents;
    EXPECT_NEAR(list[0]->TextToValue(Text("40%")), 0.4, 1e-9);
    list[1]->ValueMode = MMultiParameterSettings::ByFirstParameter;

    Watchdog watchdog(std::chrono::seconds(30), "deadlock between two macros' texts");
    std::vector<std::thread> threads;
    // Each thread starts from a different macro, so the two go round the circle in opposite
    // directions, the order in which held locks would block each other.
    for (int32_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20000; ++k)
            {
                list[size_t(i)]->ValueToText(0.5);
                list[size_t(i)]->TextToValue(Text("50"));
            }
        });
    for (std::thread& t : threads)
        t.join();
}

TEST(MultiParameterBlocks, HostRampStepsNeverWaitForTheLinks)
{
    // A ramp step applied on the audio thread while another thread holds the links (here:
    // resolving targets) neither waits nor allocates; the next block applies the value.
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(0, 4, 0, 1, 1, false));
    int64_t allocations = 0;
    Watchdog watchdog(std::chrono::seconds(30), "a ramp step waited for the owner lock");
    // Runs inside AttachLinks, that is, while the owner lock is held. The step is made on another
    // thread, as it would be in a running host.
    macros.targets.onFind = [&] {
        // Joined while this thread holds the owner lock: a waiting step never returns.
        std::thread audio([&] {
            AllocationCounter counter;
            m.Value.ApplyNormalized(0.9);
            allocations = counter.Allocations();
        });
        audio.join();
    };
    m.AttachLinks();
    // The hook refers to locals of this test and would start its thread again at the next lookup.
    macros.targets.onFind = nullptr;
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(macros.targets.values[0], 0.5) << "nothing applied while the links were held";
    // The macro does not move by itself, so the list as a whole asks for nothing. The single macro
    // does ask, because of the application it still owes.
    EXPECT_FALSE(MMultiParameter::NeedsProcessing(macros.list)) << "a static macro";
    EXPECT_TRUE(m.HasPendingApply());
    ASSERT_TRUE(m.NeedsBlockUpdate()) << "the put-off application asks for a block";
    m.UpdateBlock(64, 48000);
    // The put-off point arrives although SetValue was never called, and with it the request for a
    // block ends.
    EXPECT_DOUBLE_EQ(macros.targets.values[0], 0.9);
    EXPECT_FALSE(m.NeedsBlockUpdate());
}

// --- the multiparameter as a link owner ---

TEST(MultiParameterOwner, LinksAloneReplaceTheListKeepBankDataAndRestartFromTheValue)
{
    // Six targets, as the second macro is given five links. That is more than it is about to load,
    // so links left over would be noticed.
    Macros macros(2, 6);
    MMultiParameter& source = macros[0];
    MXMLItem empty(MString("MP"));
    source.StoreLinks(MStoreContext{MStoreContext::Save, &empty});
    EXPECT_EQ(empty.FindSubItem(MString("Parameter")), nullptr);

    source.Mode = MMultiParameter::Banks;
    for (int32_t t : {1, 2})
    {
        auto link = Link(t, 4, 0, 1, 1, false);
        link->bankValues[2] = 0.125 * t;
        source.AddLink(std::move(link));
    }
    MXMLItem preset(MString("Preset"));
    ASSERT_TRUE(source.SavePreset(preset, 0, nullptr, true, MString()));

    MMultiParameter& target = macros[1];
    target.Mode = MMultiParameter::Banks;
    for (int32_t t = 0; t < 5; ++t)
        target.AddLink(Link(t, 4, 0, 1, 1, false));
    ASSERT_TRUE(target.LoadPreset(preset, nullptr));
    ASSERT_EQ(target.GetLinkCount(), 2);
    EXPECT_EQ(target.GetLink(1)->targetIndex, 2);
    // Bank 2 was set to 0.125 times the target's number, so 0.25 shows that each link kept its own
    // bank values.
    EXPECT_EQ(target.GetLink(1)->bankValues[2], 0.25);

    // Through the plug-in's store entry: the running state restarts from the value.
    target.SetValue(0.7);
    // A half-run transition, set by hand, that does not fit the value 0.7. After the load the
    // state has to agree with the value again: no transition, the switch at its upper end and 0.7
    // applied.
    target.switchPosition = 0;
    target.transitionActive = true;
    MXMLItem three(MString("MP"));
    // An element of another kind in front of the links, which a load has to pass over without
    // counting it.
    three.AppendSubItem(MXMLItem::NewItem(MString("Other")));
    source.AddLink(Link(3, 4, 0, 1, 1, false));
    source.StoreLinks(MStoreContext{MStoreContext::Save, &three});
    target.StoreLinks(MStoreContext{0, &three});
    EXPECT_EQ(target.GetLinkCount(), 3);
    EXPECT_FALSE(target.transitionActive);
    EXPECT_EQ(target.switchPosition, 1);
    EXPECT_EQ(target.applied, 0.7);
}

// Each reason for being in use is switched on alone and taken back before the next, so no check
// can pass because of an earlier one.
TEST(MultiParameterOwner, InUseWhenMeteringDrivingOthersOrWithAnEnabledLink)
{
    Macros macros(2);
    MMultiParameter& m = macros[0];
    EXPECT_FALSE(m.IsInUse());
    m.AddLink(Link(1, 4, 0, 1, 1, false));
    m.GetLink(0)->ParameterEnabled = false;
    EXPECT_FALSE(m.IsInUse());
    m.Mode = MMultiParameter::Meter;
    EXPECT_TRUE(m.IsInUse());
    m.Mode = MMultiParameter::Normal;
    m.ControlsMPs = true;
    EXPECT_TRUE(m.IsInUse());
    m.ControlsMPs = false;
    m.AddDependent(1);
    EXPECT_TRUE(m.IsInUse());
    m.ClearDependents();
    m.GetLink(0)->ParameterEnabled = true;
    EXPECT_TRUE(m.IsInUse());
}

// Mirrors are parameters that edit a link's range. They lie in groups of three for each link:
// Value, MaxValue and Range, so index 3 is the Value of the second link.
TEST(MultiParameterOwner, RangeMirrorsFollowTheSettingAndReapplyTheValue)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(1, 4, 0, 1, 1, false));
    Apply(m, 1);
    EXPECT_EQ(macros.targets.values[1], 1);
    // The answer says whether the mirrors changed. With the setting off there were none and there
    // are none, hence false; switching the setting either way gives true.
    EXPECT_FALSE(m.UpdateLinkParameters());
    EXPECT_EQ(m.GetMirror(0), nullptr);

    m.ParameterRangesEnabled = true;
    EXPECT_TRUE(m.UpdateLinkParameters());
    MLinkMirrorParameter* maxValue = m.GetMirror(1);
    ASSERT_NE(maxValue, nullptr);
    EXPECT_EQ(Str(maxValue->GetName(false)), "Parameter 1 MaxValue");
    // No Apply follows, yet the target moves from 1 to 0.5: the mirror applies the macro's value
    // again with the new end.
    EXPECT_TRUE(maxValue->SetNormalized(0.5));
    EXPECT_EQ(m.GetLink(0)->MaxValue, 0.5);
    EXPECT_EQ(macros.targets.values[1], 0.5);
    // The ends read in the target's units; the range as a number.
    macros.targets.onText = [] { return MString("12 Hz"); };
    EXPECT_EQ(Str(maxValue->GetValueText()), "12 Hz");
    EXPECT_EQ(Str(m.GetMirror(2)->NormalizedToText(0.25)), "0.250");
    EXPECT_EQ(maxValue->TextToNormalized(MString("0.75")), 0.75);
    EXPECT_EQ(m.GetMirror(3)->GetValueText(), MString()); // no second link

    m.ParameterRangesEnabled = false;
    EXPECT_TRUE(m.UpdateLinkParameters());
    EXPECT_EQ(m.GetMirror(0), nullptr);
}

TEST(MultiParameterOwner, AMirrorTextThatComesBackToItsOwnerBesideAChange)
{
    Macros macros(1);
    MMultiParameter& m = macros[0];
    m.AddLink(Link(1, 4, 0.3, 1, 1, false));
    m.ParameterRangesEnabled = true;
    ASSERT_TRUE(m.UpdateLinkParameters());
    MLinkMirrorParameter* value = m.GetMirror(0);
    ASSERT_NE(value, nullptr);
    // The link's target shows its text through the owner macro itself (a macro linked to its
    // own row), and a change of the owner's settings comes while the mirror asks for it: the
    // change waits for no read, and the read only for the change.
    std::future<void> change;
    macros.targets.onText = [&] {
        // The future is kept outside this hook on purpose. One from std::async waits for its task
        // when it is destroyed, and here that would mean waiting for the exclusive lock in the
        // middle of the read.
        change = std::async(std::launch::async, [&] { const std::lock_guard<MTableLock> hold(m.lock); });
        // Gives the other thread time to ask for the lock, so that the nested text below meets a
        // change that is already waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m.ValueToText(0.5);
    };
    const Watchdog watchdog(std::chrono::seconds(60),
                            "a mirror's text and a change of its owner waited for each other");
    EXPECT_EQ(Str(value->NormalizedToText(0.5)), "50.0%");
    change.wait();

    // Two threads reading the mirror at once, both waiting for a change of the owner to end:
    // each gets the value and the text, not 0 and an empty text.
    macros.targets.onText = [] { return MString("12 Hz"); };
    const auto read = [&] {
        return std::make_pair(value->GetNormalized(), Str(value->NormalizedToText(0.5)));
    };
    m.lock.lock();
    auto first = std::async(std::launch::async, read);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto second = std::async(std::launch::async, read);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.lock.unlock();
    for (auto* reader : {&first, &second})
    {
        const auto [number, text] = reader->get();
        // 0.3 is the link's Value, which mirror 0 shows; both readers have to get it.
        EXPECT_DOUBLE_EQ(number, 0.3);
        EXPECT_EQ(text, "12 Hz");
    }
}
