#pragma once

// The preset panel's behaviour: the folder list (when the definition keeps presets in folders)
// and the preset list of one preset owner, and what its buttons do. Each preset row keeps its
// path relative to the selected folder, so a preset found in a sub-folder is loaded, replaced
// and deleted where it lies, not in the selected folder under its bare name. Typed names are
// checked (no separator, no "..", not empty) before anything is written; replacing and
// deleting ask first. The dialogs are hooks (a host or a test answers them); an unset hook
// opens the real dialog over the dialog owner, or over the plug-in's open editor window.
//
// GUI thread only. Every handler shows an MException through showError; the refill that
// follows the step still runs.

#include "core/text/MString.h"

#include <cstdint>
#include <functional>
#include <vector>

class MAudioPlugin;
class MControl;

// Presets directly in a folder come before those in sub-folders; within each group the order
// is natural ("Preset 2" before "Preset 10"), ignoring case and accents.
int32_t ComparePresetPaths(const MString& a, const MString& b);
int32_t SortPresetPathsCallback(const MString& a, const MString& b);

class MPresetPanel
{
public:
    struct PresetRow
    {
        MString name;   // the file name without ".preset"
        MString folder; // the folder part relative to the selected folder ("" for none)
    };

    // owner: the preset owner ID (empty: the whole plug-in). Fills both lists.
    MPresetPanel(MAudioPlugin& plugin, const MString& owner);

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

    // Row 0 is "Root", row i + 1 folder name i.
    std::vector<MString> folderRows;
    std::vector<PresetRow> presetRows;
    int32_t selectedFolder = 0;
    int32_t selectedPreset = -1;
    bool foldersOn = true;
    MString presetRoot;

    // Hooks: askName(title, text) returns false on Cancel; askQuestion(text) returns Yes.
    std::function<bool(const MString& title, MString& text)> askName;
    std::function<bool(const MString& question)> askQuestion;
    std::function<void(const MString& message)> showError;
    // The window the default dialogs open over (null: the plug-in's editor window; with neither,
    // an unset hook asks nothing and shows nothing).
    MControl* dialogOwner = nullptr;

private:
    template <class F> void Guarded(F&& step);
    const PresetRow* AskAboutSelected(const char* question);
    static void CheckName(const MString& name);
    MControl* DialogOwner() const;
    bool AskName(const char* title, MString& text);
    bool AskQuestion(const MString& question);
    void ShowError(const MString& message);

    MAudioPlugin& m_plugin;
    MString m_owner;
};
