#pragma once

// The framework's modal window for choosing a file to load or a name to save under: a file
// selector with a path field above it, the name field in save mode, a filter button when there
// are two or more file types, a panel for the caller's controls, OK and Cancel.
//
// Every use names the dialog; its window id is "File_" + name, and the window state under that
// id keeps the last folder, file name, filter and geometry (written only after OK, so Cancel
// leaves the last accepted state). The caller makes it with new and shows it with
// ShowAsync(done, true); done hears 1 for OK, 2 for Cancel, and takes GetChosenPath() before the
// dialog goes. In save mode an existing file is never replaced without the user's Yes. The
// filter list is the caller's and must outlive the dialog.

#include "core/containers/MFileTypeList.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <memory>

class MButton;
class MEdit;
class MFileSelector;
class MPopupMenuList;

class MFileDialog : public MControl
{
public:
    enum ModeFlag : uint8_t
    {
        SaveMode = 0x01,
        ConfirmOverwrite = 0x02,
    };

    MFileDialog(MControl* parent, const MString& name, bool saveMode, const MString& title,
                MFileTypeList* filters, const MString& rootPath, uint16_t selectorOptions);
    ~MFileDialog() override;

    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    // Save mode: the name field, with the current type's one extension appended; open mode:
    // the current row's file name (empty when none).
    MString GetFileName() const;
    // The full path of the selected folder (the tree's root when none is selected).
    MString GetCurrentFolder() const;
    // The folder joined with the file name.
    MString GetChosenPath() const;
    // Ends the run; with 1 in save mode an existing file is replaced only after Yes (the run
    // ends with the answer, a No leaves the dialog open).
    void EndModal(int32_t result);

    // The folder relative to the tree's root (a missing folder changes nothing); keep leaves
    // the path field's saved state switch on.
    void GoToFolder(const MString& path, bool keep);
    void UpdatePathField();
    void TakeFileNameFromList();
    void SetFileName(const MString& name, bool keep);
    MString GetFilterText(int32_t index) const;
    void ApplyFilter();
    int32_t GetFilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int32_t index);

    void OnPathEnter(MEventPayload* payload);
    void OnLocate(MEventPayload* payload);
    void OnFolderChanged(MEventPayload* payload);
    void OnFileSelected(MEventPayload* payload);
    void OnFileActivated(MEventPayload* payload);
    void OnFilter(MEventPayload* payload);
    void OnFilterChosen(int64_t value);
    void OnOk(MEventPayload* payload);

    MEdit* GetPathField() const { return m_pathField; }
    MFileSelector* GetSelector() const { return m_selector; }
    MEdit* GetNameField() const { return m_nameField; }
    MButton* GetFilterButton() const { return m_filterButton; }
    MControl* GetCustomPanel() const { return m_custom; }
    MButton* GetOkButton() const { return m_ok; }
    MButton* GetCancelButton() const { return m_cancel; }
    uint8_t GetModeFlags() const { return m_modeFlags; }

private:
    void BuildContent(const MString& name, const MString& rootPath, uint16_t selectorOptions);
    // The name without the current type's one extension when it ends with it.
    MString WithoutFilterExtension(const MString& name) const;
    // The one extension of the current type, empty unless it has exactly one.
    MString CurrentSingleExtension() const;

    MEdit* m_pathField = nullptr;
    MFileSelector* m_selector = nullptr;
    MEdit* m_nameField = nullptr;
    MButton* m_filterButton = nullptr;
    MControl* m_custom = nullptr;
    std::unique_ptr<MPopupMenuList> m_filterMenu;
    MFileTypeList* m_filters = nullptr;
    int32_t m_filterIndex = 0;
    MFileTypeList m_currentFilter;
    uint8_t m_modeFlags = ConfirmOverwrite;
    bool m_noRoot = false;
    MButton* m_ok = nullptr;
    MButton* m_cancel = nullptr;
};
