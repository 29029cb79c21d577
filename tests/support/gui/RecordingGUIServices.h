#pragma once

// The GUI services of the tests: one recording fake of what the GUI libraries ask of the
// program they run in. Every call is recorded (kind and text); questions, names and paths are
// answered from the fields below, at once by default (answerLater holds them until
// AnswerPending, as a real box answers after its call returned). Messages are recorded, not
// shown, unless showBoxes asks for the real boxes. Dialog buttons, the default context menu
// and the value entry are the real ones.
//
// A gui test executable links thrumwell_testgui, which installs TestGUIServices() as the GUI
// root's services before the tests run; a fixture calls Reset() to start clean.

#include "gui/framework/services/MGUIServices.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class MRecordingGUIServices : public MGUIServices
{
public:
    struct Call
    {
        std::string kind; // "ShowError", "ShowInformation", "AskQuestion", "AskName", ...
        MString text;
        MControl* owner = nullptr;
    };

    // Forgets the calls and puts every answer back to its default.
    void Reset();
    int32_t Count(const std::string& kind) const;
    // The text of the last call of a kind (empty: none).
    MString Last(const std::string& kind) const;

    // Answers: the question's (true: yes); names as (name, info), one a call (none left:
    // cancelled; an empty name is asked again as the real dialog does); paths one a call for
    // AskFile, AskPath and LoadAudio (none left: cancelled); replace for a CSV import.
    bool answerYes = true;
    std::deque<std::pair<MString, MString>> names;
    // AskText's answers, one a call (none left: cancelled).
    std::deque<MString> texts;
    std::deque<MString> paths;
    bool replace = true;
    // The step sequencer's answer: the new values (empty: cancelled).
    std::vector<double> steps;
    // Held answers run only when AnswerPending is called.
    bool answerLater = false;
    void AnswerPending();
    // Messages and questions as the real boxes (the answer comes from the box).
    bool showBoxes = false;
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

    void ShowError(MControl* owner, const MString& text) override;
    void ShowInformation(MControl* owner, const MString& text) override;
    void AskQuestion(MControl* owner, const MString& question, bool yesIsDefault,
                     std::function<void(bool yes)> answer) override;
    void AskText(MControl* owner, const MString& title, const MString& text,
                 std::function<void(const MString& text)> answer) override;
    void AskName(MControl* owner, const MString& title, const MString& suggested, const MString& infoCaption,
                 const MString& info,
                 std::function<void(const MString& name, const MString& info)> answer) override;
    void ContextMenu(MControl* control) override;
    MControl* OpenValueEntry(MValueControl* control, const MString& title, const MString& text,
                             bool topValue) override;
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
    void Record(const char* kind, const MString& text, MControl* owner);
    void Answer(std::function<void()> answer);
    std::vector<std::function<void()>> m_pending;
};

// The one instance, the GUI root's services in every gui test executable.
MRecordingGUIServices& TestGUIServices();
