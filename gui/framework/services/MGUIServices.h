#pragma once

// What a GUI library may ask of the program it runs in: the questions, messages, menus, value
// entries and file dialogs that only a higher library (or a test) can show, and the few makers
// a lower library needs from a higher one. One implementation lives with the editor
// (gui/editor/MEditorServices); tests use one recording fake. A control reaches it through
// MControl::GetServices: up its parents and its window's owners to the GUI root.
//
// THREADS AND WAITING. GUI thread only. Every method returns at once: nothing runs a loop of its
// own, so a host's GUI thread never waits for the user. An answer arrives later through its
// callback, on the GUI thread, never before the call returned, and not at all when the window
// it was shown over went first; a callback that touches a control checks it with an
// MControlWatch. No caller holds a lock across a call.

#include "core/text/MString.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class MAudioSample;
class MControl;
class MEnvelopeGraph;
class MValueControl;
struct MManualContext;

// The text of a box: plain (any text, an error's message), or rich-text mark-up in which names
// from outside went in through MRichText::Escape. title empty: the box's own ("Error",
// "Information", "Question").
struct MMessageText
{
    MMessageText(const MString& plain) : text(plain) {}
    static MMessageText Markup(const MString& markup, const MString& title = MString())
    {
        MMessageText made(markup);
        made.markup = true;
        made.title = title;
        return made;
    }

    MString text;
    bool markup = false;
    MString title;
};

// File types of a file dialog: (name, extensions) as "Settings files", "settings".
using MFileTypes = std::vector<std::pair<MString, MString>>;

class MGUIServices
{
public:
    virtual ~MGUIServices() = default;

    // --- messages and questions ---
    // The "Error" / "Information" box over the owner's window.
    virtual void ShowError(MControl* owner, const MMessageText& text) = 0;
    virtual void ShowInformation(MControl* owner, const MMessageText& text) = 0;
    // A yes/no question: answer(true) for yes; Escape does not answer, closing answers no.
    virtual void AskQuestion(MControl* owner, const MMessageText& question, bool yesIsDefault,
                             std::function<void(bool yes)> answer) = 0;
    // A question with three named buttons (defaultIndex 0 to 2, or none): answer(1, 2 or 3), 2
    // as well when the box was closed without a button, so the second one is the safe choice.
    virtual void AskChoice(MControl* owner, const MMessageText& question, const MString& first,
                           const MString& second, const MString& third, int32_t defaultIndex,
                           std::function<void(int32_t button)> answer) = 0;
    // The lines a text entry takes.
    enum TextLines : uint8_t
    {
        OneLine,
        SeveralLines,
    };
    // A text (a folder name, a new name; a description in several lines): answer only after OK.
    virtual void AskText(MControl* owner, const MString& title, const MString& text, TextLines lines,
                         std::function<void(const MString& text)> answer) = 0;
    // A name with its information text ("Enter the name of the new preset" with "Information");
    // answer only with a name that is not empty (an empty one is asked again), none when
    // cancelled.
    virtual void AskName(MControl* owner, const MString& title, const MString& suggested,
                         const MString& infoCaption, const MString& info,
                         std::function<void(const MString& name, const MString& info)> answer) = 0;
    // A long text to read (a report, a log) in a read-only viewer.
    virtual void ShowText(MControl* owner, const MString& title, const MString& text) = 0;

    // --- menus and entries ---
    // The context menu of a control that has none of its own ("Help").
    virtual void ContextMenu(MControl* control) = 0;
    // The value entry ("Enter new value", or of the top value) of a value control, shown
    // modelessly: the window it opened (the control owns it), or null.
    virtual MControl* OpenValueEntry(MValueControl* control, const MString& title, const MString& text,
                                     bool topValue) = 0;
    // The value changed while its entry is open (a preset loaded, the host moved it): an entry
    // that still shows was, as the user left it, shows now (OK must not write the old value back).
    virtual void FollowValueEntry(MControl* entry, const MString& was, const MString& now) = 0;
    // A push button that ends its window with result (the default one takes Enter).
    virtual MControl* DialogButton(MControl* parent, const MString& caption, int32_t result,
                                   bool isDefault) = 0;

    // --- files ---
    // A file to save to or open: the framework's file dialog of that name (dialogs of one name
    // share their last folder), or with desktopDialog the desktop's own; answer only with a
    // chosen path. types as MFileTypeList::Add takes them.
    virtual void AskFile(MControl* owner, bool save, const MString& title, const MString& dialogName,
                         const MFileTypes& types, bool desktopDialog,
                         std::function<void(const MString& path)> answer) = 0;
    // A CSV file to export to (save) or import from; import also asks "Replace existing points".
    virtual void AskPath(MControl* owner, bool save,
                         std::function<void(const MString& path, bool replace)> answer) = 0;
    // An audio file chosen in the audio file dialog (its name keeps the folder) and loaded:
    // answer with the sample and its path. A file that fails to load is reported here.
    virtual void LoadAudio(MControl* owner, const MString& title, const MString& dialogName,
                           std::function<void(MAudioSample& sample, const MString& path)> answer) = 0;

    // --- the graph editors' windows ---
    // The step sequencer on count values in [minY, maxY] (base: the value of a step at 0); answer
    // after OK with the new count and values.
    virtual void EditSteps(MControl* owner, int32_t count, const double* values, double minY, double maxY,
                           double base, std::function<void(int32_t count, const double* values)> answer) = 0;
    // The expression window and the audio level window of an envelope graph.
    virtual void EditExpression(MControl* owner, MEnvelopeGraph& graph) = 0;
    virtual void AnalyseAudio(MControl* owner, MEnvelopeGraph& graph) = 0;

    // --- the manual writer ---
    virtual void SaveScreenshot(MControl* window) = 0;
    virtual void WriteManualPage(MControl* window, MManualContext& context, const MString& id,
                                 int32_t placement) = 0;
};
