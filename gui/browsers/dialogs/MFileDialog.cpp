/*
 * Builds and runs the window that picks a file to load or a name to save under. List clicks fill
 * the name field in save mode, while a double choice, Enter in the name field or OK lead to
 * EndModal, which may first ask about overwriting. The path shown, the chosen path and the saved
 * state are all derived from the selector's tree and list, the name field and a private copy of
 * the current file type. Loading state follows a fixed order of filter, root, folder and file
 * name, since later steps depend on earlier ones.
 */
#include "gui/browsers/dialogs/MFileDialog.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MLeadingInteger.h"
#include "core/text/MStringArray.h"
#include "graphics/richtext/MRichText.h"
#include "gui/browsers/dialogs/MNativeFileDialog.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MBrowserHelpers.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

namespace
{
// The largest int32_t, used as a selection end that no name can exceed, so the whole name is
// marked and typing replaces it.
constexpr int32_t kWholeText = 2147483647;

const char* const kWindowHelp = "<name>File selection window</name> serves to select a file to save or load "
                                "data. You can see a file selector "
                                "in the middle of the window. The file selector contains a directory tree "
                                "that you use to move across the file "
                                "system. In many cases the range is limited to a sub-tree to maintain better "
                                "organisation. Next to the tree "
                                "you can see the list of files present in the selected directory. There is a "
                                "splitter between both of them "
                                "that you can use to change the width of both of the lists.";

MString Text(const char* text)
{
    return MString::FromCString(text);
}

MString WithPrefix(const char* prefix, const MString& name)
{
    MString id(Text(prefix));
    id.Append(MTextRef(name));
    return id;
}
} // namespace

MFileDialog::MFileDialog(MControl* parent, const MString& name, bool saveMode, const MString& title,
                         MFileTypeList* filters, const MString& rootPath, uint16_t selectorOptions)
    : MControl(MGuiRoot(parent->guiModule), WithPrefix("File_", name)), m_filters(filters),
      m_noRoot(rootPath.IsEmpty())
{
    Set(DesktopCaption, true);
    CreateWindow(parent->GetWindowControl(), title, 1, MPoint{}, MSize{1, 1}, false);
    // ConfirmOverwrite is already set by default, so the flags become 0x03 here and stay 0x02 for
    // loading. This has to come before BuildContent, which reads the mode from them.
    if (saveMode)
        m_modeFlags |= SaveMode;
    BuildContent(name, rootPath, selectorOptions);
}

MFileDialog::~MFileDialog()
{
    // The menu has this dialog as its parent, so it is destroyed here, while the other members and
    // the base are still alive.
    m_filterMenu.reset();
}

void MFileDialog::BuildContent(const MString&, const MString& rootPath, uint16_t selectorOptions)
{
    const bool saveMode = (m_modeFlags & SaveMode) != 0;
    minimalClientSize.width = 600;
    SetHelp(Text(kWindowHelp));
    SetFlag(SaveChildStates, false); // the dialog writes its children's states itself
    SetFlag(AutoSaveState, true);
    SetFlag(SaveOnlyWhenAccepted, true);
    SetFlag(SaveWindowPosition, true);
    SetFlag(SaveWindowSize, true);
    SetFlag(CloseOnEscape, true);

    // The path field and the Locate button.
    MSideLayout* top = MSideLayout::AddTo(this, MSideLayout::Top);
    m_pathField = new MEdit(this, MString("path"), MString(), true);
    m_pathField->layoutBorderY = 4;
    m_pathField->SetHelp(
        Text("<name>Path</name> contains the current path. Write a different one and press Enter "
             "to jump into it."));
    m_pathField->onEnter.Connect(this, &MFileDialog::OnPathEnter);
    // The label goes with the field, also when the field is hidden.
    AddLabeledControl(this, Text("Path"), m_pathField);
    // The field is hidden rather than left out, because UpdatePathField, GoToFolder and LoadState
    // use m_pathField without a null test.
    if (selectorOptions & MFileSelector::NoTree)
        m_pathField->SetVisible(false);
    else
    {
        auto* locate = new MButton(this, MString(), MCaptionRef::FromIcon(MKeywords::IconIndex("search"), 0));
        locate->layoutRatioX = 0;
        locate->minimalClientSize.width = 50;
        locate->SetHelp(
            Text("<name><img icon=search> Locate</name> button shows the selected folder in system "
                 "explorer/finder."));
        locate->onClick.Connect(this, &MFileDialog::OnLocate);
        top->Add(locate);
    }

    m_selector = new MFileSelector(this, MString("fileselector"), rootPath, m_filters, selectorOptions);
    m_selector->SetMinVisibleRows(16);
    SetClientControl(m_selector);
    m_selector->folderChanged.Connect(this, &MFileDialog::OnFolderChanged);
    m_selector->fileClicked.Connect(this, &MFileDialog::OnFileSelected);
    m_selector->fileChosen.Connect(this, &MFileDialog::OnFileActivated);

    MLabel* nameLabel = nullptr;
    // The name field exists in save mode only. Elsewhere a null m_nameField means that the name
    // comes from the selected row.
    if (saveMode)
    {
        nameLabel = new MLabel(this, MString("filenamelabel"), MCaptionRef(Text("Filename"), 24));
        nameLabel->layoutRatioX = 0;
        m_nameField = new MEdit(this, MString("filename"), MString(), true);
        m_nameField->layoutBorderX = 4;
        m_nameField->layoutBorderY = 4;
        m_nameField->SetHelp(
            Text("<name>Filename</name> contains the current filename into which to save data. It is "
                 "modified automatically when you select an existing file or you can modify it "
                 "manually."));
        // Enter in the name field takes the same route as the OK button, with the same checks.
        m_nameField->onEnter.Connect(this, &MFileDialog::OnOk);
    }

    // With fewer than two types there is nothing to switch, so m_filterButton stays null and
    // ApplyFilter has to allow for that.
    if (m_filters && m_filters->GetCount() >= 2)
    {
        m_filterButton = new MButton(this, MString("filter"), MCaptionRef(Text("Filter"), 24));
        m_filterButton->onClick.Connect(this, &MFileDialog::OnFilter);
        m_filterButton->SetHelp(
            Text("<name>Filter</name> button changes the current filter, which modifies the set "
                 "of files shown in the file list based on their extension."));
        m_filterIndex = 0;
        // Needs both the selector and the button: it hands the type to the first and writes the
        // caption of the second.
        ApplyFilter();
    }
    else
        ApplyFilter();

    m_custom = new MPanel(this, MString("custom"), false);

    m_ok = new MButton(this, MString("ok"), MCaptionRef(Text("Ok"), 24));
    m_ok->SetDefault();
    m_ok->minimalClientSize.height = 24;
    m_ok->onClick.Connect(this, &MFileDialog::OnOk);
    m_cancel = new MButton(this, MString("cancel"), MCaptionRef(Text("Cancel"), 24));
    m_cancel->minimalClientSize.height = 24;
    // Cancel has no click handler, only this result. OK has a handler and no result of its own, so
    // that OnOk can refuse the path and keep the window open.
    m_cancel->modalValue = 2;

    MSideLayout* buttons = MSideLayout::AddTo(this, MSideLayout::Bottom);
    buttons->Add(m_ok);
    buttons->Add(m_cancel);
    MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_custom);
    if (m_filterButton)
        MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_filterButton);
    if (saveMode)
    {
        MSideLayout* name = MSideLayout::AddTo(this, MSideLayout::Bottom);
        name->Add(nameLabel);
        name->Add(m_nameField);
        m_nameField->SetFocus();
    }
    else
        m_selector->GetList()->SetFocus();
}

MString MFileDialog::GetCurrentFolder() const
{
    return m_selector->GetCurrentFolder();
}

MString MFileDialog::GetChosenPath() const
{
    return MFile::CombinePath(GetCurrentFolder(), GetFileName());
}

// Reads the copy made by ApplyFilter, which holds just the current type at index 0. A type with
// "wav" alone gives "wav"; one with "aif" and "aiff" gives an empty string, as neither could be
// chosen for the user.
MString MFileDialog::CurrentSingleExtension() const
{
    if (!m_filters || m_filters->GetCount() == 0 || m_currentFilter.GetCount() == 0)
        return MString();
    const MStringArray& extensions = m_currentFilter.GetType(0).GetExtensions();
    return extensions.GetCount() == 1 ? extensions[0] : MString();
}

MString MFileDialog::GetFileName() const
{
    if (!(m_modeFlags & SaveMode))
        return m_selector->GetList()->GetSelectedFileName();
    // The field holds the name without the type's extension, so "take" with the single extension
    // "wav" becomes "take.wav". For a type with several extensions the text is returned as typed.
    MString name = m_nameField->GetText();
    const MString extension = CurrentSingleExtension();
    if (!extension.IsEmpty())
    {
        name.Append(MTextRef("."));
        name.Append(MTextRef(extension));
    }
    return name;
}

// The counterpart of GetFileName, which appends the extension again. With "wav" as the single
// extension "Take.WAV" becomes "Take", since case is ignored, while "take.mp3" stays whole.
MString MFileDialog::WithoutFilterExtension(const MString& name) const
{
    const MString extension = CurrentSingleExtension();
    if (extension.IsEmpty() || CompareNoCase(MTextRef(MFile::GetExtension(name)), MTextRef(extension)) != 0)
        return name;
    // The search runs back from the last character, so "a.b.wav" is cut to "a.b".
    const int32_t dot = name.ReverseFind(MTextRef("."), name.Length() - 1);
    return dot < 0 ? name : name.Mid(0, dot);
}

void MFileDialog::TakeFileNameFromList()
{
    if (!m_nameField)
        return;
    m_nameField->SetText(WithoutFilterExtension(m_selector->GetList()->GetSelectedFileName()));
    m_nameField->SetSelection(0, kWholeText);
}

void MFileDialog::SetFileName(const MString& name, bool keep)
{
    m_selector->GetList()->SelectName(name);
    // With keep true the selector's switch goes off, and a later LoadState then skips both the
    // selector's stored state and the stored file name. With keep false it goes on again.
    m_selector->SetFlag(EnableSaveState, !keep);
    if (!m_nameField)
        return;
    m_nameField->SetText(WithoutFilterExtension(name));
    m_nameField->SetSelection(0, kWholeText);
}

void MFileDialog::UpdatePathField()
{
    MDirectoryTree* tree = m_selector->GetTree();
    m_pathField->SetText(tree->GetPathInTree(tree->GetSelectedNode()));
}

void MFileDialog::GoToFolder(const MString& path, bool keep)
{
    const MString root = m_selector->GetTree()->GetNodePath(nullptr);
    // The joined path serves the existence test only. The selector gets the path as it was passed
    // in, relative to the root.
    const MString full = root.IsEmpty() ? path : MFile::CombinePath(root, path);
    // Returning here leaves the selection, the field's text and its save-state switch as they
    // were.
    if (!MFile::IsDirectoryOnVolume(full))
        return;
    m_selector->SelectFolder(path, MString());
    UpdatePathField();
    // As in SetFileName, keep true turns the switch off: LoadState then leaves this folder in
    // place instead of going to the stored one.
    m_pathField->SetFlag(EnableSaveState, !keep);
}

// A type named "Wave" with "wav" and "wave" reads "Wave (wav;wave)", and one without extensions
// shows its name alone. An index outside the list gives an empty text.
MString MFileDialog::GetFilterText(int32_t index) const
{
    if (!m_filters || index < 0 || index >= m_filters->GetCount())
        return MString();
    const MFileType& type = m_filters->GetType(index);
    if (type.GetExtensions().IsEmpty())
        return type.GetName();
    MFormatter text(MTextRef("{0} ({1})"));
    text.Arg(MTextRef(type.GetName()));
    text.Arg(MTextRef(MStringArray::Join(type.GetExtensions(), MTextRef(";"))));
    return text.result;
}

void MFileDialog::SetFilterIndex(int32_t index)
{
    // Any value may be stored here, because ApplyFilter brings it into range before using it.
    m_filterIndex = index;
    ApplyFilter();
}

void MFileDialog::ApplyFilter()
{
    if (!m_filters || m_filters->GetCount() == 0)
    {
        // With no types the list is shown unfiltered and the button has nothing to offer.
        m_selector->SetFilter(nullptr);
        if (m_filterButton)
            m_filterButton->SetVisible(false);
        return;
    }
    // A saved index from a longer list than the caller's now: the first type.
    if (m_filterIndex < 0 || m_filterIndex >= m_filters->GetCount())
        m_filterIndex = 0;
    // Only the current type is copied, so the file list shows that type alone and
    // CurrentSingleExtension can rely on index 0. The copy is a member because the selector is
    // given its address. Clearing first keeps the previous type from staying at index 0.
    m_currentFilter.Clear(false, false);
    MCopyFileType(m_filters->GetType(m_filterIndex), m_currentFilter);
    m_selector->SetFilter(&m_currentFilter);
    if (m_filterButton)
    {
        m_filterButton->SetVisible(true);
        m_filterButton->SetCaption(MCaptionRef(GetFilterText(m_filterIndex), 24));
    }
}

void MFileDialog::OnFilter(MEventPayload*)
{
    if (!m_filters || m_filters->GetCount() < 2)
        return;
    m_filterMenu.reset();
    m_filterMenu = std::make_unique<MPopupMenuList>(this, MString("FilterMenu"));
    // Each item carries its filter index as its value, which comes back through GetChosenValue.
    for (int32_t i = 0; i < m_filters->GetCount(); ++i)
        m_filterMenu->AddItem(new MListItem(GetFilterText(i), -1, i));
    // The menu is the dialog's: it goes with the dialog, and its answer with it.
    MPopupMenuList* menu = m_filterMenu.get();
    // The raw pointer stays good because m_filterMenu owns the menu until the next click on the
    // button or the end of the dialog.
    menu->ShowAsync([this, menu](int32_t result) {
        if (result == 1)
            OnFilterChosen(menu->GetChosenValue());
    });
}

void MFileDialog::OnFilterChosen(int64_t value)
{
    if (value < 0)
        return;
    SetFilterIndex(int32_t(value));
}

// Brings the typed text into the form GoToFolder expects. Without a root it is made absolute. With
// the root "/data", "/data/loops" becomes "loops", a full path outside the root is ignored with
// the text left in the field, and "loops" passes through unchanged.
void MFileDialog::OnPathEnter(MEventPayload*)
{
    MString text = m_pathField->GetText();
    const MString root = m_selector->GetTree()->GetNodePath(nullptr);
    if (root.IsEmpty())
        text = MFile::GetAbsolutePath(text);
    else if (!text.IsEmpty() && text[0] == u'/')
    {
        // The field shows paths below the root: a full path is taken when it lies inside.
        if (!MFile::IsPathInside(text, root))
            return;
        text = MFile::GetRelativePath(text, root);
    }
    GoToFolder(text, false);
}

void MFileDialog::OnLocate(MEventPayload*)
{
    MFile::ExecuteWWW(GetCurrentFolder());
}

void MFileDialog::OnFolderChanged(MEventPayload*)
{
    UpdatePathField();
}

void MFileDialog::OnFileSelected(MEventPayload*)
{
    // When no row is selected the name field keeps its text, so a name typed by the user isn't
    // wiped by an empty selection.
    if (m_selector->GetList()->GetRow(m_selector->GetList()->GetSelectedIndex()))
        TakeFileNameFromList();
}

void MFileDialog::OnFileActivated(MEventPayload*)
{
    if (!m_selector->GetList()->GetRow(m_selector->GetList()->GetSelectedIndex()))
        return;
    // The name has to be taken over before EndModal, which in save mode builds the path for its
    // overwrite test from the name field.
    TakeFileNameFromList();
    MEventPayload payload;
    payload.sender = this;
    changeEvent.Post(nullptr, payload);
    EndModal(1);
}

void MFileDialog::OnOk(MEventPayload*)
{
    const MString path = GetChosenPath();
    // Saving accepts a name that doesn't exist yet, loading needs an existing file, and a
    // directory is refused in both modes. A refusal leaves the dialog open after the message.
    if (((m_modeFlags & SaveMode) || MFile::Exists(path)) && !MFile::IsDirectory(path))
    {
        MEventPayload payload;
        payload.sender = this;
        // The listeners finish before EndModal is called, while the dialog still holds its
        // content.
        changeEvent.ExecuteImmediately(&payload);
        EndModal(1);
        return;
    }
    GetServices().ShowInformation(this, Text("You have to select a file."));
}

// OnOk and OnFileActivated both end here, so the overwrite question covers either way of accepting
// a file. Other results, and result 1 when loading, go straight to the base class.
void MFileDialog::EndModal(int32_t result)
{
    if (result == 1 && (m_modeFlags & SaveMode) && (m_modeFlags & ConfirmOverwrite))
    {
        const MString path = GetChosenPath();
        if (MFile::Exists(path))
        {
            MFormatter question(
                MTextRef("Are you sure you want to rewrite the file?<p><p singleline=1><cred>{0}</cred>"));
            // The question is markup, so the path is escaped; otherwise a "<" or "&" in a file
            // name could be read as part of the markup.
            question.Arg(MTextRef(MRichText::Escape(path)));
            // The dialog stays open until the answer; a no keeps it open with its content.
            const MControlWatch watch = Watch();
            GetServices().AskQuestion(this, MMessageText::Markup(question.result), false, [watch](bool yes) {
                // Calls the base method directly. This class's own EndModal would find the same
                // existing file and ask again.
                if (yes && watch)
                    static_cast<MFileDialog*>(watch.Get())->MControl::EndModal(1);
            });
            // The run isn't over yet: only a Yes ends it, from the callback.
            return;
        }
    }
    MControl::EndModal(result);
}

bool MFileDialog::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    m_selector->SaveState(*node.GetOrAddSubItem(MString("Selector")));
    m_custom->SaveState(*node.GetOrAddSubItem(MString("Custom")));
    if (m_filters && m_filters->GetCount() >= 2)
        node.SetAttributeInt(MXMLKey(MString("filterindex")), m_filterIndex);
    // The root is stored only when the caller gave none. A root from the caller holds for each use
    // and must not be replaced by an old one.
    if (m_noRoot)
        node.SetAttributeText(MXMLKey(MString("RootPath")), m_selector->GetTree()->GetNodePath(nullptr));
    MDirectoryTree* tree = m_selector->GetTree();
    node.SetAttributeText(MXMLKey(MString("Path")), tree->GetPathInTree(tree->GetSelectedNode()));
    // In save mode this is the name with its extension; SetFileName takes the extension off again
    // on loading.
    node.SetAttributeText(MXMLKey(MString("FileName")), GetFileName());
    return true;
}

// The order matters. The filter precedes the file name, because "take.wav" is shortened to "take"
// only while the type with "wav" is current. The root precedes the path, because GoToFolder joins
// the two.
void MFileDialog::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    if (m_selector->Is(EnableSaveState))
        if (MXMLItem* selector = node.FindSubItem(MString("Selector")))
            m_selector->LoadState(*selector);
    if (MXMLItem* custom = node.FindSubItem(MString("Custom")))
        m_custom->LoadState(*custom);
    // A stored 5 in a list that now has 3 types ends up as index 0 through ApplyFilter.
    if (m_filters && m_filters->GetCount() >= 2)
        if (const MVariant* index = node.FindValue(MXMLKey(MString("filterindex"))))
            SetFilterIndex(int32_t(MLeadingInteger(index->ToString(), INT32_MAX)));
    // After GoToFolder with keep true this switch is off, so the caller's folder wins over the
    // stored root and path.
    if (m_pathField->Is(EnableSaveState))
    {
        if (m_noRoot)
            if (const MVariant* root = node.FindValue(MXMLKey(MString("RootPath"))))
                m_selector->SetRootPath(root->ToString());
        if (const MVariant* path = node.FindValue(MXMLKey(MString("Path"))))
            GoToFolder(path->ToString(), false);
    }
    // Comes last because SetFileName with keep true turns off the very flag tested here and above
    // for the selector. A second load therefore leaves the selector and the name alone.
    if (m_selector->Is(EnableSaveState))
        if (const MVariant* name = node.FindValue(MXMLKey(MString("FileName"))))
            SetFileName(name->ToString(), true);
}

void MNativeFileDialog::RunOwnFileDialog(MControl* control, bool saveMode, const MString& title,
                                         MFileTypeList* filters,
                                         std::function<void(const MString& path)> answer)
{
    // The name is the same for each call, so load and save runs share one stored state, under the
    // id "File_SystemFileDialog".
    auto* dialog = new MFileDialog(control, MString("SystemFileDialog"), saveMode, title, filters, MString(),
                                   MFileSelector::kDefaultOptions);
    // The callback is called for result 1 only; on Cancel the caller hears nothing. The path is
    // read here, while the dialog still exists.
    dialog->ShowAsync(
        [dialog, answer = std::move(answer)](int32_t result) {
            if (result == 1 && answer)
                answer(dialog->GetChosenPath());
        },
        true);
}
