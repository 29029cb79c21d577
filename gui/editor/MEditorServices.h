#pragma once

// The GUI services of the product's editor: every question, message, menu, entry and file
// dialog a GUI library asks for, shown by the libraries that hold them (the message boxes and
// text entries of the elements, the file dialogs of the browsers, the graph editors' windows,
// the manual writer). Nothing here runs a loop of its own: each call shows its window and
// returns. MEditorGUI makes it the GUI root's services while the editor's GUI runs.

#include "gui/framework/services/MGUIServices.h"

class MEditorServices : public MGUIServices
{
public:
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
    void FollowValueEntry(MControl* entry, const MString& was, const MString& now) override;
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

    // The one instance.
    static MEditorServices& Get();
};
