#pragma once

// The composite control for picking a file: a directory tree beside the list of the current
// folder's files, with a splitter between them. The current folder is the tree's selected node
// (its root when none is selected); the current file is the list's current row. Options add
// titles, the directory and file commands, icons, and Previous, Random and Next buttons that
// step through the folder's files. Files dropped from the system are shown in it.
//
// Every event is posted: the folder-changed event (the tree's selection, payload passed on),
// the file-clicked event (a click on the list) and the file-chosen event (a double-click on a
// row, or a step), and the change event whenever the folder, the file or a step changes. The
// file types are borrowed: the owner keeps them alive while the selector shows them.

#include "core/events/MEvent.h"
#include "gui/controls/caption/MStaticControls.h"

#include <cstdint>

class MButton;
class MDirectoryTree;
class MFileListBox;
class MFileTypeList;
struct MPointEventPayload;

class MFileSelector : public MPanel
{
public:
    enum Option : uint16_t
    {
        Captions = 1,
        DirectoryCommands = 2,
        FileCommands = 4,
        FolderIcons = 8,
        FileImages = 16,
        NoImagesForSingleExtension = 32,
        NoTree = 64,
        StepButtons = 128,
    };
    // What the element "fileselector" and the file dialogs use.
    static constexpr uint16_t kDefaultOptions = 62;

    MFileSelector(MControl* parent, const MString& id, const MString& rootPath, MFileTypeList* fileTypes,
                  uint16_t options);
    ~MFileSelector() override;
    // The description element "fileselector": the whole file system with the default options;
    // the description's plain control keys are read.
    static void InstallElement();

    uint8_t GetResizable() override { return 3; }
    void UpdatePosition() override;
    bool GetHelp(MXMLItem& node) override;
    bool AcceptFiles(const MStringArray& files) override;
    void LoadState(MXMLItem& node) override;

    // Lists the current folder again; the row of the name (natural order) becomes current.
    void RefreshFileList(const MString& fileName);
    void SetRootPath(const MString& path, bool captionFromPath = false);
    // The folder relative to the tree's root and a file name in it.
    void SelectFolder(const MString& folder, const MString& fileName);
    void SelectFile(const MString& relativePath);
    void SelectDroppedPath(const MString& fullPath);
    void SetFilter(MFileTypeList* fileTypes);
    MFileTypeList* GetFilter() const { return m_fileTypes; }
    void SetMinVisibleRows(int32_t rows);
    // The full path of the current folder.
    MString GetCurrentFolder() const;

    MDirectoryTree* GetTree() const { return m_tree; }
    MFileListBox* GetList() const { return m_list; }
    bool HasNoRoot() const { return m_noRoot; }
    uint16_t GetOptions() const { return m_options; }
    MButton* GetStepButton(int32_t index) const { return m_stepButtons[index]; }

    void OnFolderSelected(MEventPayload* payload);
    void OnFileDoubleClicked(MEventPayload* payload);
    void OnStep(MPointEventPayload* payload);
    void OnRandom(MPointEventPayload* payload);

    MBareEvent folderChanged;
    MTwoValueEvent fileClicked;
    MBareEvent fileChosen;

private:
    void PostChange(MEventPayload* payload);
    void PostChosen();

    MFileTypeList* m_fileTypes = nullptr;
    uint16_t m_options = 0;
    bool m_noRoot = false;
    MDirectoryTree* m_tree = nullptr;
    MFileListBox* m_list = nullptr;
    MButton* m_stepButtons[3] = {};
};
