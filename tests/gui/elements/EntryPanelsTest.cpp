// The entry panels of the value-entry dialog against the tables of
// tests/data/elements/make_entry_tables.py: frequency texts and their keys, the texts keys
// write, note lengths at a tempo; then the octave buttons, the note-number piano, the tempo
// guards and the tap series on the fake clock.

#include "ElementsFixture.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/piano/MPiano.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSelector.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MEntryPanels.h"
#include "gui/elements/values/MElementRealValues.h"
#include "params/values/MFrequencyValues.h"
#include "params/values/MTimeValues.h"
#include "plugin/MAudioPlugin.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

using namespace thrumwell::test;

namespace
{

// Checks the text, key and note-length conversions against CSV tables, then drives the entry
// panels on a real MEditDialog. A panel takes its start from the dialog's text and writes its
// result back there, so the panel tests mostly compare Text(). The note tests set a key and then
// raise the change themselves, while the tempo tests set the host tempo or the fake clock before
// they act.
std::vector<std::vector<std::string>> ReadCsv(const char* name)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/elements/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : line)
        {
            // Quotes only switch the mode and are not stored, so "a,b",c gives the two fields a,b
            // and c.
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
            {
                fields.push_back(field);
                field.clear();
            }
            else
                field += c;
        }
        // The last field has no comma after it and is added here. An empty line thus gives one
        // empty field.
        fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

MString M(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

} // namespace

TEST(EntryTables, FrequencyTextsAndKeysMatchTheReference)
{
    const auto rows = ReadCsv("frequency.csv");
    // A file that cannot be opened gives no rows, and the loop would then pass without checking
    // anything.
    ASSERT_GE(rows.size(), 10u);
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r[0]);
        const double f = MEditedFrequency(M(r[0]));
        EXPECT_DOUBLE_EQ(f, std::stod(r[1]));
        // The columns are the text, its frequency, and its key with A4 at 440 and at 432 Hz.
        EXPECT_EQ(MFrequencyToKey(f, 440.0), std::stoi(r[2]));
        EXPECT_EQ(MFrequencyToKey(f, 432.0), std::stoi(r[3]));
    }
    const auto keys = ReadCsv("keys.csv");
    ASSERT_EQ(keys.size(), 128u);
    for (const auto& r : keys)
    {
        const int32_t k = std::stoi(r[0]);
        EXPECT_EQ(Str(MFrequencyText(MKeyToFrequency(k, 440.0))), r[1]) << k;
        EXPECT_EQ(Str(MFrequencyText(MKeyToFrequency(k, 432.0))), r[2]) << k;
        EXPECT_EQ(Str(MNoteNumberText(k)), r[3]) << k;
    }
    EXPECT_EQ(Str(MNoteNumberText(-1)), "Off");
    EXPECT_EQ(Str(MNoteNumberItemCaption(128)), "Off");
    // The octave is the key divided by 12, less 1: 69 / 12 is 5, so octave 4, and the remainder 9
    // is A.
    EXPECT_EQ(Str(MNoteNumberItemCaption(69)), "69 (A4)");
    // Which frequency ranges get the window.
    EXPECT_TRUE(MWantsNoteToFrequency(20, 20000.5));
    // Touching the band from 20 to 20000 at one end is not enough to get the window.
    EXPECT_FALSE(MWantsNoteToFrequency(1, 20));
    EXPECT_FALSE(MWantsNoteToFrequency(20000, 40000));
}

TEST(EntryTables, NoteLengthsMatchTheReferenceAndBadTemposGiveNone)
{
    const auto rows = ReadCsv("tempo.csv");
    ASSERT_EQ(rows.size(), size_t(MTempoPanel::kChoices));
    for (const auto& r : rows)
    {
        const int32_t i = std::stoi(r[0]);
        EXPECT_STREQ(MTempoPanel::ChoiceText(i), r[1].c_str());
        // Lengths are in milliseconds: a quarter at tempo 120 is 60000 / 120 = 500.
        EXPECT_EQ(Str(MString::FromDouble(MTempoPanel::NoteLength(i, 120.0), 4)), r[2]) << r[1];
        EXPECT_EQ(Str(MString::FromDouble(MTempoPanel::NoteLength(i, 97.5), 4)), r[3]) << r[1];
    }
    // A negative length is the sign for "none", which callers can test; a plain division by tempo
    // 0 would give infinity.
    for (double tempo : {0.0, -120.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_LT(MTempoPanel::NoteLength(MTempoPanel::kQuarter, tempo), 0.0) << tempo;
    EXPECT_LT(MTempoPanel::NoteLength(-1, 120.0), 0.0);
}

class EntryPanelTest : public ElementsTest
{
protected:
    // The fixture owns the dialog and the caller borrows it. The pointer stays good when the
    // vector grows, because only the unique_ptr moves.
    MEditDialog* Dialog(const char* text)
    {
        dialogs.emplace_back(new MEditDialog(owner, MString("ValueByText"), MString("Enter new value"),
                                             MString::FromCString(text), true, nullptr, false,
                                             MEditDialog::SingleLine, false));
        return dialogs.back().get();
    }
    static std::string Text(MEditDialog* d) { return Str(d->GetEditor()->GetText()); }
    void TearDown() override
    {
        // The dialogs were made on the owner, so they go before the base class tears down.
        dialogs.clear();
        // The tempo is shared by the whole program, so it is put back for the tests that follow.
        MAudioPlugin::currentHostTempo.store(120.0);
        ElementsTest::TearDown();
    }
    std::vector<std::unique_ptr<MEditDialog>> dialogs;
};

TEST_F(EntryPanelTest, TheNoteWindowSelectsTheTypedKeyAndWritesKeysAndOctaves)
{
    MEditDialog* d = Dialog("1 kHz");
    auto* w = new MNoteToFrequencyWindow(*d);
    EXPECT_EQ(w->GetParent(), d->GetExtrasPanel());
    // 69 + 12 * log2(1000 / 440) is about 83.2, and the nearest key is 83.
    EXPECT_EQ(w->GetPiano()->GetSelectedKey(), 83);
    EXPECT_EQ(Text(d), "1 kHz"); // selecting from the text writes nothing

    w->GetPiano()->SetSelectedKey(69);
    w->OnKeyChanged(nullptr);
    EXPECT_EQ(Text(d), "440.0000");
    // Key 60 lies nine semitones below A4: 440 * 2^(-9/12) = 261.6256.
    w->GetPiano()->SetSelectedKey(60);
    w->OnKeyChanged(nullptr);
    EXPECT_EQ(Text(d), "261.6256");
    // The new tuning shows at the next key change, where key 69 gives 432 instead of 440.
    w->SetTuning(432.0);
    EXPECT_EQ(Text(d), "261.6256"); // the tuning rewrites nothing by itself
    w->GetPiano()->SetSelectedKey(69);
    w->OnKeyChanged(nullptr);
    EXPECT_EQ(Text(d), "432.0000");
    w->SetTuning(1000.0);
    // The tuning is clamped, and 480 is its upper limit.
    EXPECT_EQ(w->GetTuning(), 480.0);
    ASSERT_NE(w->GetTuningButton(), nullptr); // the button edits the same tuning
    EXPECT_EQ(w->GetTuningButton()->GetParent(), d->GetExtrasPanel());

    struct Case
    {
        const char* before;
        bool up;
        const char* after;
    };
    // The buttons double or halve the frequency in the text. 30000 doubled would be 60000 and is
    // capped at 40000; an empty text counts as 0.
    for (Case c : {Case{"15000", true, "30000.0000"}, Case{"30000.0000", true, "40000.0000"},
                   Case{"", false, "0.0000"}, Case{"440", false, "220.0000"}})
    {
        d->GetEditor()->SetText(MString::FromCString(c.before));
        w->GetOctaveButton(c.up)->Click(MPoint{});
        Deliver();
        EXPECT_EQ(Text(d), c.after) << c.before;
    }
}

TEST_F(EntryPanelTest, TheNoteNumberWindowReadsAndWritesNoteTexts)
{
    struct Case
    {
        const char* text;
        int32_t key;
    };
    // The leading number is taken and clamped to 0..127, and a text without a number counts as 0.
    // Opening the window leaves the text as it was.
    for (Case c : {Case{"-5", 0}, Case{"letters", 0}, Case{"200", 127}, Case{"64 (E4)", 64}})
    {
        MEditDialog* d = Dialog(c.text);
        auto* w = new MNoteNumberWindow(*d);
        EXPECT_EQ(w->GetPiano()->GetSelectedKey(), c.key) << c.text;
        EXPECT_EQ(Text(d), c.text);
    }
    MEditDialog* d = Dialog("");
    auto* w = new MNoteNumberWindow(*d);
    w->GetPiano()->SetSelectedKey(40);
    MTwoValueEventPayload click;
    // The event runs at once, so no Deliver() is needed before the text is read.
    w->GetPiano()->clickEvent.ExecuteImmediately(&click);
    EXPECT_EQ(Text(d), "40 (E2)");
}

TEST_F(EntryPanelTest, SyncWritesTheLengthAtTheHostTempoAndIgnoresBadTempos)
{
    MEditDialog* d = Dialog("12");
    auto* p = new MTempoPanel(*d);
    EXPECT_EQ(p->GetChoice(), MTempoPanel::kQuarter);
    MAudioPlugin::currentHostTempo.store(120.0);
    // A dotted quarter is one and a half quarters, so at tempo 120 it is 500 * 1.5 = 750 ms.
    p->GetSelector()->SetSelected(MBinding<int32_t>::Value(17), true); // "1/4 D", as a click does
    Deliver();
    EXPECT_EQ(p->GetSelector()->GetItemCount(), MTempoPanel::kChoices);
    EXPECT_EQ(p->GetSelector()->columns, 3);
    EXPECT_EQ(Text(d), "750.0000");
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
    {
        // The tempo is read when a choice is made. With a bad one the choice writes nothing, and
        // the 750 from before stays.
        MAudioPlugin::currentHostTempo.store(bad);
        p->SelectChoice(22);
        EXPECT_EQ(Text(d), "750.0000") << bad; // never "inf"
    }
    MAudioPlugin::currentHostTempo.store(60.0);
    // A whole note is four quarters of 1000 ms at tempo 60.
    p->SelectChoice(22); // "1"
    EXPECT_EQ(Text(d), "4000.0000");
}

TEST_F(EntryPanelTest, TapsAverageTheWholeSeriesAndALongPauseStartsAgain)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> taps;
        std::vector<std::string> texts; // after each tap ("" while nothing is written)
    };
    // The result is the time since the first tap divided by the intervals: 1000 / 2 = 500 in
    // "average". In "bounce" the tap 5 ms later moves the end but adds no interval, so 505 / 1 and
    // not 505 / 2. In "pause" the gap of 2500 ms starts a new series, whose first tap writes
    // nothing, so the old text stays.
    for (const Case& c : {Case{"steady", {0, 500, 1000, 1500}, {"", "500 ms", "500 ms", "500 ms"}},
                          Case{"average", {0, 400, 1000}, {"", "400 ms", "500 ms"}},
                          Case{"bounce", {0, 500, 505}, {"", "500 ms", "505 ms"}},
                          Case{"pause", {0, 500, 3000}, {"", "500 ms", "500 ms"}}})
    {
        SCOPED_TRACE(c.name);
        MEditDialog* d = Dialog("");
        auto* p = new MTempoPanel(*d);
        // Cleared after the panel is made, so an empty text after the first tap shows that the tap
        // wrote nothing.
        d->GetEditor()->SetText(MString());
        for (size_t i = 0; i < c.taps.size(); ++i)
        {
            // The tap takes its time from the fake clock, which must be set first. The clock steps
            // back between cases, but each case has a panel of its own.
            MWindowSystemHeadless::SetTime(1000000 + c.taps[i]);
            p->OnTap(nullptr);
            EXPECT_EQ(Text(d), c.texts[i]) << i;
        }
    }
}

TEST_F(EntryPanelTest, ValuesAskForThePanelOfTheirKind)
{
    MLogValue audible(MValueBinding<double>(), 20.0, 20000.0);
    MLogValue low(MValueBinding<double>(), 1.0, 20.0);
    MLogValue high(MValueBinding<double>(), 20000.0, 40000.0);
    MTimeValue time(MValueBinding<double>(), 0.0, 1000.0);
    MEditDialog* d = Dialog("100");
    EXPECT_NE(dynamic_cast<MNoteToFrequencyWindow*>(MCreateEntryPanel(*d, audible)), nullptr);
    EXPECT_EQ(MCreateEntryPanel(*d, low), nullptr);
    EXPECT_EQ(MCreateEntryPanel(*d, high), nullptr);
    EXPECT_NE(dynamic_cast<MTempoPanel*>(MCreateEntryPanel(*d, time)), nullptr);
    // A value that holds the decimal logarithm of a frequency tests the powers of its range.
    struct LogRange
    {
        double min, max;
        bool window;
    };
    // The limits are exponents: 0 to 1.2 means 1 to about 15.8 Hz and stays below 20, while 1 to
    // 1.5 means 10 to about 31.6 Hz and reaches into the band, which is enough.
    for (const LogRange& r :
         {LogRange{std::log10(20.0), std::log10(20000.0), true}, LogRange{0.0, 1.0, false},
          LogRange{0.0, 1.2, false}, LogRange{std::log10(20000.0), 5.0, false}, LogRange{1.0, 1.5, true}})
    {
        MLogFrequencyValue decimalLog;
        decimalLog.min = r.min;
        decimalLog.max = r.max;
        MControl* panel = MCreateEntryPanel(*d, decimalLog);
        EXPECT_EQ(dynamic_cast<MNoteToFrequencyWindow*>(panel) != nullptr, r.window) << r.min << " " << r.max;
    }
    MNoteNumberValue note(MValueBinding<int32_t>::Own(69), -1, 127);
    EXPECT_NE(dynamic_cast<MNoteNumberWindow*>(MCreateEntryPanel(*d, note)), nullptr);
    EXPECT_EQ(Str(note.ValueToText()), "69 (A4)");
    note.SetNumber(-1);
    EXPECT_EQ(Str(note.ValueToText()), "Off");
    // The range -1 to 127 has 129 steps, and the last, step 128, stands for Off.
    EXPECT_EQ(Str(note.GetStepText(128)), "Off");
}
