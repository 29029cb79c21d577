/*
 * Joins a directory tree and a file list into one control and keeps them in step. A new tree
 * selection runs RefreshFileList, which reads the tree's current folder and has the list show it
 * through the borrowed file types; the selector's events are posted after that. Calls that pick a
 * folder or file, dropped files included, end in SelectFolder, which moves the tree first and then
 * names the file to the list. The tree is thus the one source of the current folder, so it exists
 * even when it is hidden. Sorted rows may arrive later than the call that asked for them, and the
 * list holds a requested name until then.
 */
#include "gui/browsers/files/MFileSelector.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MStringArray.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/splitter/MSplitter.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

namespace
{
const char* const kHelp = "File selector contains a directory tree that you use to move across the file "
                          "system. In many cases the range "
                          "is limited to a sub-tree to maintain better organisation. Next to the tree you "
                          "can see the list of files "
                          "present in the selected directory. There is a splitter between both of them that "
                          "you can use to change the "
                          "width of both of the lists.";
} // namespace

void MFileSelector::InstallElement()
{
    MControlTypeRegistry::SetControlMaker("fileselector", [](MControl* parent, MXMLItem& node) -> MControl* {
        // Holds the selector until its description has been read, so an exception there destroys
        // it. The empty root path makes HasNoRoot true, and the null file types list every file.
        auto selector =
            std::make_unique<MFileSelector>(parent, MString(), MString(), nullptr, kDefaultOptions);
        selector->MControl::ReadDescription(node); // its children are made in code
        return selector.release();
    });
}

// Builds the children, wires their events, places them and makes the first listing last, because
// RefreshFileList uses both the tree and the list. The file types are kept as a plain pointer and
// may be null.
MFileSelector::MFileSelector(MControl* parent, const MString& id, const MString& rootPath,
                             MFileTypeList* fileTypes, uint16_t options)
    : MPanel(parent, id, false), m_fileTypes(fileTypes), m_options(options), m_noRoot(rootPath.IsEmpty())
{
    // Drops from the system reach AcceptFiles through every ancestor up to the window.
    for (MControl* c = this; c; c = c->GetParent())
    {
        c->SetFlag(AcceptsDroppedFiles, true);
        // Tested after the flag is set, so the window gets the flag too and the walk ends there.
        if (c->IsWindow())
            break;
    }
    GetWindowControl()->PropagateAcceptFiles(); // the native window asks for drops too

    // The parent of both the tree and the list: the splitter, or the selector itself when NoTree
    // leaves the splitter out.
    MControl* holder = this;
    MSplitter* splitter = nullptr;
    if (!(options & NoTree))
    {
        splitter = new MSplitter(this, MString("splitter"), false);
        splitter->SetGrid(2, 1);
        splitter->SetFlag(UseParentHelp, true);
        SetClientControl(splitter);
        holder = splitter;
    }

    m_tree =
        new MDirectoryTree(holder, MString("DirectoryTree"), rootPath, false, (options & FolderIcons) != 0);
    m_tree->SetFlag(UseParentHelp, true);
    if (options & Captions)
        m_tree->SetCaption(MString("Directory tree"), 1);
    // The refresh comes first, so that handlers of the selector's events see the new files.
    m_tree->onSelectionChanged.Connect(this, &MFileSelector::OnFolderSelected);
    m_tree->onSelectionChanged.Connect(static_cast<MBareEvent*>(&folderChanged), &MBareEvent::PostOrExecute);
    m_tree->onSelectionChanged.Connect(this, &MFileSelector::PostChange);
    m_tree->minVisibleRows = 4;
    if (options & DirectoryCommands)
        m_tree->AddCommandButtons(nullptr, false);

    // The default options, 62 = 2 + 4 + 8 + 16 + 32, hold both image bits, so images show unless
    // the filter has one extension in all. This is worked out once, for the file types given here;
    // SetFilter does not work it out again.
    const bool images = (options & FileImages) && !((options & NoImagesForSingleExtension) &&
                                                    MFileListBox::IsSingleExtension(fileTypes));
    m_list = new MFileListBox(holder, MString("FileList"), images);
    m_list->SetFlag(UseParentHelp, true);
    if (options & Captions)
        m_list->SetCaption(MString("Available files"), 1);
    m_list->minVisibleRows = 4;
    m_list->doubleClickEvent.Connect(this, &MFileSelector::OnFileDoubleClicked);
    if (options & FileCommands)
        m_list->AddFileCommands(nullptr, false);
    m_list->clickEvent.Connect(static_cast<MTwoValueEvent*>(&fileClicked), &MTwoValueEvent::PostOrExecute);
    m_list->onSelectionChanged.Connect(this, &MFileSelector::PostChange);

    if (options & StepButtons)
    {
        MSideLayout* side = MSideLayout::AddTo(m_list, MSideLayout::Top);
        m_list->AddLayout(std::make_unique<MOccupyBorderLayout>(m_list, 0, 5, 0, 0));
        const char* ids[3] = {"Previous", "Random", "Next"};
        const char* icons[3] = {"lefttriangle", "randomize", "righttriangle"};
        for (int32_t i = 0; i < 3; ++i)
        {
            auto* button = new MButton(m_list, MString::FromCString(ids[i]),
                                       MCaptionRef::FromIcon(MKeywords::IconIndex(icons[i]), 0));
            // Only the middle button is random. The outer two share OnStep, which tells them apart
            // by comparing the sender with m_stepButtons[0].
            if (i == 1)
                button->onClick.Connect(this, &MFileSelector::OnRandom);
            else
                button->onClick.Connect(this, &MFileSelector::OnStep);
            side->Add(button);
            m_stepButtons[i] = button;
        }
    }

    if (options & NoTree)
    {
        // Hidden but still in use: GetCurrentFolder and SelectFolder go on asking the tree.
        m_tree->SetVisible(false);
        SetClientControl(m_list);
    }
    else
    {
        splitter->SetCell(0, 0, m_tree);
        splitter->SetCell(1, 0, m_list);
    }

    // A failure to make the root folder must not end the construction, so nothing thrown by
    // CreatePath leaves this block; exceptions other than MException are traced with the path.
    try
    {
        MFile::CreatePath(rootPath);
    }
    catch (const MException&)
    {
        // A root that cannot be made shows whatever the path yields.
    }
    catch (...)
    {
        MString where("MFileSelector::MFileSelector create root path ");
        where.Append(MTextRef(rootPath));
        MBuffer text = where.ToUTF8(true);
        MTraceSystemException(reinterpret_cast<const char*>(text.GetData()));
    }
    RefreshFileList(MString());
}

// Posted events may still be queued when the selector goes, so its own three are cancelled before
// their members are destroyed.
MFileSelector::~MFileSelector()
{
    folderChanged.CancelPending();
    fileClicked.CancelPending();
    fileChosen.CancelPending();
}

void MFileSelector::UpdatePosition()
{
    MControl::UpdatePosition();
    // Called while the children are still being made.
    if (m_tree)
        m_tree->colorize = colorize;
    if (m_list)
        m_list->colorize = colorize;
}

bool MFileSelector::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    node.SetAttributeText(MXMLKey(MString("controlname")), MString("File selector"));
    node.SetAttributeText(MXMLKey(MString("control")), MString::FromCString(kHelp));
    return true;
}

MString MFileSelector::GetCurrentFolder() const
{
    return m_tree->GetCurrentFolder();
}

// Expects the tree and the list to exist. With an empty name no row is asked for, and the list
// keeps its row index, clamped to the new rows. A folder that is not a directory leaves the list
// disabled and empty until a later refresh finds one.
void MFileSelector::RefreshFileList(const MString& fileName)
{
    const MString folder = GetCurrentFolder();
    if (MFile::IsDirectoryOnVolume(folder))
    {
        m_list->Enable(true);
        m_list->SetDirectory(folder, m_fileTypes);
        // Comes after SetDirectory, so that the name applies to the new folder's listing, even one
        // still running.
        if (!fileName.IsEmpty())
            m_list->SelectName(fileName);
    }
    else
    {
        m_list->Enable(false);
        m_list->Clear();
    }
}

void MFileSelector::SetRootPath(const MString& path, bool captionFromPath)
{
    // The null node stands for the tree's root. A path that differs from it only in case counts as
    // the same root, and then nothing is listed again.
    if (CompareNoCase(MTextRef(path), MTextRef(m_tree->GetNodePath(nullptr))) == 0)
        return;
    m_tree->SetRoot(path, false, captionFromPath);
    RefreshFileList(MString());
}

// When the folder is already current, apart from case, only the row changes and nothing is listed
// again. When the tree finds no such node, its selection stays and the file name is looked for in
// the folder that was current before.
void MFileSelector::SelectFolder(const MString& folder, const MString& fileName)
{
    const MString current = m_tree->GetPathInTree(m_tree->GetSelectedNode());
    if (CompareNoCase(MTextRef(current), MTextRef(folder)) != 0)
    {
        if (MDirectoryNode* node = m_tree->FindNode(folder, true))
        {
            // Opens every ancestor before the tree is brought up to date, so that the node is not
            // inside a closed branch when it is scrolled into view.
            for (MTreeItem* a = node->parent; a; a = a->parent)
                a->SetOpen(true);
            m_tree->Actualise();
            m_tree->EnsureVisible(node);
            if (node != m_tree->GetSelectedNode())
            {
                m_tree->SelectItem(node, false);
                m_tree->EnsureVisible(node);
                m_tree->Invalidate();
            }
        }
        // Called here because it carries the file name; OnFolderSelected refreshes with an empty
        // one.
        RefreshFileList(fileName);
        return;
    }
    m_list->SelectName(fileName);
}

void MFileSelector::SelectFile(const MString& relativePath)
{
    SelectFolder(MFile::GetParentPath(relativePath), MFile::GetFileName(relativePath));
}

void MFileSelector::SelectDroppedPath(const MString& fullPath)
{
    MString folder = fullPath, fileName;
    // Whatever is not a directory is taken as a file, so its parent becomes the folder. A dropped
    // directory leaves the file name empty.
    if (!MFile::IsDirectory(fullPath))
    {
        fileName = MFile::GetFileName(fullPath);
        folder = MFile::GetParentPath(fullPath);
    }
    SelectFolder(MFile::GetRelativePath(folder, m_tree->GetNodePath(nullptr)), fileName);
}

// Only the first path is used. True means that it was handled without an exception, not that a
// matching row was found.
bool MFileSelector::AcceptFiles(const MStringArray& files)
{
    if (files.IsEmpty() || !IsEnabledInTree())
        return false;
    try
    {
        SelectDroppedPath(files[0]);
        return true;
    }
    catch (const MException&)
    {
        return false;
    }
    catch (...)
    {
        MTraceSystemException("MFileSelector::AcceptFiles");
        return false;
    }
}

void MFileSelector::SetFilter(MFileTypeList* fileTypes)
{
    m_fileTypes = fileTypes;
    // The current name is fetched before the listing replaces the rows, so the same file stays
    // current if the new filter still accepts it.
    RefreshFileList(m_list->GetSelectedFileName());
}

void MFileSelector::SetMinVisibleRows(int32_t rows)
{
    m_tree->minVisibleRows = rows;
    m_list->minVisibleRows = rows;
}

void MFileSelector::LoadState(MXMLItem& node)
{
    // The tree first: the list can only find its file once its folder is listed.
    m_list->SetFlag(EnableSaveState, false);
    MControl::LoadState(node);
    m_list->SetFlag(EnableSaveState, true);
    RefreshFileList(MString());
    // The tree sits out the second pass, which is there for the list. Both flags end up on,
    // whatever they were before.
    m_tree->SetFlag(EnableSaveState, false);
    MControl::LoadState(node);
    m_tree->SetFlag(EnableSaveState, true);
}

void MFileSelector::OnFolderSelected(MEventPayload*)
{
    RefreshFileList(MString());
}

void MFileSelector::OnFileDoubleClicked(MEventPayload*)
{
    // Without a current row the double-click chooses nothing.
    if (m_list->GetRow(m_list->GetSelectedIndex()))
        PostChosen();
}

void MFileSelector::PostChange(MEventPayload*)
{
    MEventPayload payload;
    // The sender is the selector, so handlers do not see the inner tree or list as the source.
    payload.sender = this;
    changeEvent.Post(nullptr, payload);
}

void MFileSelector::PostChosen()
{
    MEventPayload payload;
    payload.sender = this;
    fileChosen.Post(nullptr, payload);
}

// With fewer than two rows, as while a slow listing leaves the list empty, nothing moves and
// nothing is posted. A null payload steps forward.
void MFileSelector::OnStep(MPointEventPayload* payload)
{
    const int32_t rows = m_list->GetCount();
    if (rows < 2)
        return;
    const int32_t step = payload && payload->sender == m_stepButtons[0] ? -1 : 1;
    // Steps stop at the ends instead of wrapping. With 5 rows, Next on row 4 gives min(5, 4) = 4,
    // and Previous on row 0 gives -1, which becomes 0 below. The events are posted even when the
    // row stays the same.
    int32_t index = std::min(m_list->GetSelectedIndex() + step, rows - 1);
    if (index <= 0)
        index = 0;
    m_list->SelectItem(index, false);
    m_list->EnsureRowVisible(index);
    PostChange(nullptr);
    PostChosen();
}

void MFileSelector::OnRandom(MPointEventPayload*)
{
    const uint32_t rows = uint32_t(m_list->GetCount());
    // Also keeps the remainder below from dividing by zero.
    if (rows < 2)
        return;
    const uint32_t r = RandomNext();
    // Unsigned arithmetic keeps the index within 0 to rows - 1: with 5 rows, 4 stays 4 and 13
    // gives 3. The row that is already current can come up again.
    const int32_t index = int32_t(r < rows ? r : r % rows);
    m_list->SelectItem(index, true);
    m_list->EnsureRowVisible(index);
    PostChange(nullptr);
    PostChosen();
}
