/*
 * Records what the GUI libraries ask of their program and answers from values a test sets
 * beforehand. A request passes through Record, which logs it and says whether the real box should
 * open. If not, the question methods copy the preset value into a callback and hand it to Answer,
 * which queues it in m_held or m_posted with a watch on the owner's window. OnAnswerPosted then
 * runs one posted answer per event, while AnswerPending drains both queues. Static initialisation
 * at the end makes the shared instance the root's services.
 */
#include "support/gui/RecordingGUIServices.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/dialogs/MDialogButtons.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "gui/framework/control/MControl.h"

MRecordingGUIServices::MRecordingGUIServices()
{
    // Without this connection, posted answers would come only through AnswerPending.
    m_answerPosted.Connect(this, &MRecordingGUIServices::OnAnswerPosted);
}

void MRecordingGUIServices::Reset()
{
    calls.clear();
    // The defaults here repeat the member initialisers of the class. A new field needs both, or a
    // value set by one test stays for the next.
    answerYes = true;
    choice = 1;
    names.clear();
    texts.clear();
    paths.clear();
    replace = true;
    steps.clear();
    holdAnswers = false;
    realBoxes.clear();
    editExpression = nullptr;
    analyseAudio = nullptr;
    saveScreenshot = nullptr;
    writeManualPage = nullptr;
    openValueEntry = nullptr;
    onCall = nullptr;
    // Dropped without being run, so a question left open by one test cannot call into objects of
    // the next.
    m_posted.clear();
    m_held.clear();
    // Belongs with clearing m_posted: an event left from a dropped answer would otherwise take an
    // answer queued after the reset.
    m_answerPosted.CancelPending();
}

// Kinds are compared whole: "AskFile" counts nothing, since AskFile records "AskFileOpen" or
// "AskFileSave".
int32_t MRecordingGUIServices::Count(const std::string& kind) const
{
    int32_t n = 0;
    for (const Call& call : calls)
        n += call.kind == kind ? 1 : 0;
    return n;
}

MString MRecordingGUIServices::Last(const std::string& kind) const
{
    // Searches from the newest call back. An empty result may also be a recorded call without
    // text, such as ContextMenu; Count tells the two apart.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == kind)
            return it->text;
    return MString();
}

bool MRecordingGUIServices::Record(const char* kind, const MString& text, MControl* owner,
                                   const MString& detail)
{
    calls.push_back(Call{kind, text, owner, detail});
    // The call is already in the list when the hook runs. The hook's argument refers into that
    // list, so it holds only until another call is recorded.
    if (onCall)
        onCall(calls.back());
    // Looked up after the hook, which can therefore still choose the real box for this very call.
    // Callers such as AskFile and EditSteps ignore the result, so naming their kinds in realBoxes
    // has no effect.
    return realBoxes.count(kind) > 0;
}

void MRecordingGUIServices::Answer(MControl* owner, std::function<void()> answer)
{
    MControl* window = owner ? owner->GetWindowControl() : nullptr;
    // The watched flag tells two empty watches apart: with no window from the start the answer
    // still runs, with a window that has since gone it is dropped.
    Pending pending{window ? window->Watch() : MControlWatch(), window != nullptr, std::move(answer)};
    if (holdAnswers)
    {
        // No event is posted for a held answer, so turning holdAnswers off later does not release
        // it; AnswerPending must run.
        m_held.push_back(std::move(pending));
        return;
    }
    m_posted.push_back(std::move(pending));
    m_answerPosted.Post(&MEventQueue::Global(), MEventPayload{});
}

void MRecordingGUIServices::Run(std::deque<Pending>& answers)
{
    // An answer may ask again: what it queues waits for the next round.
    std::deque<Pending> now;
    // Emptying the queue first also keeps the loop valid, since an answer that asks again appends
    // to the same deque.
    now.swap(answers);
    // The window is checked just before each answer, so one that closes a window also drops the
    // later answers over it.
    for (Pending& pending : now)
        if (!pending.watched || pending.window)
            pending.answer();
}

// An event carries no answer of its own; it takes the oldest one still in m_posted.
void MRecordingGUIServices::OnAnswerPosted(MEventPayload*)
{
    if (m_posted.empty())
        return; // delivered by AnswerPending already
    // Taken out of the queue before it runs, because the answer may ask again, or call
    // AnswerPending or Reset, all of which change m_posted.
    Pending pending = std::move(m_posted.front());
    m_posted.pop_front();
    if (!pending.watched || pending.window)
        pending.answer();
}

void MRecordingGUIServices::AnswerPending()
{
    // Answers that ask again are answered too, a bounded number of rounds.
    for (int round = 0; round < 64 && !(m_held.empty() && m_posted.empty()); ++round)
    {
        // Held answers go first, whatever the order of asking. If one asks again with holdAnswers
        // off, the new answer lands in m_posted and runs in this same round.
        Run(m_held);
        Run(m_posted);
    }
}

// Only the message text is recorded, so a test cannot check the title through calls.
void MRecordingGUIServices::ShowError(MControl* owner, const MMessageText& text)
{
    if (Record("ShowError", text.text, owner))
        MMessageBox::ShowError(owner, MCaptionOfMessage(text), text.title);
}

void MRecordingGUIServices::ShowInformation(MControl* owner, const MMessageText& text)
{
    if (Record("ShowInformation", text.text, owner))
        MMessageBox::ShowInformation(owner, MCaptionOfMessage(text), text.title);
}

void MRecordingGUIServices::AskQuestion(MControl* owner, const MMessageText& question, bool yesIsDefault,
                                        std::function<void(bool)> answer)
{
    if (Record("AskQuestion", question.text, owner))
    {
        // The real box gets the caller's callback itself; answerYes and holdAnswers play no part
        // here.
        MMessageBox::AskQuestion(owner, MCaptionOfMessage(question), yesIsDefault, std::move(answer),
                                 question.title);
        return;
    }
    // The value is copied now, so a test may change answerYes for the next question while this
    // answer still waits.
    Answer(owner, [answer = std::move(answer), yes = answerYes] {
        // Callers may pass no callback, and calling an empty std::function would throw.
        if (answer)
            answer(yes);
    });
}

void MRecordingGUIServices::AskChoice(MControl* owner, const MMessageText& question, const MString& first,
                                      const MString& second, const MString& third, int32_t defaultIndex,
                                      std::function<void(int32_t)> answer)
{
    if (Record("AskChoice", question.text, owner))
    {
        MMessageBox::AskWithButtons(owner, MCaptionOfMessage(question), MCaptionRef(first, 24),
                                    MCaptionRef(second, 24), MCaptionRef(third, 24), defaultIndex,
                                    std::move(answer), question.title);
        return;
    }
    // The button number is passed on unchecked, even when it names a button whose caption is
    // empty.
    Answer(owner, [answer = std::move(answer), button = choice] {
        if (answer)
            answer(button);
    });
}

void MRecordingGUIServices::AskText(MControl* owner, const MString& title, const MString& text,
                                    TextLines lines, std::function<void(const MString&)> answer)
{
    if (Record("AskText", title, owner, text))
    {
        if (lines == SeveralLines)
            MEditDialog::AskMultiLine(owner, title, text, std::move(answer));
        else
            MEditDialog::Ask(owner, title, text, std::move(answer));
        return;
    }
    // Cancelling means the callback is never called; nothing is queued, but the question stays
    // recorded.
    if (texts.empty())
        return;
    Answer(owner, [answer = std::move(answer), given = texts.front()] {
        if (answer)
            answer(given);
    });
    // Removed once the lambda has its copy. The entry is used up even if the owner's window goes
    // before the answer runs.
    texts.pop_front();
}

void MRecordingGUIServices::AskName(MControl* owner, const MString& title, const MString& suggested,
                                    const MString& infoCaption, const MString& info,
                                    std::function<void(const MString&, const MString&)> answer)
{
    if (Record("AskName", title, owner, suggested))
    {
        MEditDialog::AskWithInfo(owner, title, suggested, infoCaption, info, std::move(answer));
        return;
    }
    if (names.empty())
        return;
    Answer(owner, [answer = std::move(answer), given = names.front()] {
        if (answer)
            answer(given.first, given.second);
    });
    names.pop_front();
}

void MRecordingGUIServices::ShowText(MControl* owner, const MString& title, const MString& text)
{
    if (Record("ShowText", title, owner, text))
        MEditDialog::ShowText(owner, title, text);
}

void MRecordingGUIServices::ContextMenu(MControl* control)
{
    Record("ContextMenu", MString(), control);
    MStandardControls::ShowDefaultContextMenu(control);
}

MControl* MRecordingGUIServices::OpenValueEntry(MValueControl* control, const MString& title,
                                                const MString& text, bool topValue)
{
    // The owner is recorded as null, so the control is known only to the openValueEntry hook.
    Record("OpenValueEntry", title, nullptr);
    if (openValueEntry)
        return openValueEntry(control, title, text, topValue);
    return MMakeValueControlEntry(control, title, text, topValue);
}

void MRecordingGUIServices::FollowValueEntry(MControl* entry, const MString& was, const MString& now)
{
    // Passed on without a record, as DialogButton is, so Count finds neither.
    MFollowValueEntry(entry, was, now);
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
    // AskFile, AskPath and LoadAudio draw on one queue: with paths a and b, an AskFile followed by
    // a LoadAudio get a and b in turn.
    const MString path = paths.front();
    paths.pop_front();
    Answer(owner, [answer = std::move(answer), path] {
        if (answer)
            answer(path);
    });
}

void MRecordingGUIServices::AskPath(MControl* owner, bool save,
                                    std::function<void(const MString&, bool)> answer)
{
    // The direction is kept as the text, so Last("AskPath") gives "save" or "open".
    Record("AskPath", MString(save ? "save" : "open"), owner);
    if (paths.empty())
        return;
    const MString path = paths.front();
    paths.pop_front();
    // A local copy fixes the value at the time of asking; reading the member inside the lambda
    // would give its value at the time of the answer.
    const bool replacing = replace;
    Answer(owner, [answer = std::move(answer), path, replacing] {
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
    // The file is read when the answer runs, not at the call, so it must still exist then. The
    // watch covers the owner's window, while the lambda uses owner itself.
    Answer(owner, [this, owner, answer = std::move(answer), path] {
        MAudioSample sample;
        try
        {
            sample.LoadFile(path);
            sample.SetName(path);
        }
        catch (const MException& error)
        {
            // A failed load shows up as a "ShowError" call after "LoadAudio", and the caller's
            // callback is not called.
            ShowError(owner, error.GetMessage());
            return;
        }
        // The sample is local to this lambda, so the callback must take what it needs before it
        // returns.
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
    // Copied but not used up, unlike paths and names: the same steps answer each later call until
    // the test changes them. Their number need not match the count the caller passed.
    const std::vector<double> values = steps;
    Answer(owner, [answer = std::move(answer), values] {
        if (answer)
            answer(int32_t(values.size()), values.data());
    });
}

void MRecordingGUIServices::EditExpression(MControl* owner, MEnvelopeGraph& graph)
{
    Record("EditExpression", MString(), owner);
    // Runs inside the call rather than through Answer, so holdAnswers does not delay it.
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
    // Built on first use, so it is ready even when another file's static initialisation asks for
    // it first.
    static MRecordingGUIServices services;
    return services;
}

namespace
{
// Installed before any test runs; a test that starts the editor's GUI gets the editor's own
// services until it releases the GUI.
const bool g_installed = [] {
    // Setting the services is the purpose of this initialiser; the bool only gives it a place to
    // run before main.
    MControl::SetRootServices(&TestGUIServices());
    return true;
}();
} // namespace
