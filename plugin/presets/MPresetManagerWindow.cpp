// What the preset window needs of the manager: its folder tree, moving presets between
// folders, the keys that match presets when preset sets are merged, and random preset names.

#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetLibraryFile.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/module/MModule.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>

using namespace MPresetKeys;

// Fills this node and everything below it from the folder item. Children are appended, so the node
// should have none beforehand. Nodes keep plain pointers to the items, so the item tree must
// outlive them.
void MPresetFolderNode::AddChildFolders(MXMLItem& folderItem)
{
    // An explicit stack: folders nest as deep as the file says.
    std::vector<std::pair<MPresetFolderNode*, MXMLItem*>> pending{{this, &folderItem}};
    while (!pending.empty())
    {
        // A copy, not a reference: the entry is popped at once, and the pushes below may move the
        // stack's storage.
        auto [node, item] = pending.back();
        pending.pop_back();
        node->folder = item;
        for (MXMLItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNext())
        {
            if (!IsItem(*sub, kDirectory))
                continue;
            const MString name = sub->GetRequiredAttribute(kName).ToString();
            // Skipping the folder here also drops its whole subtree, since it never reaches the
            // stack.
            if (IsRandomizerFolder(name))
                continue;
            // Each node has its own allocation, so the raw pointers in parent, previous, next and
            // the stack survive growth and sorting of the children vector.
            auto child = std::make_unique<MPresetFolderNode>();
            child->parent = node;
            child->depth = node->depth + 1;
            child->name = name;
            child->folder = sub;
            node->children.push_back(std::move(child));
        }
        // Must come before the linking below, which follows the vector's order. Names equal
        // ignoring case keep their file order.
        std::stable_sort(node->children.begin(), node->children.end(),
                         [](const auto& a, const auto& b) { return CompareNoCase(a->name, b->name) < 0; });
        MPresetFolderNode* previous = nullptr;
        for (auto& child : node->children)
        {
            // The first child keeps a null previous and the last a null next. "pad", "Bass",
            // "Lead" are linked as Bass, Lead, pad.
            child->previous = previous;
            child->next = nullptr;
            if (previous)
                previous->next = child.get();
            previous = child.get();
            pending.push_back({child.get(), child->folder});
        }
    }
}

// The load error is checked before anything moves, so that exception leaves the tree as it was. An
// inactive manager changes only the tree in memory.
void MPresetManager::MovePresetToFolder(MXMLItem& preset, MXMLItem& folder)
{
    // The cache of a file that could not be read is not what the file holds: writing it would
    // lose the file's presets.
    if (IsActive() && !loadError.IsEmpty())
        throw MException(MString(), loadError);
    // Unlinked first because an item sits in one parent's list at a time. A preset without a
    // parent is simply appended.
    if (MXMLItem* parent = preset.GetParent())
        parent->UnlinkSubItem(&preset, true);
    folder.AppendSubItem(&preset);
    if (IsActive())
        libraryFile->Save(*this);
}

// Having a name attribute decides, not its text: an empty name is still returned as the key.
MString MPresetManager::GetPresetKey(const MXMLItem& preset)
{
    if (preset.FindAttribute(kName))
        return preset.GetAttributeText(kName, MString());
    return GetPresetContentKey(preset);
}

MString MPresetManager::GetPresetContentKey(const MXMLItem& preset)
{
    // The key below covers only the value or the attributes, so presets differing just in
    // sub-items would wrongly match.
    if (preset.GetSubItemCount() > 0)
        throw MException(MString(), "Cannot merge presets without names.");
    const MXMLAttribute* compressed = preset.FindAttribute(kCompressed);
    // For a compressed preset the packed text alone is the key, and its other attributes play no
    // part.
    if (!preset.GetValue().IsEmpty() && compressed && compressed->value.ToInt() != 0)
        return preset.GetValue().ToString();
    MString key;
    for (const MXMLAttribute* a = preset.GetFirstAttribute(); a; a = a->next)
    {
        // SetExchangeIndex writes this attribute, so including it would stop a marked preset
        // matching its unmarked twin. Cutoff=5, ExchangeIndex=12, Mode=2 gives "Cutoff=5;Mode=2;".
        // The same attributes in another order give a different key.
        if (a->key.Compare(kExchangeIndex) == 0)
            continue;
        key.Append(a->key.GetName());
        key.Append("=");
        key.Append(a->value.ToString());
        key.Append(";");
    }
    return key;
}

// Returns how many presets were written. Without overwrite, presets that already have an index are
// neither changed nor counted. Randomizer folders are included, unlike in AddChildFolders.
int32_t MPresetManager::SetExchangeIndex(MXMLItem& folder, bool overwrite, const MString& text)
{
    int32_t count = 0;
    std::vector<MXMLItem*> pending{&folder};
    while (!pending.empty())
    {
        MXMLItem* current = pending.back();
        pending.pop_back();
        std::vector<MXMLItem*> folders;
        for (MXMLItem* item = current->GetFirstSubItem(); item; item = item->GetNext())
        {
            if (IsItem(*item, kDirectory))
                folders.push_back(item);
            else if (IsItem(*item, kPreset) && (overwrite || !item->FindAttribute(kExchangeIndex)))
            {
                item->SetAttributeText(kExchangeIndex, text);
                ++count;
            }
        }
        // Pushed in reverse so the first folder is on top: with A and B, all of A's subtree is
        // done before B.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
    return count;
}

// Picks a random byte rather than a line number, so the list need not be read whole. In "alpha",
// "beta", "gamma", offset 2 discards "pha" and returns "beta".
MString MPresetManager::RandomWord(int32_t n)
{
    MString file("WORDLIST");
    file.Append(MString::FromInteger(n, 10, 0, u'0'));
    file.Append(".txt");
    MFileStream stream(MModule::GetDataPath_File_User(file, false), MFileStream::OpenRead);
    const int64_t size = stream.GetSize();
    // An empty list has no line to land in.
    if (size <= 0)
        throw MException(MString(), "Could not load a line from stream.", MException::StreamData);
    int64_t offset = int64_t(RandomNext());
    // Brings the draw into the file: for 100 bytes, 250 becomes 50.
    if (offset >= size)
        offset %= size;
    stream.Seek(offset, MStream::FromStart);
    MString line;
    stream.ReadTextLine(line); // the rest of the line the offset fell into
    line = stream.ReadRequiredLine();
    line.TrimLeft();
    line.TrimRight();
    stream.Close();
    return line;
}
