/*
 * Builds the three kinds of editor for a file-path parameter and keeps each in step with it. An
 * edit raises the control's change event, whose OnChange handler writes the parameter's path and
 * announces it; a change made elsewhere comes back through the parameter's notify event to
 * OnParameterChanged. MCreateFilePathEditor makes both connections, so an editor constructed
 * directly follows nothing until they are made. The file selector also handles the custom-path
 * flag, which decides whether the path is relative to the base folder or full, so its favourites
 * and dropped files write flag and path together before the change is announced.
 */
#include "gui/browsers/filepath/MFilePathEditors.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/filepath/MFavouriteDirectories.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/elements/filepath/MFilePathDrop.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/services/MGUIServices.h"
#include "params/kinds/MFilePathParameter.h"
#include "storage/files/MFile.h"

namespace
{
const char* const kFavouritesHelp =
    "<name>Favourites</name> button lets you manage your personal favourites. Since you may have several file "
    "libraries installed on your system, it may be clumsy to search for them every time. Instead you can simply "
    "store them in favourites and then quickly go to the particular location without exploring the whole system.";

constexpr uint16_t kSelectorOptions = MFileSelector::FolderIcons | MFileSelector::FileImages |
                                      MFileSelector::NoImagesForSingleExtension; // 56

// The announcement of an editor's edit: the parameter applies it and tells its GUI; with
// notify its change notification goes out as well, so that every editor shows the path.
void Announce(MFilePathParameter& parameter, bool notify)
{
    parameter.Update(true, false, notify);
}

// The selector's OnChange reads the path back from its tree and list, not from the parameter. A
// caller that has just written the parameter must therefore also make the selector show the new
// path, which is what the Relayout after each call is for.
void PostChangeOf(MControl* control)
{
    control->changeEvent.Post(nullptr, MEventPayload{nullptr, control});
}
} // namespace

// --- file types ---

MFilePathTypes::MFilePathTypes(const MString& filter)
{
    // No filter leaves the list null, and AcceptFiles then sets no filter on the drop target
    // either.
    if (filter.IsEmpty())
        return;
    m_types = std::make_unique<MFileTypeList>();
    // The whole filter becomes one type: "wav;aif" is one type with two extensions, while "wav"
    // gives a single extension, for which the file list shows names without it.
    m_types->Add(MString("Files"), filter);
}

// Defined here because the header only forward-declares MFileTypeList, and the unique_ptr needs
// the complete type to delete it.
MFilePathTypes::~MFilePathTypes() = default;

// --- the file selector ---

MParameterFileSelector::MParameterFileSelector(MControl* parent, const MString& id, MFilePathParameter& parameter)
    : MFilePathTypes(parameter.filter),
      MFileSelector(parent, id, parameter.baseFolder, Types(), kSelectorOptions), m_parameter(&parameter)
{
    // MFilePathTypes is the first base class, so the type list exists before MFileSelector
    // receives its pointer and is destroyed only after MFileSelector is gone.
    minimalClientSize.width = 400;
    SetMinVisibleRows(parameter.minVisibleRows);

    // The selector has no layouts of its own: this row is the first, at the bottom.
    auto bottom = std::make_unique<MSideLayout>(this, MSideLayout::Bottom);
    // The box is bound to the parameter's own flag, not to a copy, so the parameter has to outlive
    // this control.
    m_customPath = new MCheckBox(this, MString("CustomPath"), MCaptionRef(MString("Custom path"), 8),
                                 MBoolBinding::Outside(&parameter.customPath));
    m_customPath->changeEvent.Connect(this, &MParameterFileSelector::OnCustomPathChanged);
    bottom->Add(m_customPath);
    m_favourites = new MButton(this, MString("Favourites"),
                               MCaptionRef::FromIconAndText(MString("Favourites"), MKeywords::IconIndex("heartfull"),
                                                            MCaption::ImageLeft));
    m_favourites->SetHelp(MString::FromCString(kFavouritesHelp));
    m_favourites->onClick.Connect(this, &MParameterFileSelector::OnFavourites);
    bottom->Add(m_favourites);
    AddLayout(std::move(bottom));
}

void MParameterFileSelector::OnCustomPathChanged(MEventPayload*)
{
    // The box has switched the flag: the path keeps naming the same file, now as a full path
    // of its own or again relative to the root (when it lies inside it).
    MFilePathParameter& p = *m_parameter;
    const MString& root = p.baseFolder;
    // With root C:/Lib, ticking the box turns a/b.wav into C:/Lib/a/b.wav and clearing it turns
    // that back into a/b.wav. A path outside the root, or any path when there is no root, is left
    // as it is when the box is cleared.
    if (p.customPath)
        p.path = MFile::CombinePath(root, p.path);
    else if (!root.IsEmpty() && MFile::IsPathInside(p.path, root))
        p.path = MFile::GetRelativePath(p.path, root);
    // The selector has to show the path under its new root before changeEvent runs, since OnChange
    // composes the parameter's path from the tree's folder and the list's file.
    SyncFromParameter();
    Relayout();
    MEventPayload payload{nullptr, this};
    changeEvent.ExecuteImmediately(&payload);
}

void MParameterFileSelector::UpdatePosition()
{
    SyncFromParameter();
    MFileSelector::UpdatePosition();
}

void MParameterFileSelector::SyncFromParameter()
{
    // An empty root stands for the whole file system, so a full path can be shown in the same
    // tree.
    const MString root = m_parameter->customPath ? MString() : m_parameter->baseFolder;
    SetRootPath(root, false);
    const MString& path = m_parameter->path;
    // Only an existing folder is selected as a folder with no file. Everything else, a file that
    // has since disappeared included, goes to SelectFile.
    if (MFile::IsDirectory(MFile::CombinePath(root, path)))
        SelectFolder(path, MString());
    else
        SelectFile(path);
}

void MParameterFileSelector::OnChange(MEventPayload*)
{
    MDirectoryTree* tree = GetTree();
    const MString folder = tree->GetPathInTree(tree->GetSelectedNode());
    const MString file = GetList()->GetSelectedFileName();
    // Without a selected file the folder itself is the path, so the parameter can name a directory
    // as well as a file.
    m_parameter->path = file.IsEmpty() ? folder : MFile::CombinePath(folder, file);
    Announce(*m_parameter, true);
}

bool MParameterFileSelector::AcceptFiles(const MStringArray& files)
{
    // The drop is worked out on a local copy, and the parameter is written only after it was
    // accepted; a refused drop leaves path and flag untouched.
    MFilePathTarget target;
    target.path = m_parameter->path;
    target.root = m_parameter->baseFolder;
    target.absolute = m_parameter->customPath != 0;
    if (MFileTypeList* types = Types())
        target.filter = [types](const MString& path) { return types->Matches(path); };
    if (!MAcceptDroppedFiles(target, files))
        return false;
    m_parameter->customPath = target.absolute ? 1 : 0;
    m_parameter->path = target.path;
    PostChangeOf(this);
    Relayout();
    return false;
}

void MParameterFileSelector::OnFavourites(MPointEventPayload*)
{
    try
    {
        // Called only for its exception: without a user data folder the user gets the message here
        // instead of a menu whose favourites could not be stored.
        MFavouriteDirectories::GetFilePath();
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
        return;
    }
    try
    {
        // A copy, because the parameter may change while the menu is open; creating or deleting
        // then still concerns the path the menu was opened for.
        const MString current = m_parameter->path;
        // The list as the menu shows it goes with the menu's answer: the entry chosen is the
        // one it showed.
        auto favourites = std::make_shared<MFavouriteDirectories>();
        const auto& entries = favourites->GetEntries();
        const int32_t matching = favourites->FindMatching(current);
        auto* menu = new MPopupMenuList(this, MString("FavoriteDirectoriesMenu"));
        // Each item carries its index in entries as its value, which OnFavouriteChosen uses to
        // find it again. An empty path is shown as "default" so that its row is not blank.
        for (size_t i = 0; i < entries.size(); ++i)
            menu->AddItem(new MListItem(entries[i].path.IsEmpty() ? MString("default") : entries[i].path, -1,
                                        int64_t(i)));
        menu->AddSeparator();
        menu->AddItem(
            new MListItem(MString::FromCString(matching < 0 ? "Create new favorite" : "Delete this favorite"),
                          -1, kFavouriteCommand));
        // The menu answers after this method has returned, when the selector may already be gone;
        // the watch is tested before any member is used. The shared pointer in the lambda keeps
        // the favourites alive until then.
        const MControlWatch watch = Watch();
        menu->ShowAsync(
            [this, watch, menu, favourites, current, matching](int32_t result) {
                if (result == 1 && watch)
                    OnFavouriteChosen(menu->GetChosenValue(), *favourites, current, matching);
            },
            true);
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
    }
}

void MParameterFileSelector::OnFavouriteChosen(int64_t chosen, MFavouriteDirectories& favourites,
                                               const MString& current, int32_t matching)
{
    try
    {
        const auto& entries = favourites.GetEntries();
        if (chosen < 0)
            return;
        // With three favourites, values 0 to 2 pick an entry, while kFavouriteCommand (10000) is
        // not below 3 and falls through to create or delete. This needs the list to hold no more
        // than 10000 entries.
        if (chosen < int64_t(entries.size()))
        {
            m_parameter->customPath = entries[size_t(chosen)].global ? 1 : 0;
            m_parameter->path = entries[size_t(chosen)].path;
            PostChangeOf(this);
            Relayout();
            return;
        }
        // The index was found in this same favourites object, so it still names the right entry,
        // whatever other editors have saved meanwhile.
        if (matching < 0)
            favourites.Append(current, m_parameter->customPath != 0);
        else
            favourites.Remove(matching);
        favourites.Save();
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
    }
}

void MParameterFileSelector::OnParameterChanged(MEventPayload*)
{
    // The path is not set here: UpdatePosition does that through SyncFromParameter, which also
    // picks up a changed custom-path flag.
    Relayout();
}

// --- the path selector ---

MParameterPathSelector::MParameterPathSelector(MControl* parent, const MString& id, MFilePathParameter& parameter)
    : MPathSelector(parent, id, MString()), m_parameter(&parameter)
{
    GetPathField()->SetText(MFile::GetRelativePath(parameter.path, GetRootPath()));
}

void MParameterPathSelector::UpdatePosition()
{
    GetPathField()->SetText(MFile::GetRelativePath(m_parameter->path, GetRootPath()));
    MPathSelector::UpdatePosition();
}

void MParameterPathSelector::OnChange(MEventPayload*)
{
    // The reverse of what the field shows: with root C:/Lib the path C:/Lib/a appears as a, and is
    // joined with the root again here before it is stored.
    m_parameter->path = MFile::CombinePath(GetRootPath(), GetPathField()->GetText());
    Announce(*m_parameter, false);
}

void MParameterPathSelector::OnParameterChanged(MEventPayload*)
{
    GetPathField()->SetText(MFile::GetRelativePath(m_parameter->path, GetRootPath()));
}

// --- the text field ---

MParameterEdit::MParameterEdit(MControl* parent, const MString& id, MFilePathParameter& parameter)
    : MEdit(parent, id, parameter.path, false), m_parameter(&parameter)
{}

void MParameterEdit::UpdatePosition()
{
    SetText(m_parameter->path);
    MEdit::UpdatePosition();
}

void MParameterEdit::OnChange(MEventPayload*)
{
    m_parameter->path = GetText();
    // Announced without the change notification, which would come back to OnParameterChanged and
    // set the text of the very field being edited.
    Announce(*m_parameter, false);
}

void MParameterEdit::OnParameterChanged(MEventPayload*)
{
    SetText(m_parameter->path);
}

// --- building ---

MControl* MCreateFilePathEditor(MFilePathParameter& parameter, MControl* parent, MControl** editor,
                                int32_t* placement)
{
    const MString id(parameter.shortId);
    MControl* built = nullptr;
    MControl* returned = nullptr;
    int32_t place = parameter.editorBeside ? 2 : 0;
    // The kinds are tested in this order, so the list kind wins when several bits are set; the
    // multi-line bit counts only for the text field.
    if (parameter.pathOptions & MFilePathParameter::PathKindList)
    {
        auto* selector = new MParameterFileSelector(parent, id, parameter);
        selector->changeEvent.Connect(selector, &MParameterFileSelector::OnChange);
        parameter.hostNotifyEvent().Connect(selector, &MParameterFileSelector::OnParameterChanged);
        built = returned = selector;
        place = 3;
    }
    else if (parameter.pathOptions & MFilePathParameter::PathKind1)
    {
        auto* selector = new MParameterPathSelector(parent, id, parameter);
        selector->changeEvent.Connect(selector, &MParameterPathSelector::OnChange);
        parameter.hostNotifyEvent().Connect(selector, &MParameterPathSelector::OnParameterChanged);
        built = returned = selector;
    }
    else
    {
        auto* edit = new MParameterEdit(parent, id, parameter);
        edit->changeEvent.Connect(edit, &MParameterEdit::OnChange);
        parameter.hostNotifyEvent().Connect(edit, &MParameterEdit::OnParameterChanged);
        built = returned = edit;
        if (parameter.pathOptions & MFilePathParameter::PathKindMultiLine)
        {
            edit->SetMultiLine(true);
            edit->wantedLines = 5;
            edit->layoutRatioY = 100;
            edit->SetCaption(parameter.captionText.IsEmpty() ? parameter.GetName(false) : parameter.captionText, 1);
            // The field is now placed as the parent's client control. Returning null keeps the
            // caller from placing it a second time, and place goes back to 0 even if the parameter
            // asked for an editor beside its label.
            parent->SetClientControl(edit);
            returned = nullptr;
            place = 0;
        }
    }
    // Applied to built, since returned is null for the multi-line field. A positive width replaces
    // the 400 of the file selector; zero keeps it.
    if (parameter.minEditorWidth > 0)
        built->minimalClientSize.width = parameter.minEditorWidth;
    built->SetHelp(MString(parameter.helpText()));
    if (editor)
        *editor = built;
    if (placement)
        *placement = place;
    return returned;
}
