/*
 * Lets the user pick a folder, either in a window with a directory tree or through a one-line
 * field whose button opens that window. The button handler builds the dialog, moves its tree to
 * the field's folder, shows it and, on result 1, writes the chosen folder back and posts the
 * change event. The tree's EnableSaveState flag decides where the starting folder comes from:
 * while it is on, the stored state sets it, and once it is off the folder already selected stays.
 */
#include "gui/browsers/dialogs/MDirectoryDialog.h"

#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

MString WindowId(const MString& name)
{
    MString id("Directory_");
    id.Append(name);
    return id;
}
} // namespace

// --- the dialog ---

MDirectoryDialog::MDirectoryDialog(MControl* parent, const MString& name, const MString& title,
                                   const MString& rootPath, bool withButtons)
    : MControl(MGuiRoot(parent->guiModule), WindowId(name))
{
    Set(DesktopCaption, true);
    CreateWindow(parent->GetWindowControl(), title, 1, MPoint{}, MSize{1, 1}, false);
    SetFlag(CloseOnEscape, true);
    SetFlag(SaveWindowSize, true);
    SetFlag(SaveChildStates, false); // the dialog keeps the tree's root and folder itself

    m_tree = new MDirectoryTree(this, MString("tree"), rootPath, false, true);
    m_tree->minimalClientSize = MSize{300, 300};
    m_tree->AddCommandButtons(nullptr, false);
    SetClientControl(m_tree);
    m_custom = new MPanel(this, MString("custom"), false);
    if (withButtons)
        AddOkCancelButtons(0, nullptr, MString(), MString());
    MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_custom);
}

MString MDirectoryDialog::GetChosenPath() const
{
    return m_tree->GetCurrentFolder();
}

bool MDirectoryDialog::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    // A null node stands for the tree's root, so this stores the root itself and not the selected
    // folder.
    node.SetAttributeText(Key("Root"), m_tree->GetNodePath(nullptr));
    node.SetAttributeText(Key("Path"), m_tree->GetCurrentFolder());
    return true;
}

void MDirectoryDialog::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    if (!m_tree->Is(EnableSaveState))
        return;
    // The root goes first, because the stored path is then looked up in the tree that this root
    // defines.
    if (const MVariant* root = node.FindValue(Key("Root")))
        m_tree->SetRoot(root->ToString());
    if (const MVariant* path = node.FindValue(Key("Path")))
    {
        m_tree->SelectPath(path->ToString(), true);
        // A second LoadState now stops after the base part and leaves the user's current folder
        // alone.
        m_tree->SetFlag(EnableSaveState, false);
    }
}

// --- the path selector ---

MPathSelector::MPathSelector(MControl* parent, const MString& id, const MString& rootPath)
    : MPanel(parent, id, false), m_rootPath(rootPath)
{
    m_path = new MEdit(this, MString("path"), MString(), true);
    m_path->SetFlag(UseParentHelp, true);
    SetClientControl(m_path);
    m_path->changeEvent.Connect(this, &MPathSelector::OnFieldChanged);

    m_select = new MButton(this, MString("select"), MCaptionRef::FromIcon(MKeywords::IconIndex("search"), 0));
    m_select->SetFlag(UseParentHelp, true);
    m_select->layoutRatioX = 0;
    m_select->minimalClientSize.width = 50;
    m_select->onClick.Connect(this, &MPathSelector::OnSelect);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_select);
}

void MPathSelector::OnFieldChanged(MEventPayload*)
{
    // Listeners get the selector as the sender, not the edit field inside it.
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MPathSelector::OnSelect(MPointEventPayload*)
{
    auto* dialog = new MDirectoryDialog(this, GetId(), MString("Select path"), m_rootPath, true);
    // The dialog opens at the field's folder, whatever it showed last; only its size is kept.
    MDirectoryTree* tree = dialog->GetTree();
    // LoadState tests this flag before it reads "Root" and "Path", so a stored folder can't
    // replace the one selected below.
    tree->SetFlag(EnableSaveState, false);
    const MString text = m_path->GetText();
    // With the root "/data" the text "loops/a" selects "/data/loops/a"; without a root the text is
    // already the full path.
    tree->SelectPath(m_rootPath.IsEmpty() ? text : MFile::CombinePath(m_rootPath, text), false);
    // The selector can be destroyed while the dialog is open, so the callback tests the watch
    // before it touches any member.
    const MControlWatch watch = Watch();
    dialog->ShowAsync(
        [this, watch, dialog](int32_t result) {
            if (result != 1 || !watch)
                return;
            const MString folder = dialog->GetChosenPath();
            // The reverse of the step before opening: "/data/loops/a" goes back into the field as
            // "loops/a".
            m_path->SetText(m_rootPath.IsEmpty() ? folder : MFile::GetRelativePath(folder, m_rootPath));
            changeEvent.Post(nullptr, MEventPayload{nullptr, this});
        },
        true);
}

void MPathSelector::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    MEventPayload payload{nullptr, this};
    // The handlers run inside this call, so a payload on the stack lives long enough.
    immediateChangeEvent.ExecuteImmediately(&payload);
}
