#pragma once

// The GUI services of the tests: one recording fake of what the GUI libraries ask of the
// program they run in. Every call is recorded (kind and text); questions, names and paths are
// answered from the fields below, as given, after the call returned, as the interface promises:
// each answer is posted to the global event queue and runs at its next drain (a fixture's
// Deliver or Settle, the GUI timer), or at AnswerPending; holdAnswers keeps them until
// AnswerPending. An answer whose owner's window went first never comes. The fake has no rules of
// its own (an empty name is answered as one): the real services' rules are tested with them.
// Messages are recorded, not shown, unless realBoxes names their kind. Dialog buttons, the
// default context menu and the value entry are the real ones.
//
// A gui test executable links thrumwell_testgui, which installs TestGUIServices() as the GUI
// root's services before the tests run; a fixture calls Reset() to start clean.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/services/MGUIServices.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class MRecordingGUIServices : public MGUIServices, public MEventTarget
{
public:
    MRecordingGUIServices();

    struct Call
    {
        std::string kind; // "ShowError", "ShowInformation", "AskQuestion", "AskName", ...
        MString text;     // the message, question or title
        MControl* owner = nullptr;
        MString detail; // what AskText and AskName propose, the text ShowText shows
    };

    // Forgets the calls and puts every answer back to its default.
    void Reset();
    int32_t Count(const std::string& kind) const;
    // The text of the last call of a kind (empty: none).
    MString Last(const std::string& kind) const;

    // Answers: the question's (true: yes); the button of AskChoice (1 to 3); names as (name,
    // info), one a call (none left: cancelled); paths one a call for AskFile, AskPath and
    // LoadAudio (none left: cancelled); replace for a CSV import.
    bool answerYes = true;
    int32_t choice = 1;
    std::deque<std::pair<MString, MString>> names;
    // AskText's answers, one a call (none left: cancelled).
    std::deque<MString> texts;
    std::deque<MString> paths;
    bool replace = true;
    // The step sequencer's answer: the new values (empty: cancelled).
    std::vector<double> steps;
    // Runs every answer that has not come yet (posted or held), now, and those of the questions
    // they ask.
    void AnswerPending();
    // Answers wait for AnswerPending: a drain of the event queue does not deliver them.
    bool holdAnswers = false;
    // The kinds shown as the real boxes and dialogs ("ShowError", "ShowInformation",
    // "AskQuestion", "AskChoice", "AskText", "AskName", "ShowText"): recorded, then answered by
    // the user's steps in the box.
    std::set<std::string> realBoxes;
    // What the windows of the graph editors, the screenshot and the manual page do (unset:
    // recorded only).
    std::function<void(MControl*, MEnvelopeGraph&)> editExpression;
    std::function<void(MControl*, MEnvelopeGraph&)> analyseAudio;
    std::function<void(MControl*)> saveScreenshot;
    std::function<void(MControl*, MManualContext&, const MString&, int32_t)> writeManualPage;
    // The value entry (unset: the real one of the GUI elements).
    std::function<MControl*(MValueControl*, const MString&, const MString&, bool)> openValueEntry;

    std::vector<Call> calls;
    // Told of every call as it is recorded (unset: nothing).
    std::function<void(const Call&)> onCall;

    void ShowError(MControl* owner, const MMessageText& text) override;
    void ShowInformation(MControl* owner, const MMessageText& text) override;
    void AskQuestion(MControl* owner, const MMessageText& question, bool yesIsDefault,
                     std::function<void(bool yes)> answer) override;
    void AskChoice(MControl* owner, const MMessageText& question, const MString& first, const MString& second,
                   const MString& third, int32_t defaultIndex,
                   std::function<void(int32_t button)> answer) override;
    void AskText(MControl* owner, const MString& title, const MString& text, TextLines lines,
                 std::function<void(const MString& text)> answer) override;
    void AskName(MControl* owner, const MString& title, const MString& suggested, const MString& infoCaption,
                 const MString& info,
                 std::function<void(const MString& name, const MString& info)> answer) override;
    void ShowText(MControl* owner, const MString& title, const MString& text) override;
    void ContextMenu(MControl* control) override;
    MControl* OpenValueEntry(MValueControl* control, const MString& title, const MString& text,
                             bool topValue) override;
    void FollowValueEntry(MControl* entry, const MString& was, const MString& now) override;
    MControl* DialogButton(MControl* parent, const MString& caption, int32_t result, bool isDefault) override;
    void AskFile(MControl* owner, bool save, const MString& title, const MString& dialogName,
                 const MFileTypes& types, bool desktopDialog,
                 std::function<void(const MString& path)> answer) override;
    void AskPath(MControl* owner, bool save,
                 std::function<void(const MString& path, bool replace)> answer) override;
    void LoadAudio(MControl* owner, const MString& title, const MString& dialogName,
                   std::function<void(MAudioSample& sample, const MString& path)> answer) override;
    void EditSteps(MControl* owner, int32_t count, const double* values, double minY, double maxY,
                   double base, std::function<void(int32_t count, const double* values)> answer) override;
    void EditExpression(MControl* owner, MEnvelopeGraph& graph) override;
    void AnalyseAudio(MControl* owner, MEnvelopeGraph& graph) override;
    void SaveScreenshot(MControl* window) override;
    void WriteManualPage(MControl* window, MManualContext& context, const MString& id,
                         int32_t placement) override;

private:
    // Records the call; true when its kind is shown as the real box.
    bool Record(const char* kind, const MString& text, MControl* owner, const MString& detail = MString());
    // Queues the answer to a question over the owner's window.
    void Answer(MControl* owner, std::function<void()> answer);
    void OnAnswerPosted(MEventPayload* payload);
    struct Pending
    {
        MControlWatch window; // empty for an owner without a window
        bool watched = false;
        std::function<void()> answer;
    };
    static void Run(std::deque<Pending>& answers);
    std::deque<Pending> m_posted, m_held;
    MBareEvent m_answerPosted;
};

// The one instance, the GUI root's services in every gui test executable.
MRecordingGUIServices& TestGUIServices();
