#include "support/gui/RecordingGUIServices.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/dialogs/MDialogButtons.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "gui/framework/control/MControl.h"

void MRecordingGUIServices::Reset()
{
    calls.clear();
    answerYes = true;
    names.clear();
    texts.clear();
    paths.clear();
    replace = true;
    steps.clear();
    answerLater = false;
    showBoxes = false;
    editExpression = nullptr;
    analyseAudio = nullptr;
    saveScreenshot = nullptr;
    writeManualPage = nullptr;
    openValueEntry = nullptr;
    onCall = nullptr;
    m_pending.clear();
}

int32_t MRecordingGUIServices::Count(const std::string& kind) const
{
    int32_t n = 0;
    for (const Call& call : calls)
        n += call.kind == kind ? 1 : 0;
    return n;
}

MString MRecordingGUIServices::Last(const std::string& kind) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == kind)
            return it->text;
    return MString();
}

void MRecordingGUIServices::Record(const char* kind, const MString& text, MControl* owner)
{
    calls.push_back(Call{kind, text, owner});
    if (onCall)
        onCall(calls.back());
}

void MRecordingGUIServices::Answer(std::function<void()> answer)
{
    if (answerLater)
        m_pending.push_back(std::move(answer));
    else
        answer();
}

void MRecordingGUIServices::AnswerPending()
{
    std::vector<std::function<void()>> pending;
    pending.swap(m_pending);
    for (auto& answer : pending)
        answer();
}

void MRecordingGUIServices::ShowError(MControl* owner, const MString& text)
{
    Record("ShowError", text, owner);
    if (showBoxes)
        MMessageBox::ShowError(owner, MCaptionRef(text, 24));
}

void MRecordingGUIServices::ShowInformation(MControl* owner, const MString& text)
{
    Record("ShowInformation", text, owner);
    if (showBoxes)
        MMessageBox::ShowInformation(owner, MCaptionRef(text, 24));
}

void MRecordingGUIServices::AskQuestion(MControl* owner, const MString& question, bool yesIsDefault,
                                        std::function<void(bool)> answer)
{
    Record("AskQuestion", question, owner);
    if (showBoxes)
    {
        MMessageBox::AskQuestion(owner, MCaptionRef(question, 24), yesIsDefault, std::move(answer));
        return;
    }
    const bool yes = answerYes;
    Answer([answer = std::move(answer), yes] {
        if (answer)
            answer(yes);
    });
}

void MRecordingGUIServices::AskText(MControl* owner, const MString& title, const MString&,
                                    std::function<void(const MString&)> answer)
{
    Record("AskText", title, owner);
    if (texts.empty())
        return;
    const MString text = texts.front();
    texts.pop_front();
    Answer([answer = std::move(answer), text] {
        if (answer)
            answer(text);
    });
}

void MRecordingGUIServices::AskName(MControl* owner, const MString& title, const MString&, const MString&,
                                    const MString&,
                                    std::function<void(const MString&, const MString&)> answer)
{
    // As the real dialog: an empty name is no answer, the question comes again.
    for (;;)
    {
        Record("AskName", title, owner);
        if (names.empty())
            return;
        const std::pair<MString, MString> given = names.front();
        names.pop_front();
        if (given.first.IsEmpty())
            continue;
        Answer([answer = std::move(answer), given] {
            if (answer)
                answer(given.first, given.second);
        });
        return;
    }
}

void MRecordingGUIServices::ContextMenu(MControl* control)
{
    Record("ContextMenu", MString(), control);
    MStandardControls::ShowDefaultContextMenu(control);
}

MControl* MRecordingGUIServices::OpenValueEntry(MValueControl* control, const MString& title,
                                                const MString& text, bool topValue)
{
    Record("OpenValueEntry", title, nullptr);
    if (openValueEntry)
        return openValueEntry(control, title, text, topValue);
    return MMakeValueControlEntry(control, title, text, topValue);
}

MControl* MRecordingGUIServices::DialogButton(MControl* parent, const MString& caption, int32_t result,
                                              bool isDefault)
{
    return MMakeDialogButton(parent, caption, result, isDefault);
}

void MRecordingGUIServices::AskFile(MControl* owner, bool save, const MString& title, const MString&,
                                    const MFileTypes&, bool, std::function<void(const MString&)> answer)
{
    Record(save ? "AskFileSave" : "AskFileOpen", title, owner);
    if (paths.empty())
        return;
    const MString path = paths.front();
    paths.pop_front();
    Answer([answer = std::move(answer), path] {
        if (answer)
            answer(path);
    });
}

void MRecordingGUIServices::AskPath(MControl* owner, bool save,
                                    std::function<void(const MString&, bool)> answer)
{
    Record("AskPath", MString(save ? "save" : "open"), owner);
    if (paths.empty())
        return;
    const MString path = paths.front();
    paths.pop_front();
    const bool replacing = replace;
    Answer([answer = std::move(answer), path, replacing] {
        if (answer)
            answer(path, replacing);
    });
}

void MRecordingGUIServices::LoadAudio(MControl* owner, const MString& title, const MString&,
                                      std::function<void(MAudioSample&, const MString&)> answer)
{
    Record("LoadAudio", title, owner);
    if (paths.empty())
        return;
    const MString path = paths.front();
    paths.pop_front();
    Answer([this, owner, answer = std::move(answer), path] {
        MAudioSample sample;
        try
        {
            sample.LoadFile(path);
            sample.SetName(path);
        }
        catch (const MException& error)
        {
            ShowError(owner, error.GetMessage());
            return;
        }
        if (answer)
            answer(sample, path);
    });
}

void MRecordingGUIServices::EditSteps(MControl* owner, int32_t, const double*, double, double, double,
                                      std::function<void(int32_t, const double*)> answer)
{
    Record("EditSteps", MString(), owner);
    if (steps.empty())
        return;
    const std::vector<double> values = steps;
    Answer([answer = std::move(answer), values] {
        if (answer)
            answer(int32_t(values.size()), values.data());
    });
}

void MRecordingGUIServices::EditExpression(MControl* owner, MEnvelopeGraph& graph)
{
    Record("EditExpression", MString(), owner);
    if (editExpression)
        editExpression(owner, graph);
}

void MRecordingGUIServices::AnalyseAudio(MControl* owner, MEnvelopeGraph& graph)
{
    Record("AnalyseAudio", MString(), owner);
    if (analyseAudio)
        analyseAudio(owner, graph);
}

void MRecordingGUIServices::SaveScreenshot(MControl* window)
{
    Record("SaveScreenshot", MString(), window);
    if (saveScreenshot)
        saveScreenshot(window);
}

void MRecordingGUIServices::WriteManualPage(MControl* window, MManualContext& context, const MString& id,
                                            int32_t placement)
{
    Record("WriteManualPage", id, window);
    if (writeManualPage)
        writeManualPage(window, context, id, placement);
}

MRecordingGUIServices& TestGUIServices()
{
    static MRecordingGUIServices services;
    return services;
}

namespace
{
// Installed before any test runs; a test that starts the editor's GUI gets the editor's own
// services until it releases the GUI.
const bool g_installed = [] {
    MControl::SetRootServices(&TestGUIServices());
    return true;
}();
} // namespace
