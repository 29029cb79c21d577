#pragma once

// Choosing a folder: MDirectoryDialog is a modal window (made with new, shown with ShowAsync)
// with a directory tree and its command buttons, a panel for the caller's controls and OK and
// Cancel; its window state (id "Directory_" + name) keeps its geometry, its root and its folder.
// MPathSelector is a one-line path field with a button that opens the dialog at the field's
// folder; the field holds a path relative to the selector's root (an absolute one for an empty
// root).

#include "gui/controls/caption/MStaticControls.h"
#include "gui/framework/control/MControl.h"

class MButton;
class MDirectoryTree;
class MEdit;
struct MPointEventPayload;

class MDirectoryDialog : public MControl
{
public:
    // parent: never null; an empty root shows the whole file system.
    MDirectoryDialog(MControl* parent, const MString& name, const MString& title, const MString& rootPath,
                     bool withButtons);

    // The base state, "Root" and "Path".
    bool SaveState(MXMLItem& node) override;
    // Restores "Root" and "Path" only while the tree's save-state switch is on, then turns it off.
    void LoadState(MXMLItem& node) override;

    MDirectoryTree* GetTree() const { return m_tree; }
    MPanel* GetCustomPanel() const { return m_custom; }
    // The chosen folder: the selected node's full path, or the root's.
    MString GetChosenPath() const;

private:
    MDirectoryTree* m_tree = nullptr;
    MPanel* m_custom = nullptr;
};

class MPathSelector : public MPanel
{
public:
    MPathSelector(MControl* parent, const MString& id, const MString& rootPath);

    // The field restores its text, then the immediate change event runs at once.
    void LoadState(MXMLItem& node) override;

    MEdit* GetPathField() const { return m_path; }
    MButton* GetSelectButton() const { return m_select; }
    const MString& GetRootPath() const { return m_rootPath; }
    // Opens the "Select path" dialog at the field's folder and returns at once; OK writes the
    // chosen folder into the field (relative to the root) and posts the change event.
    void OnSelect(MPointEventPayload* payload);

    // Run at once after the state was loaded (sender the selector).
    MBareEvent immediateChangeEvent;

private:
    void OnFieldChanged(MEventPayload* payload);

    MEdit* m_path = nullptr;
    MString m_rootPath;
    MButton* m_select = nullptr;
};
