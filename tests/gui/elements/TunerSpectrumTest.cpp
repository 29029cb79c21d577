// The poly-tuner's peak, valley and smoothing routines against the tables of
// tests/data/elements/make_spectrum_tables.py, and the tuner settings window, which writes the
// tuner's analysis frame only under the tuner's lock.

#include "support/gui/RecordingGUIServices.h"
#include "ElementsFixture.h"

#include "audio/analysis/MSpectrumPeaks.h"
#include "audio/analysis/MTuner.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MEntryPanels.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "gui/graphs/analysis/MTunerDisplay.h"
#include "gui/graphs/dialogs/MTunerSettingsWindow.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

// Reads until a token does not convert to T. The same helper serves the float rows and the int32_t
// rows of a record, and a row without numbers becomes an empty vector.
template <class T> std::vector<T> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<T> out;
    T x;
    while (in >> x)
        out.push_back(x);
    return out;
}

} // namespace

TEST(SpectrumRoutines, PeaksValleysAndSmoothingMatchTheReference)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/elements/spectrum.txt");
    std::string name, values, limit, peaks, bounds, rate, smoothed;
    int cases = 0;
    while (std::getline(in, name) && std::getline(in, values) && std::getline(in, limit) && std::getline(in, peaks) &&
           std::getline(in, bounds) && std::getline(in, rate) && std::getline(in, smoothed))
    {
        // The trace puts the record's name into the message of each check that fails inside the
        // loop body.
        SCOPED_TRACE(name);
        ++cases;
        const std::vector<float> s = Numbers<float>(values);
        const int32_t n = int32_t(s.size());
        std::vector<int32_t> p(size_t(n) + 1), q(size_t(n) + 2);
        const int32_t k = FindSpectrumPeaks(s.data(), n, p.data(), q.data(), std::stoi(limit));
        p.resize(size_t(k));
        q.resize(size_t(k) + 1);
        EXPECT_EQ(p, Numbers<int32_t>(peaks));
        EXPECT_EQ(q, Numbers<int32_t>(bounds));
        EXPECT_EQ(FindSpectrumPeaks(s.data(), n, p.data(), nullptr, std::stoi(limit)), k);

        // The output starts at -1, so an element that the smoothing leaves unwritten differs from
        // a reference value that is not -1.
        std::vector<float> d(s.size(), -1.0f);
        SmoothSpectrum(s.data(), d.data(), n, std::stod(rate));
        const std::vector<float> expected = Numbers<float>(smoothed);
        ASSERT_EQ(d.size(), expected.size());
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], expected[i], 1e-6 * std::max(1.0f, std::fabs(expected[i]))) << i;
    }
    EXPECT_EQ(cases, 6);
    // The length is 0 although the buffer holds an element, so a routine that wrote its first
    // value regardless would change the 7.
    float none[1] = {7.0f};
    SmoothSpectrum(none, none, 0, 10.0); // nothing to do
    EXPECT_EQ(none[0], 7.0f);
}

class TunerLockTest : public thrumwell::test::ElementsTest
{};

TEST_F(TunerLockTest, TheSettingsWindowWritesTheFrameOnlyUnderTheTunersLock)
{
    auto* control = new MTunerControl(owner, MString("tuner"), 1);
    control->size = MSize{300, 100};
    // The rectangle's right and bottom are inclusive: 300 x 100 pixels end at 299 and 99.
    control->contentRect = MRect{0, 0, 299, 99};
    control->SetUp(48000.0);
    MInputEvent right;
    right.type = MInputEvent::RightDown;
    // The right click is what creates the settings window; until then there is nothing for the
    // test to fetch from the control.
    control->OnEvent(right);
    // The cast gives null both for a missing window and for one of another type, so the one
    // assertion covers both.
    auto* window = dynamic_cast<MTunerSettingsWindow*>(control->settingsWindow.get());
    ASSERT_NE(window, nullptr);

    // The audio side holds the lock for a while; the mode change waits for it.
    std::atomic<bool> held{false}, released{false};
    std::thread audio([&] {
        control->embeddedTuner.lock.Enter();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        released = true;
        control->embeddedTuner.lock.Leave();
    });
    // Without this wait the switcher could run before the other thread had the lock, and the check
    // on the second flag would fail although nothing was wrong.
    while (!held)
        std::this_thread::yield();
    window->GetModeSwitcher()->SetPositionClamped(1.0);
    // The change is run on this thread and returns only after it got the lock, about 60 ms later.
    window->GetModeSwitcher()->ExecuteOnChange();
    // Checked before the join on purpose: after it the flag would be true even if the window had
    // written the frame without waiting.
    EXPECT_TRUE(released.load());
    EXPECT_EQ(control->embeddedTuner.frame.method, 2);
    audio.join();
}

// A string note's value entry: its text is the note's name and the piano-only note window sits
// under the edit field; a typed note or "Off" reaches the settings.
TEST_F(TunerLockTest, AStringNotesValueEntryShowsTheNoteAndThePiano)
{
    TestGUIServices().Reset(); // the real value entry
    auto* control = new MTunerControl(owner, MString("tuner"), 1);
    // A stored -1 stands for "Off"; other values are note numbers, such as 69 for A4.
    control->settings->notes[0] = -1;
    control->settings->notes[1] = 69;
    MInputEvent right;
    right.type = MInputEvent::RightDown;
    control->OnEvent(right);
    auto* window = dynamic_cast<MTunerSettingsWindow*>(control->settingsWindow.get());
    ASSERT_NE(window, nullptr);
    // One round of the entry: the text it opens with, the text typed into it and the number that
    // the settings must then hold.
    struct Case
    {
        int32_t slot;
        const char* shown;
        const char* typed;
        int32_t stored;
    };
    // The two rounds go in opposite directions, from "Off" to a note and from a note to "Off", so
    // each of the two forms is both shown and read back.
    for (const Case& c : {Case{0, "Off", "40 (E2)", 40}, Case{1, "69 (A4)", "Off", -1}})
    {
        MValueButton* button = window->GetNoteButton(c.slot);
        button->EnterValueAsText();
        auto* dialog = dynamic_cast<MEditDialog*>(button->GetTextEntry());
        ASSERT_NE(dialog, nullptr) << c.slot;
        EXPECT_EQ(Str(dialog->GetEditor()->GetText()), c.shown);
        // The panel may hold other children as well; one note window among them is enough.
        bool piano = false;
        for (MControl* child : dialog->GetExtrasPanel()->GetChildren())
            piano = piano || dynamic_cast<MNoteNumberWindow*>(child) != nullptr;
        EXPECT_TRUE(piano) << c.slot;
        dialog->GetEditor()->SetText(MString::FromCString(c.typed));
        dialog->GetOkButton()->Click(MPoint{});
        Deliver();
        // The typed text "40 (E2)" has the same form as the shown text, a number followed by the
        // name, and it is stored as plain 40.
        EXPECT_EQ(control->settings->notes[c.slot], c.stored) << c.typed;
        EXPECT_EQ(button->GetTextEntry(), nullptr) << "a closed entry goes with its window";
    }
}
