#pragma once

// The preset panel: a compact window with the folder list (when the definition keeps presets in
// folders, with its "New" button) and the preset list of one preset owner (with "Load", "New",
// "Replace" and "Delete"), and what those buttons do. The editor opens it from its preset name. Each preset row keeps its
// path relative to the selected folder, so a preset found in a sub-folder is loaded, replaced
// and deleted where it lies, not in the selected folder under its bare name. Typed names are
// checked (no separator, no "..", not empty) before anything is written; replacing and
// deleting ask first. Names and questions are asked through the dialog owner's services (the
// panel itself): each handler returns at once and acts on the answer, unless the panel went
// in between.
//
// GUI thread only. Every handler shows an MException through the services' error box; the
// refill that follows the step still runs.

#include "core/text/MString.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <functional>
#include <vector>

class MAudioPlugin;
class MButton;
class MListBox;
struct MPointEventPayload;

// Presets directly in a folder come before those in sub-folders; within each group the order
// is natural ("Preset 2" before "Preset 10"), ignoring case and accents.
int32_t ComparePresetPaths(const MString& a, const MString& b);
int32_t SortPresetPathsCallback(const MString& a, const MString& b);

class MPresetPanel : public MControl
{
public:
    struct PresetRow
    {
        MString name;   // the file name without ".preset"
        MString folder; // the folder part relative to the selected folder ("" for none)
    };

    // A top-level window owned by ownerWindow's window, captioned "Presets" (" for " and the
    // owner ID for a module). owner: the preset owner ID (empty: the whole plug-in). Fills both
    // lists; Show it to put it on the screen.
    MPresetPanel(MControl* ownerWindow, MAudioPlugin& plugin, const MString& owner);
    ~MPresetPanel() override;

    void FillFolderList();
    void FillPresetList();
    // The selected folder relative to the preset root ("" for "Root").
    MString GetSelectedFolderText() const;
    // The folder (relative to the root) and name of preset row index.
    MString GetRowFolder(int32_t index) const;

    void OnFolderChanged() { FillPresetList(); }
    void OnCreateFolder();
    void OnLoad();
    void OnCreatePreset();
    void OnReplace();
    void OnDelete();

    // The lists ("Folders" is null when folders are off) and the buttons by caption.
    MListBox* GetFolderList() const { return m_folderList; }
    MListBox* GetPresetList() const { return m_presetList; }
    MButton* GetButton(const char* caption, bool folderColumn = false) const;

    // Row 0 is "Root", row i + 1 folder name i. The lists show these and their selections.
    std::vector<MString> folderRows;
    std::vector<PresetRow> presetRows;
    int32_t selectedFolder = 0;
    int32_t selectedPreset = -1;
    bool foldersOn = true;
    MString presetRoot;

    // The window the dialogs open over (the panel; null asks nothing, shows nothing).
    MControl* dialogOwner = nullptr;

private:
    template <class F> void Guarded(F&& step);
    // The list's selection when the user moved it since the last fill.
    void TakeListSelection();
    void OnFolderSelected(MEventPayload*);
    void OnPresetActivated(MEventPayload*);
    void OnButton(MPointEventPayload* payload);
    // Asks the question of the selected row; then runs with the row after a yes.
    void AskAboutSelected(const char* question, std::function<void(const PresetRow& row)> then);
    static void CheckName(const MString& name);
    MControl* DialogOwner() const;
    void AskName(const char* title, std::function<void(const MString& name)> then);
    void ShowError(const MString& message);

    MAudioPlugin& m_plugin;
    MString m_owner;
    MListBox* m_folderList = nullptr;
    MListBox* m_presetList = nullptr;
    std::vector<MButton*> m_buttons; // folder "New", then "Load", "New", "Replace", "Delete"
    int32_t m_shownFolder = -1, m_shownPreset = -1;
};
