/*
 * Lists the preset files below an owner's preset folder and loads, saves, replaces and deletes
 * them through the plugin. The folder list narrows the preset list, and both are rebuilt from the
 * disk after an edit, so the rows follow the files. Handlers first copy the lists' selection into
 * selectedFolder and selectedPreset, which the actions then work from. Questions are answered
 * through callbacks that check that the panel still exists, and errors thrown by an action end in
 * the error box. The plugin's preset list, by bank and owner, says which preset is current and so
 * which row is selected.
 */
#include "gui/editor/dialogs/MPresetPanel.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/services/MGUIServices.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginDefinition.h"
#include "storage/files/MFile.h"

#include <algorithm>

namespace
{
// ComparePresetPaths needs only zero or not zero: whether the preset lies in a subfolder.
int32_t Slashes(const MString& text)
{
    int32_t n = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
        n += text[i] == '/';
    return n;
}

// The length test comes first so that a name does not match a longer one it begins: "Bass" is not
// "Bass 2".
bool SameNoCase(const MString& a, const MString& b)
{
    return a.Length() == b.Length() && a.CompareNoCase(0, b, 0, a.Length()) == 0;
}

// An empty side adds no slash: "Bass" and "Deep" give "Bass/Deep", while an empty first part and
// "Deep" give "Deep". The result therefore compares directly with the folder kept in the plugin's
// preset list.
MString Joined(const MString& a, const MString& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    MString out = a;
    out.Append("/");
    out.Append(b);
    return out;
}

[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}

// The preset list: a double click on a row loads it.
class PresetListBox : public MListBox
{
public:
    PresetListBox(MControl* parent, MPresetPanel& panel) : MListBox(parent, MString("Presets")), m_panel(panel) {}
    bool OnItemDoubleClick(int32_t index) override
    {
        // OnLoad reads selectedPreset, so the clicked row has to be stored before the call.
        m_panel.selectedPreset = index;
        m_panel.OnLoad();
        return true;
    }

private:
    MPresetPanel& m_panel;
};

// The position is the meaning: m_buttons runs parallel to this table and OnButton switches on the
// index. "New" stands here twice, at 0 for folders and at 2 for presets, so a caption alone does
// not identify a button.
const char* const kButtons[] = {"New", "Load", "New", "Replace", "Delete"};

// A column of the panel: its list above a row of buttons.
struct Column
{
    Column(MControl* parent, const char* id) : panel(new MPanel(parent, MString::FromCString(id), false))
    {
        auto bottom = std::make_unique<MSideLayout>(panel, MSideLayout::Bottom);
        // Taken before the move below empties the pointer; the layout itself belongs to the panel
        // from then on.
        buttons = bottom.get();
        panel->AddLayout(std::move(bottom));
    }
    void Finish(MListBox* list)
    {
        list->layoutBorderX = list->layoutBorderY = 4;
        panel->SetClientControl(list);
    }
    MPanel* panel;
    MSideLayout* buttons;
};

void FillList(MListBox* list, const std::vector<MString>& texts, int32_t selected)
{
    // Replaces all rows at once, so the selection is set after the new source is in place.
    auto* store = new MListItemStore(true);
    for (size_t i = 0; i < texts.size(); ++i)
        store->Add(new MListTextItem(texts[i]));
    list->SetItemSource(store, true);
    list->SelectItem(selected, false);
    list->Invalidate();
}
} // namespace

// Presets directly in the listed folder come before those in subfolders, whatever their names:
// "Zoo.preset" sorts before "Bass/A.preset". Within each group the whole relative path is compared
// without regard to accents or case, which keeps the presets of one subfolder together.
int32_t ComparePresetPaths(const MString& a, const MString& b)
{
    const int32_t sa = Slashes(a), sb = Slashes(b);
    if (sa == 0 && sb > 0)
        return -1;
    if (sa > 0 && sb == 0)
        return 1;
    MString la = a, lb = b;
    la.RemoveAccents();
    lb.RemoveAccents();
    la.MakeLower();
    lb.MakeLower();
    return NaturalCompareShown(la, lb);
}

int32_t SortPresetPathsCallback(const MString& a, const MString& b)
{
    return ComparePresetPaths(a, b);
}

MPresetPanel::MPresetPanel(MControl* ownerWindow, MAudioPlugin& plugin, const MString& owner)
    : MControl(MGuiRoot(ownerWindow->guiModule), MString("Presets")), m_plugin(plugin), m_owner(owner)
{
    const MXMLAttribute* folders = plugin.GetDefinition().root.FindAttribute(MXMLKey(MString("presetfolders")));
    // A definition without the attribute counts as folders off.
    foldersOn = folders && folders->value.ToInt() != 0;
    // Only looked up: the folder comes when a preset or a folder is saved into it.
    presetRoot = plugin.GetPresetRoot(owner, false);

    MString caption("Presets");
    if (!owner.IsEmpty())
    {
        caption.Append(" for ");
        MString upper = owner;
        // Only the letters a to z change; other characters of the owner stay as they are.
        for (int32_t i = 0; i < upper.Length(); ++i)
            if (upper[i] >= 'a' && upper[i] <= 'z')
                upper.ReplaceChar(upper[i], char16_t(upper[i] - 'a' + 'A'));
        caption.Append(upper);
    }
    SetFlag(AutoSaveState, false);
    CreateWindow(ownerWindow->GetWindowControl(), caption, 0, MPoint{120, 120}, MSize{300, 300}, false);
    SetFlag(CloseOnEscape, true);
    AddCloseButton(MString("Close"));
    // Each call appends to m_buttons, so the buttons must be made in the order of kButtons.
    auto addButton = [&](Column& column, const char* text) {
        const MString name = MString::FromCString(text);
        auto* button = new MButton(column.panel, name, MCaptionRef(name, 24));
        button->minimalClientSize = MSize{56, 24};
        button->onClick.Connect(this, &MPresetPanel::OnButton);
        column.buttons->Add(button);
        m_buttons.push_back(button);
    };
    Column presets(this, "PresetColumn");
    m_presetList = new PresetListBox(presets.panel, *this);
    m_presetList->onActivate.Connect(this, &MPresetPanel::OnPresetActivated);
    presets.Finish(m_presetList);
    if (foldersOn)
    {
        Column folders(this, "FolderColumn");
        m_folderList = new MListBox(folders.panel, MString("Folders"));
        m_folderList->SetCaption(MString("Folders"), 2);
        m_folderList->onSelectionChanged.Connect(this, &MPresetPanel::OnFolderSelected);
        folders.Finish(m_folderList);
        addButton(folders, kButtons[0]); // button 0: the folder column's "New"
        m_presetList->SetCaption(MString("Presets"), 2);
        auto layout = std::make_unique<MObjectLayout>(this, MObjectLayout::Horizontal);
        layout->Add(folders.panel);
        layout->Add(presets.panel);
        AddLayout(std::move(layout));
    }
    else
    {
        // Holds place 0, so that "Load" to "Delete" keep the indices 1 to 4 with or without the
        // folder column.
        m_buttons.push_back(nullptr); // no folder column
        SetClientControl(presets.panel);
    }
    for (size_t i = 1; i < std::size(kButtons); ++i)
        addButton(presets, kButtons[i]);

    // Folders first: FillPresetList reads the directory of the folder that FillFolderList selects.
    FillFolderList();
    FillPresetList();
    dialogOwner = this;
}

MPresetPanel::~MPresetPanel() = default;

// The column decides which slots are searched, 0 alone or 1 onwards, which is how the two "New"
// buttons are told apart. Null for an unknown caption, and for the folder column when folders are
// off.
MButton* MPresetPanel::GetButton(const char* caption, bool folderColumn) const
{
    for (size_t i = folderColumn ? 0 : 1; i < (folderColumn ? 1 : m_buttons.size()); ++i)
        if (m_buttons[i] && std::string(kButtons[i]) == caption)
            return m_buttons[i];
    return nullptr;
}

MControl* MPresetPanel::DialogOwner() const
{
    return dialogOwner;
}

// m_shownFolder and m_shownPreset hold the list index last taken over or filled in. A selection is
// copied only when its list has moved away from that index, so a selectedFolder or selectedPreset
// set directly is not overwritten by a list nobody touched.
void MPresetPanel::TakeListSelection()
{
    if (m_folderList && m_folderList->GetSelectedIndex() != m_shownFolder)
        selectedFolder = m_shownFolder = m_folderList->GetSelectedIndex();
    if (m_presetList && m_presetList->GetSelectedIndex() != m_shownPreset)
        selectedPreset = m_shownPreset = m_presetList->GetSelectedIndex();
}

void MPresetPanel::OnPresetActivated(MEventPayload*)
{
    TakeListSelection();
    OnLoad();
}

void MPresetPanel::OnFolderSelected(MEventPayload*)
{
    TakeListSelection();
    FillPresetList();
}

void MPresetPanel::OnButton(MPointEventPayload* payload)
{
    // The place found here is the index in kButtons. The null placeholder cannot match, as a click
    // comes from an existing button.
    const auto found = std::find(m_buttons.begin(), m_buttons.end(), payload->sender);
    if (found == m_buttons.end())
        return;
    TakeListSelection();
    switch (found - m_buttons.begin())
    {
    case 0:
        OnCreateFolder();
        break;
    case 1:
        OnLoad();
        break;
    case 2:
        OnCreatePreset();
        break;
    case 3:
        OnReplace();
        break;
    default:
        OnDelete();
        break;
    }
}

void MPresetPanel::AskName(const char* title, std::function<void(const MString&)> then)
{
    MControl* owner = DialogOwner();
    if (!owner)
        return;
    // The answer may come after the panel is gone. The callbacks passed as `then` hold a bare
    // `this`, so the watch is tested before they run.
    const MControlWatch self = Watch();
    owner->GetServices().AskText(owner, MString::FromCString(title), MString(), MGUIServices::OneLine,
                                 [self, then = std::move(then)](const MString& name) {
                                     if (self)
                                         then(name);
                                 });
}

void MPresetPanel::ShowError(const MString& message)
{
    if (MControl* owner = DialogOwner())
        owner->GetServices().ShowError(owner, message);
}

// An MException ends the step and is shown; other exceptions pass through. The caller goes on
// after it, so the lists are refilled after a failed step too.
template <class F> void MPresetPanel::Guarded(F&& step)
{
    try
    {
        step();
    }
    catch (const MException& error)
    {
        ShowError(error.GetMessage());
    }
}

// Keeps a typed name to a single path component, so it cannot lead out of the folder it is joined
// to. ".." is refused anywhere in the name, even in "a..b", and so are backslashes and control
// characters (codes below 32). Throws, so it must run inside Guarded and before the path is used.
void MPresetPanel::CheckName(const MString& name)
{
    bool bad = name.IsEmpty() || name.Find("..", 0) >= 0;
    for (int32_t i = 0; i < name.Length() && !bad; ++i)
        bad = name[i] == '/' || name[i] == '\\' || name[i] < 32;
    if (bad)
        Fail(MFormatter("Invalid name '{0}': a name may not be empty and may not hold \"/\" or \"..\".").Arg(name).result);
}

// Row 0 is the label "Root", not a directory, and gives the empty path, as does an index out of
// range.
MString MPresetPanel::GetSelectedFolderText() const
{
    if (!foldersOn || selectedFolder <= 0 || selectedFolder >= int32_t(folderRows.size()))
        return MString();
    return folderRows[size_t(selectedFolder)];
}

// The full folder below presetRoot: with "Bass" selected and a row from its subfolder "Deep" it is
// "Bass/Deep". An index outside the rows gives the selected folder itself.
MString MPresetPanel::GetRowFolder(int32_t index) const
{
    if (index < 0 || index >= int32_t(presetRows.size()))
        return GetSelectedFolderText();
    return Joined(GetSelectedFolderText(), presetRows[size_t(index)].folder);
}

void MPresetPanel::FillFolderList()
{
    if (!foldersOn)
        return;
    MStringArray names;
    if (MFile::IsDirectory(presetRoot))
        MFile::GetFileList(true, false, presetRoot, presetRoot, false, names);
    names.Sort([](const MString& a, const MString& b) { return NaturalCompareShown(a, b); });
    folderRows.assign(1, MString("Root"));
    // Folders starting with "@" get no row.
    for (int32_t i = 0; i < names.GetCount(); ++i)
        if (!names[i].IsEmpty() && names[i][0] != '@')
            folderRows.push_back(names[i]);
    selectedFolder = 0;
    const MPluginPresetList& list = m_plugin.GetDefinition().presetList;
    const int32_t index = list.GetPresetIndex(m_owner);
    // The mask turns currentBank into 0 or 1, the two banks the list is indexed by: 3 gives 1.
    const MString& current = list.folders[m_plugin.GetDefinition().currentBank & 1][size_t(index)];
    if (!current.IsEmpty())
        for (size_t i = 1; i < folderRows.size(); ++i)
            if (SameNoCase(folderRows[i], current))
            {
                selectedFolder = int32_t(i);
                break;
            }
    if (m_folderList)
    {
        FillList(m_folderList, folderRows, selectedFolder);
        // Recorded as shown, so TakeListSelection does not take the refill for a choice of the
        // user.
        m_shownFolder = selectedFolder;
    }
}

void MPresetPanel::FillPresetList()
{
    const MString path = MFile::CombinePath(presetRoot, GetSelectedFolderText());
    MStringArray files;
    if (MFile::IsDirectory(path))
        MFile::GetFileList(false, true, path, path, true, files);
    MStringArray presets;
    for (int32_t i = 0; i < files.GetCount(); ++i)
        if (MFile::GetExtension(files[i]).Equals(MString("preset")) && files[i].Find("@", 0) < 0)
            presets.Add(files[i]);
    presets.Sort(&SortPresetPathsCallback);
    presetRows.clear();
    for (int32_t i = 0; i < presets.GetCount(); ++i)
    {
        const MString& relative = presets[i];
        // "Deep/Sub.preset" becomes the name "Sub" and the folder "Deep"; without a slash the
        // search gives a negative index and the folder stays empty.
        const int32_t slash = relative.ReverseFind("/", relative.Length());
        presetRows.push_back({MFile::GetFileNameWithoutExtension(relative),
                              slash > 0 ? relative.Mid(0, slash) : MString()});
    }
    // The row of the owner's current preset (its folder and name), if shown.
    const MPluginPresetList& list = m_plugin.GetDefinition().presetList;
    const int32_t bank = m_plugin.GetDefinition().currentBank & 1;
    const int32_t index = list.GetPresetIndex(m_owner);
    const MString& folder = list.folders[bank][size_t(index)];
    const MString& name = list.names[bank][size_t(index)];
    for (size_t i = 0; i < presetRows.size(); ++i)
    {
        // Name and full folder must both match, as presets in different subfolders may share a
        // name.
        if (SameNoCase(presetRows[i].name, name) && SameNoCase(GetRowFolder(int32_t(i)), folder))
        {
            selectedPreset = int32_t(i);
            break;
        }
    }
    // Without a match above, the old row number is kept if it still exists. Otherwise the first
    // row is taken: number 5 with three rows left becomes 0, and with no rows -1, which OnLoad and
    // AskAboutSelected treat as nothing selected.
    if (selectedPreset >= int32_t(presetRows.size()))
        selectedPreset = presetRows.empty() ? -1 : 0;
    if (m_presetList)
    {
        std::vector<MString> names;
        for (const PresetRow& row : presetRows)
            names.push_back(row.name);
        FillList(m_presetList, names, selectedPreset);
        m_shownPreset = selectedPreset;
    }
}

void MPresetPanel::OnCreateFolder()
{
    AskName("Create new preset folder", [this](const MString& name) {
        Guarded([&] {
            CheckName(name);
            // Made directly below presetRoot, not in the selected folder.
            MFile::CreatePath(MFile::CombinePath(presetRoot, name));
        });
        // Rebuilding the folders moves the selection back to the current preset's folder, or Root,
        // so the presets have to be refilled after it.
        FillFolderList();
        FillPresetList();
    });
}

void MPresetPanel::OnLoad()
{
    if (presetRows.empty() || selectedPreset < 0)
        return;
    Guarded([&] {
        MPluginPresetList& list = m_plugin.GetDefinition().presetList;
        const int32_t bank = m_plugin.GetDefinition().currentBank & 1;
        const size_t index = size_t(list.GetPresetIndex(m_owner));
        // LoadPresetFile is given only the owner, so the folder and name of the chosen row are
        // entered in the preset list before the call.
        list.folders[bank][index] = GetRowFolder(selectedPreset);
        list.names[bank][index] = presetRows[size_t(selectedPreset)].name;
        m_plugin.LoadPresetFile(m_owner);
    });
    FillPresetList();
}

void MPresetPanel::OnCreatePreset()
{
    AskName("Create new preset", [this](const MString& name) {
        Guarded([&] {
            CheckName(name);
            // The folder is read when the answer arrives, so the preset goes to the one selected
            // at that moment.
            m_plugin.SavePresetFile(GetSelectedFolderText(), name, m_owner);
        });
        FillPresetList();
    });
}

void MPresetPanel::AskAboutSelected(const char* question, std::function<void(const PresetRow&)> then)
{
    MControl* owner = DialogOwner();
    if (!owner || presetRows.empty() || selectedPreset < 0 || selectedPreset >= int32_t(presetRows.size()))
        return;
    // The row as it was asked about: the lists may be refilled before the answer.
    const PresetRow row = presetRows[size_t(selectedPreset)];
    // Resolved now along with the row, because GetRowFolder depends on the selected folder and on
    // presetRows, and both can change before the answer.
    const MString folder = GetRowFolder(selectedPreset);
    const MControlWatch self = Watch();
    // Replacing and deleting: "Yes" is the default button.
    owner->GetServices().AskQuestion(owner, MFormatter(MString::FromCString(question)).Arg(row.name).result, true,
                                     [self, row, folder, then = std::move(then)](bool yes) {
                                         if (!yes || !self)
                                             return;
                                         PresetRow asked = row;
                                         // The row's folder is relative to the selected one; the
                                         // callbacks get the full folder instead, "Bass/Deep"
                                         // rather than "Deep", ready for the plugin's path
                                         // functions.
                                         asked.folder = folder;
                                         then(asked);
                                     });
}

void MPresetPanel::OnReplace()
{
    AskAboutSelected("Are you sure you want to replace preset '{0}'?", [this](const PresetRow& row) {
        // Saves under the folder and name the question was about, not those selected now.
        Guarded([&] { m_plugin.SavePresetFile(row.folder, row.name, m_owner); });
        FillPresetList();
    });
}

void MPresetPanel::OnDelete()
{
    AskAboutSelected("Are you sure you want to delete preset '{0}'?", [this](const PresetRow& row) {
        // The path comes from the plugin for the same folder, name and owner. The refill then
        // drops the row and settles the selection.
        Guarded([&] { MFile::DeleteFile(m_plugin.GetPresetPath(row.folder, row.name, m_owner)); });
        FillPresetList();
    });
}
