#pragma once

// The editors of file-path parameters. MCreateFilePathEditor builds the one the parameter asks
// for: a file selector with a "Custom path" check box and a "Favourites" button (path kind
// list), a path field with a folder dialog (path kind 1) or a text field (one line, or several
// lines that place themselves). Editor and parameter follow each other: an edit writes the
// parameter's path, and every editor listens to the parameter's change notification and shows
// the new path (editors come and go with their GUI; the parameter keeps no pointer to them).
//
// A file dropped from the system on the file selector counts when it exists and passes the
// parameter's filter: a path inside the parameter's root (by whole path components) is kept
// relative to it, any other path as a full path of its own.

#include "gui/browsers/dialogs/MDirectoryDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/controls/edit/MEdit.h"

#include <memory>

class MCheckBox;
class MFavouriteDirectories;
class MFilePathParameter;
class MFileTypeList;

// The file types of a parameter's filter ("wav;aif"); empty: every file.
class MFilePathTypes
{
protected:
    explicit MFilePathTypes(const MString& filter);
    ~MFilePathTypes();
    // Null for an empty filter.
    MFileTypeList* Types() const { return m_types.get(); }

private:
    std::unique_ptr<MFileTypeList> m_types;
};

class MParameterFileSelector : private MFilePathTypes, public MFileSelector
{
public:
    // The value of the favourites menu's last entry (create or delete).
    static constexpr int64_t kFavouriteCommand = 10000;

    MParameterFileSelector(MControl* parent, const MString& id, MFilePathParameter& parameter);

    // Shows the parameter's path (the root, or the whole file system for a custom path).
    void UpdatePosition() override;
    void SyncFromParameter();
    // Always false: the window does nothing more with the files.
    bool AcceptFiles(const MStringArray& files) override;

    // The selector's change event: the tree's folder and the list's file become the path.
    void OnChange(MEventPayload* payload);
    // The favourites menu; returns at once, the chosen entry acts later.
    void OnFavourites(MPointEventPayload* payload);
    void OnParameterChanged(MEventPayload* payload);

    MCheckBox* GetCustomPathBox() const { return m_customPath; }
    MButton* GetFavouritesButton() const { return m_favourites; }

private:
    void OnCustomPathChanged(MEventPayload* payload);
    // The menu's answer over the favourites it showed (matching: the entry of the path then).
    void OnFavouriteChosen(int64_t chosen, MFavouriteDirectories& favourites, const MString& current,
                           int32_t matching);

    MFilePathParameter* m_parameter;
    MCheckBox* m_customPath = nullptr;
    MButton* m_favourites = nullptr;
};

class MParameterPathSelector : public MPathSelector
{
public:
    MParameterPathSelector(MControl* parent, const MString& id, MFilePathParameter& parameter);

    // The field shows the parameter's path relative to the selector's root.
    void UpdatePosition() override;
    void OnChange(MEventPayload* payload);
    void OnParameterChanged(MEventPayload* payload);

private:
    MFilePathParameter* m_parameter;
};

class MParameterEdit : public MEdit
{
public:
    MParameterEdit(MControl* parent, const MString& id, MFilePathParameter& parameter);

    void UpdatePosition() override;
    void OnChange(MEventPayload* payload);
    void OnParameterChanged(MEventPayload* payload);

private:
    MFilePathParameter* m_parameter;
};

// Builds the parameter's editor under parent. Returns the control for the caller to place, or
// null when the editor placed itself (the multi-line field becomes the parent's client
// control). editor (may be null) receives the editor either way; placement receives 3 for the
// file selector, 0 for the multi-line field, else 2 when the parameter asks to be placed beside
// its label, 0 otherwise.
MControl* MCreateFilePathEditor(MFilePathParameter& parameter, MControl* parent, MControl** editor,
                                int32_t* placement);
