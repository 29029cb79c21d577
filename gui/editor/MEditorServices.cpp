/*
 * Routes requests from the GUI libraries to the dialogs, browsers and graph tools that answer
 * them. Most methods just forward and move the answer callback along. The logic held here is
 * asking again for an empty name, choosing the entry for a macro's control, and keeping a file
 * type list alive while its dialog is open. The class adds no fields, so whatever an answer needs
 * later has to travel inside its closure.
 */
#include "gui/editor/MEditorServices.h"

#include "audio/sample/MAudioSample.h"
#include "core/containers/MFileTypeList.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/dialogs/MLoadAudioFileDialog.h"
#include "gui/browsers/dialogs/MNativeFileDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/install/MBrowsers.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/dialogs/MDialogButtons.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/editor/MSkinControls.h"
#include "gui/editor/manual/MManual.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "gui/graphs/dialogs/MGraphExpression.h"
#include "gui/graphs/dialogs/MSampleLevelAnalyzer.h"
#include "gui/graphs/dialogs/MStepSequence.h"
#include "params/MParameter.h"

#include <memory>

MEditorServices& MEditorServices::Get()
{
    // Built on the first call and kept until the process exits, so a closure that captures this
    // instance can outlast the call that made it.
    static MEditorServices services;
    return services;
}

void MEditorServices::ShowError(MControl* owner, const MMessageText& text)
{
    // The message's title travels apart from its body: the body becomes the caption, the title
    // goes last.
    MMessageBox::ShowError(owner, MCaptionOfMessage(text), text.title);
}

void MEditorServices::ShowInformation(MControl* owner, const MMessageText& text)
{
    MMessageBox::ShowInformation(owner, MCaptionOfMessage(text), text.title);
}

void MEditorServices::AskQuestion(MControl* owner, const MMessageText& question, bool yesIsDefault,
                                  std::function<void(bool)> answer)
{
    MMessageBox::AskQuestion(owner, MCaptionOfMessage(question), yesIsDefault, std::move(answer),
                             question.title);
}

void MEditorServices::AskChoice(MControl* owner, const MMessageText& question, const MString& first,
                                const MString& second, const MString& third, int32_t defaultIndex,
                                std::function<void(int32_t)> answer)
{
    MMessageBox::AskWithButtons(owner, MCaptionOfMessage(question), MCaptionRef(first, 24),
                                MCaptionRef(second, 24), MCaptionRef(third, 24), defaultIndex,
                                std::move(answer), question.title);
}

void MEditorServices::AskText(MControl* owner, const MString& title, const MString& text, TextLines lines,
                              std::function<void(const MString&)> answer)
{
    // Any value other than SeveralLines gets the single-line dialog.
    if (lines == SeveralLines)
        MEditDialog::AskMultiLine(owner, title, text, std::move(answer));
    else
        MEditDialog::Ask(owner, title, text, std::move(answer));
}

void MEditorServices::ShowText(MControl* owner, const MString& title, const MString& text)
{
    MEditDialog::ShowText(owner, title, text);
}

void MEditorServices::AskName(MControl* owner, const MString& title, const MString& suggested,
                              const MString& infoCaption, const MString& info,
                              std::function<void(const MString&, const MString&)> answer)
{
    // An empty name is no answer: the dialog comes again until the user names it or cancels.
    const MControlWatch watch = owner->Watch();
    // The closure holds a watch, not the owner pointer, because the owner can be destroyed while
    // the dialog is open. When the watch gives null, the question is dropped instead of being
    // asked over a dead control.
    MEditDialog::AskWithInfo(owner, title, suggested, infoCaption, info,
                             [this, watch, title, infoCaption,
                              answer = std::move(answer)](const MString& name, const MString& text) {
                                 // On an empty name the dialog reopens with the info text as the
                                 // user left it, so only the name has to be typed again. The retry
                                 // receives a copy of the answer, since the closure's own captures
                                 // are const.
                                 if (!name.IsEmpty())
                                 {
                                     if (answer)
                                         answer(name, text);
                                 }
                                 else if (MControl* at = watch.Get())
                                     AskName(at, title, name, infoCaption, text, answer);
                             });
}

void MEditorServices::ContextMenu(MControl* control)
{
    MStandardControls::ShowDefaultContextMenu(control);
}

namespace
{
// The macro whose host row the control shows, found in the editor it lies in; null for any other
// control.
MMultiParameter* MacroShownBy(MValueControl* control)
{
    // Without a text parameter there is nothing to match against the macros' rows, so the climb
    // through the parents is spared.
    if (!control->textParameter)
        return nullptr;
    // The search starts at the parent and stops at the nearest editor. If that editor has no
    // matching macro the result is null, and editors further out are not consulted.
    for (MControl* c = control->GetParent(); c; c = c->GetParent())
        if (auto* editor = dynamic_cast<MPluginEditor*>(c))
        {
            // The row is cast to the parameter base so that both pointers have one type: the match
            // is by identity, not by name or value. Macros without a row are passed over.
            for (const MEditorMacro& macro : editor->GetMacros())
                if (macro.row && static_cast<const MParameterBase*>(macro.row) == control->textParameter)
                    return macro.multi;
            return nullptr;
        }
    return nullptr;
}
} // namespace

MControl* MEditorServices::OpenValueEntry(MValueControl* control, const MString& title, const MString& text,
                                          bool topValue)
{
    // A macro's knob takes the road of the editor's strip knob: its entry asks the macro's
    // display text for the panel.
    if (MMultiParameter* macro = topValue ? nullptr : MacroShownBy(control))
    {
        MEditDialog* entry = MOpenMacroValueEntry(control, title, text, control->GetValue(), macro);
        // This connection carries the typed text back to the control; without it the macro's entry
        // would open but its text would not reach OnValueTextEntered.
        entry->textEntered.Connect(control, &MValueControl::OnValueTextEntered);
        return entry;
    }
    return MMakeValueControlEntry(control, title, text, topValue);
}

void MEditorServices::FollowValueEntry(MControl* entry, const MString& was, const MString& now)
{
    MFollowValueEntry(entry, was, now);
}

MControl* MEditorServices::DialogButton(MControl* parent, const MString& caption, int32_t result,
                                        bool isDefault)
{
    return MMakeDialogButton(parent, caption, result, isDefault);
}

void MEditorServices::AskFile(MControl* owner, bool save, const MString& title, const MString& dialogName,
                              const MFileTypes& types, bool desktopDialog,
                              std::function<void(const MString&)> answer)
{
    // Shared because this method returns while the dialog is still open, and the dialogs get only
    // a raw pointer to the list.
    auto list = std::make_shared<MFileTypeList>();
    for (const auto& [name, extensions] : types)
        list->Add(name, extensions);
    // The capture of list looks idle but is what keeps the file types alive: they last as long as
    // some copy of this callback does. Dropping it would free them when this method returns.
    auto done = [list, answer = std::move(answer)](const MString& path) {
        // An empty path is swallowed here, so the caller hears nothing in that case and must not
        // wait for an answer to clean up. An empty callback is tolerated too.
        if (answer && !path.IsEmpty())
            answer(path);
    };
    if (desktopDialog)
    {
        // The desktop's dialog reports straight to done, which is moved away here; the return
        // keeps the code below from using it again.
        ShowNativeFileDialog(owner, save, title, list.get(), std::move(done));
        return;
    }
    auto* dialog = new MFileDialog(owner, dialogName, save, title, list.get(), MString(),
                                   MFileSelector::kDefaultOptions);
    dialog->ShowAsync(
        [dialog, done = std::move(done)](int32_t result) {
            // Only result 1 delivers a path, read from the dialog inside its own callback; any
            // other result ends without an answer.
            if (result == 1)
                done(dialog->GetChosenPath());
        },
        true);
}

void MEditorServices::AskPath(MControl* owner, bool save, std::function<void(const MString&, bool)> answer)
{
    MBrowsers::AskCSVPath(owner, save, std::move(answer));
}

void MEditorServices::LoadAudio(MControl* owner, const MString& title, const MString& dialogName,
                                std::function<void(MAudioSample&, const MString&)> answer)
{
    LoadAudioFileDialog(owner, title, dialogName, MString(), std::move(answer));
}

void MEditorServices::EditSteps(MControl* owner, int32_t count, const double* values, double minY,
                                double maxY, double base, std::function<void(int32_t, const double*)> answer)
{
    EditEnvelopeSteps(owner, count, values, minY, maxY, base, std::move(answer));
}

void MEditorServices::EditExpression(MControl* owner, MEnvelopeGraph& graph)
{
    RunGraphExpressionDialog(owner, graph);
}

void MEditorServices::AnalyseAudio(MControl* owner, MEnvelopeGraph& graph)
{
    RunSampleLevelAnalyzer(owner, graph);
}

void MEditorServices::SaveScreenshot(MControl* window)
{
    MManual::SaveWindowScreenshot(window);
}

void MEditorServices::WriteManualPage(MControl* window, MManualContext& context, const MString& id,
                                      int32_t placement)
{
    // The last argument is fixed here, so callers that come through the services interface cannot
    // choose it.
    MManual::WriteWindowPage(window, context, id, placement, false);
}
