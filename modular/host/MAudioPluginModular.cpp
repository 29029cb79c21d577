/*
 * Builds, edits, saves and reloads a grid of hosted processors and triggers the rebuild of their
 * processing graph. The processors list owns the processors, while the grid, the nodes and the
 * processing order hold bare pointers to them, so those are emptied before a processor is deleted.
 * Edits run under the root plug-in's edit lock, and the latency event follows once that lock is
 * released. A load saves the old chain, clears it, creates the stored modules, then repairs ids,
 * renews the parameter table and rebuilds the graph, in that order.
 */
#include "modular/host/MAudioPluginModular.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/threads/MTryLock.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
// One row of the built-in module table; the constructor turns each row into a registered
// MModuleType.
struct Entry
{
    const char* shortName;
    const char* typeName;
    const char* category;
    int32_t inputs;
    int32_t outputs;
};

// Registration order is the order of the editor's lists and of every lookup.
const Entry kModuleTypes[] = {
    {"Dynamics", "", "Dynamics", 2, 1},
    {"DynamicsEx", "Extended Dynamics", "Dynamics", 2, 1},
    {"DynamicsMB", "Multiband Dynamics", "Dynamics", 2, 1},
    {"Eq", "Equalizer", "EQ & filters", 2, 1},
    {"Saturator", "", "Distortion", 1, 1},
    {"SaturatorMB", "Multiband Saturator", "Distortion", 2, 1},
    {"Lowhaven", "", "Special", 1, 1},
    {"Cross", "Crossover", "Building blocks", 1, -2},
    {"Ratio", "", "Building blocks", 2, 1},
    {"RatioMB", "", "Building blocks", 2, 1},
    {"Utility", "", "Utility", 1, 1},
};

// Names of modules this registry does not hold lead nowhere; the table keeps them so that
// their settings are reported as missing modules under a known name.
const MAudioPluginModuleHost::NamePair kAlternativeNames[] = {
    {"Tonematcher", "Equalizer"},
    {"TM", "Equalizer"},
    {"Dynamic Equalizer", "DynEq"},
    {"Channel Matrix", "Matrix"},
    {"Analog Equalizer", "AnEq"},
    {"Noise Generator", "Noise"},
    {"Linear Phase Equalizer", "LinEq"},
    {"Linear Phase Tonematcher", "LinTM"},
    {"Linear Phase Auto Equalizer", "LinAutoEq"},
};
const MAudioPluginModuleHost::NamePair kFormerNames[] = {
    {"Limiter", "Saturator"},
    {"Filter", "Equalizer"},
};

// The settings root of the maker's other modular product; its chains do not load here.
const char* const kOtherProductName = "Vexel";

MString Str(const char* text)
{
    return MString::FromCString(text);
}

MXMLKey Key(const char* text)
{
    return MXMLKey(MString::FromCString(text));
}

// Saving, loading and the rollback in Store all find a lane's item by this name, so a change here
// would orphan the lane flags of stored settings.
MString LaneItemName(int32_t lane)
{
    MString name("Output");
    name.Append(MString::FromInteger(lane, 10, 0, u' '));
    return name;
}

bool ItemIsEmpty(const MXMLItem& item)
{
    return item.GetAttributeCount() == 0 && item.GetSubItemCount() == 0;
}

// The index stays put after a removal, so a second copy of the word right behind the first is
// found too: "settingssettings" becomes empty.
void RemoveAllNoCase(MString& text, const char* word)
{
    const MString w = Str(word);
    for (int32_t i = 0; i + w.Length() <= text.Length();)
    {
        if (CompareNoCase(text.Mid(i, w.Length()), w) == 0)
            text.Remove(i, w.Length());
        else
            ++i;
    }
}

void RemoveAllExact(MString& text, const char* word)
{
    const MString w = Str(word);
    for (int32_t i = 0; i + w.Length() <= text.Length();)
    {
        if (text.Mid(i, w.Length()) == w)
            text.Remove(i, w.Length());
        else
            ++i;
    }
}
} // namespace

// The guards lock in the order the class declares its members, whatever order this list has, and
// unlock in reverse. Reordering the members would change the lock order.
MPluginEditLock::MPluginEditLock(MAudioPlugin& plugin)
    : m_processing(plugin.GetProcessingLock()), m_state(plugin.GetStateLock()), m_plugin(plugin.pluginLock)
{}

// The grid gets its default size here. A derived constructor that changes laneCount or rowCount
// has to call ResizeGrid again.
MAudioPluginModular::MAudioPluginModular(const MInstanceDescriptor& descriptor)
    : MAudioPluginModuleHost(descriptor)
{
    builtInAlternativeNames = kAlternativeNames;
    builtInFormerNames = kFormerNames;
    for (const Entry& e : kModuleTypes)
        RegisterModuleType(std::make_unique<MModuleType>(Str(e.shortName), Str(e.typeName), MString(),
                                                         Str(e.category), nullptr, e.inputs, e.outputs,
                                                         false));
    ResizeGrid();
}

// Only the pointers to processors go here, users first; the processors belong to the base class's
// list.
MAudioPluginModular::~MAudioPluginModular()
{
    nodes.clear();
    processingOrder.clear();
    grid.clear();
}

void MAudioPluginModular::Destroy()
{
    MAudioPlugin::Destroy();
    ClearChain();
}

void MAudioPluginModular::CreateParameters()
{
    MAudioPluginModuleHost::CreateParameters();
    ResizeGrid();
}

// Existing cells and flags keep their contents, new lanes start enabled and new cells empty.
// Shrinking drops the pointers of the cut cells without deleting their processors.
void MAudioPluginModular::ResizeGrid()
{
    laneOutputFlags.resize(size_t(laneCount), 1);
    grid.resize(size_t(laneCount));
    for (auto& column : grid)
        column.resize(size_t(rowCount), nullptr);
}

// A position outside the grid gives null, the same answer as an empty cell.
MAudioPluginModular::Processor* MAudioPluginModular::GetCell(int32_t x, int32_t y) const
{
    if (x < 0 || x >= int32_t(grid.size()) || y < 0 || y >= int32_t(grid[size_t(x)].size()))
        return nullptr;
    return grid[size_t(x)][size_t(y)];
}

bool MAudioPluginModular::AcceptsMIDIEvent(int32_t i, int32_t channel, int32_t note) const
{
    return i >= 0 && i < GetProcessorCount() && GetProcessor(i).AcceptsMIDIEvent(channel, note);
}

// Replaces whatever the cell holds. With interactive false the parameter table and graph stay out
// of date, so the caller must renew both afterwards, as Store does once for a whole chain.
MAudioPluginModular::Processor&
MAudioPluginModular::CreateProcessor(int32_t x, int32_t y, const MModuleType& type, bool interactive)
{
    if (x < 0 || x >= laneCount || y < 0 || y >= rowCount)
    {
        MFormatter message("Invalid grid position {0}, {1}.");
        message.Arg(double(x)).Arg(double(y));
        throw MException("MAudioPluginModular::CreateProcessor", message, MException::InvalidArgument);
    }
    Processor* created = nullptr;
    {
        MPluginEditLock lock(GetRootPlugin());
        // A reference to the pointer inside the grid, so the assignments below change the grid
        // itself.
        Processor*& cell = grid[size_t(x)][size_t(y)];
        if (cell)
        {
            // No node may outlive the processor it runs.
            ClearGraph();
            DeleteProcessor(cell);
            cell = nullptr;
        }
        auto processor = std::make_unique<Processor>(*this, type, MakeUniqueProcessorId(type.displayName));
        // Whatever can throw comes before the cell is set. If the constructor or this allocation
        // fails, the cell stays null and the unique_ptr frees the new processor.
        processors.reserve(processors.size() + 1);
        created = processor.get();
        processors.push_back(std::move(processor));
        cell = created;
    }
    // Runs after the edit lock's scope has ended; UpdateProcessingGraph takes the lock itself and
    // raises its event without it.
    if (interactive)
    {
        RefreshParameterTable();
        UpdateProcessingGraph();
    }
    return *created;
}

// The graph goes first, then the cells, then the processors, so that no pointer is left to a
// deleted one.
void MAudioPluginModular::ClearChain()
{
    MPluginEditLock lock(GetRootPlugin());
    ClearGraph();
    for (auto& column : grid)
        std::fill(column.begin(), column.end(), nullptr);
    DeleteAllProcessors();
}

// The comparison happens under the locks but the event waits until they are released, so its
// handlers don't run inside this edit lock.
void MAudioPluginModular::UpdateProcessingGraph(bool setup)
{
    bool moved = false;
    {
        MPluginEditLock lock(GetRootPlugin());
        moved = BuildGraphAndCompare(setup);
    }
    ReportChainLatency(moved);
}

bool MAudioPluginModular::BuildGraphAndCompare(bool setup)
{
    // Read and written under the locks the build holds: a set-up on another thread (a state
    // load) builds the graph too.
    const int32_t before = chainLatency;
    // Only the chain's total counts: going from 64 to 256 samples answers true, while a rebuild
    // that shifts delays between lanes but ends at 64 again answers false.
    BuildProcessingGraph(setup);
    return chainLatency != before;
}

void MAudioPluginModular::ReportChainLatency(bool moved)
{
    if (moved)
        setupDoneEvent.ExecuteImmediately(nullptr);
}

void MAudioPluginModular::ProcessUpdate()
{
    // Nothing thrown by the update leaves this method: an MException is dropped silently, anything
    // else is traced.
    try
    {
        MAudioPlugin::ProcessUpdate();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginModular::ProcessUpdate");
    }
}

bool MAudioPluginModular::CanUpdateLatency()
{
    // Every lock the graph build needs, tried in the edit lock's order: a busy one gives up at
    // once and the check comes again later, so the caller never waits.
    MAudioPlugin& root = GetRootPlugin();
    // The modules first: the graph takes the latencies they settle on.
    if (!MAudioPluginWithFX::CanUpdateLatency())
        return false;
    bool moved = false;
    {
        MTryLock processing(root.GetProcessingLock(), MLockGuard::Exclusive);
        if (!processing.Held())
            return false;
        MTryLock state(root.GetStateLock(), MLockGuard::Exclusive);
        if (!state.Held())
            return false;
        MTryLock table(root.pluginLock, MLockGuard::Exclusive);
        if (!table.Held())
            return false;
        // Built without set-up, so the modules keep their running state and only the routing and
        // delays are renewed.
        moved = BuildGraphAndCompare(false);
    }
    // The three try-locks ended with the block above, so event handlers run without them.
    ReportChainLatency(moved);
    return true;
}

// Compares each module's latency now with the one recorded for its processor. A module recorded at
// 512 that now reports 1024 answers true at once; only when all agree is the base class asked.
bool MAudioPluginModular::LatencyMoved_Locked() const
{
    for (const Processor* p : processingOrder)
        if (p->GetModule().TotalLatencyNow() != p->latency)
            return true;
    return MAudioPlugin::LatencyMoved_Locked();
}

void MAudioPluginModular::RefreshParameterTable()
{
    RenewParameterList();
}

// The first message sets the title and later ones keep it. Two failures "A" and "B" give one
// report with an empty line between them, under the title of "A".
void MAudioPluginModular::AddLoadMessage(const MString& message, const MString& title)
{
    if (loadReport.message.IsEmpty())
        loadReport.title = title;
    else
        loadReport.message.Append("\n\n");
    loadReport.message.Append(message);
}

// ---------------------------------------------------------------------------------------------
// Chain settings

void MAudioPluginModular::StoreLaneEnabled(uint8_t& flag, MStoreContext& context)
{
    // Only a disabled lane is written. An enabled one leaves no attribute, and loading reads a
    // missing attribute as enabled.
    if (context.IsSaving())
    {
        if (!flag)
            context.Item->SetAttribute(Key("Enabled"), [] {
                MVariant v;
                v.SetInt8(0);
                return v;
            }());
        return;
    }
    flag = context.Item->HasAttribute(Key("Enabled"))
               ? uint8_t(context.Item->GetRequiredAttribute(Key("Enabled")).ToBool())
               : uint8_t(1);
}

void MAudioPluginModular::SaveChain(MXMLItem& node)
{
    for (int32_t lane = 0; lane < laneCount; ++lane)
    {
        MXMLItem* item = node.GetOrAddSubItem(LaneItemName(lane));
        MStoreContext lc{MStoreContext::Save, item};
        StoreLaneEnabled(laneOutputFlags[size_t(lane)], lc);
        // An enabled lane adds nothing, so its item is removed again. On a fresh node with only
        // lane 2 off, just that lane's item remains, and the rollback in Store relies on this.
        if (ItemIsEmpty(*item))
            item->Delete();
    }
    MXMLItem* plugins = node.GetOrAddSubItem(Str("Plugins"));
    // Saving into an item that already holds a chain must replace its modules, not add to them.
    plugins->DeleteSubItems();
    for (int32_t y = 0; y < rowCount; ++y)
        for (int32_t x = 0; x < laneCount; ++x)
            if (Processor* p = grid[size_t(x)][size_t(y)])
            {
                MXMLItem* element = plugins->AddSubItem(Str("Plugin"));
                element->SetAttributeInt(Key("X"), x);
                element->SetAttributeInt(Key("Y"), y);
                MStoreContext pc{MStoreContext::Save, element};
                p->Store(pc);
            }
}

// Saving writes the chain and then the base settings. Loading replaces the chain first, so the
// modules and their parameters exist before the base class loads its part.
int32_t MAudioPluginModular::Store(MStoreContext& context)
{
    MXMLItem& node = *context.Item;
    if (context.IsSaving())
    {
        SaveChain(node);
        return MAudioPluginModuleHost::Store(context);
    }
    MXMLItem* chainNode = &node;
    // Settings without "Plugins" at the top may hold the chain one level down in "band0". If
    // neither has it, the node itself goes to LoadChain, which then tries a single-module import.
    if (!node.FindSubItem(Str("Plugins")))
        if (MXMLItem* band0 = node.FindSubItem(Str("band0")); band0 && band0->FindSubItem(Str("Plugins")))
            chainNode = band0;

    // A chain that fails to load puts the previous one back (a bad stored chain loses nothing)
    // and reports the module that failed; the rest of the settings still load.
    MXMLItem previous(Str("Previous"));
    // The copy must be taken before ClearChain, since it is all that remains of the old chain if
    // loading fails.
    SaveChain(previous);
    ClearChain();
    try
    {
        LoadChain(node, *chainNode);
    }
    catch (const MException& e)
    {
        // Modules created before the failure are removed, or they would mix with the restored
        // ones.
        ClearChain();
        try
        {
            // SaveChain adds the "Plugins" item even for an empty chain, so this lookup finds one.
            LoadProcessors(*previous.FindSubItem(Str("Plugins")));
            for (int32_t lane = 0; lane < laneCount; ++lane)
            {
                MXMLItem* item = previous.FindSubItem(LaneItemName(lane));
                // The presence of the item is enough: in this fresh copy only disabled lanes kept
                // theirs.
                laneOutputFlags[size_t(lane)] = item ? 0 : 1;
            }
        }
        catch (const MException&)
        {
            // When the old chain can't be restored either, the plug-in continues with an empty
            // one.
            ClearChain();
        }
        MModule::ShowWarning(e.GetMessage());
        AddLoadMessage(e.GetMessage(), e.GetContext());
    }
    // Ids come first because they prefix the parameter names in the table. The table and graph are
    // then built once for the whole chain, also after a rollback.
    RepairProcessorIds();
    RefreshParameterTable();
    UpdateProcessingGraph();
    return MAudioPluginModuleHost::Store(context);
}

void MAudioPluginModular::LoadChain(MXMLItem& node, MXMLItem& chainNode)
{
    (void)node;
    MXMLItem* plugins = chainNode.FindSubItem(Str("Plugins"));
    MString otherRoot = Str(kOtherProductName);
    otherRoot.Append("settings");
    // Two cases count as incorrect: there is no module list, or the node is the other product's
    // settings root while this plug-in doesn't carry that product's name.
    const bool incorrect = !plugins || (CompareNoCase(chainNode.GetName(), otherRoot) == 0 &&
                                        CompareNoCase(pluginName, Str(kOtherProductName)) != 0);
    if (incorrect)
    {
        MModule::ShowWarning(Str("Modular with incorrect settings."));
        // Settings of a single module carry no lane flags, so every lane is switched on.
        std::fill(laneOutputFlags.begin(), laneOutputFlags.end(), uint8_t(1));
        ImportSingleModule(chainNode);
        return;
    }
    for (int32_t lane = 0; lane < laneCount; ++lane)
    {
        MXMLItem* item = chainNode.FindSubItem(LaneItemName(lane));
        if (!item)
            laneOutputFlags[size_t(lane)] = 1;
        else
        {
            MStoreContext lc{0, item};
            StoreLaneEnabled(laneOutputFlags[size_t(lane)], lc);
        }
    }
    LoadProcessors(*plugins);
}

// Stops at the first module that throws; Store then discards those already created. Missing
// modules and positions outside the grid don't throw, so loading goes on past them.
void MAudioPluginModular::LoadProcessors(MXMLItem& plugins)
{
    MXMLSubItemIterator it;
    it.Start(plugins, Str("Plugin"));
    while (it.Next())
    {
        try
        {
            LoadProcessor(*it.GetCurrent());
        }
        catch (const MException& e)
        {
            // The report names the module: its "Name", or its place among the elements.
            const MVariant* stored = it.GetCurrent()->FindValue(Key("Name"));
            MFormatter message("Module {0} could not be loaded: {1}");
            message.Arg(stored ? stored->ToString() : Str("without a name")).Arg(e.GetMessage());
            // The original context and code are kept because Store uses the context as the
            // report's title.
            throw MException(e.GetContext(), message.GetResult(), e.GetCode());
        }
    }
}

void MAudioPluginModular::LoadProcessor(MXMLItem& element)
{
    // Read as 64 bits so the range check sees the stored number. Cut to 32 bits first, 4294967296
    // would turn into column 0 and pass.
    const int64_t x = element.GetRequiredAttribute(Key("X")).ToInt64();
    const int64_t y = element.GetRequiredAttribute(Key("Y")).ToInt64();
    const MString name = element.GetRequiredAttribute(Key("Name")).ToString();
    const MModuleType* type = FindModuleType(name);
    // A module that only installed its create function (its own Register()) is known by its
    // type name from its first load on, one input and one output to start with: one
    // registration makes a new module loadable.
    if (!type)
    {
        auto installed = std::make_unique<MModuleType>(name, MString(), MString(), MString(), nullptr, 1, 1, false);
        // The new type is registered only if it can create a module; otherwise it is dropped and
        // the registry stays unchanged.
        if (installed->CanCreate())
            type = &RegisterModuleType(std::move(installed));
    }
    // A type this build cannot make (its module is not registered) is missing as well: the
    // rest of the chain loads without it.
    if (!type || !type->CanCreate())
    {
        MString message("Module not found: ");
        message.Append(name);
        MModule::ShowWarning(message);
        AddLoadMessage(message, Str("MAudioPluginModular::Store"));
        return;
    }
    if (x < 0 || x >= laneCount || y < 0 || y >= rowCount)
    {
        MFormatter message("Module {0} at column {1}, row {2} lies outside the grid and was skipped.");
        message.Arg(name).Arg(double(x)).Arg(double(y));
        AddLoadMessage(message.GetResult(), Str("MAudioPluginModular::Store"));
        return;
    }
    // Position and type are already checked, so the narrowing casts keep the value. If two
    // elements name the same cell, the later one replaces the earlier.
    Processor& p = CreateProcessor(int32_t(x), int32_t(y), *type, false);
    MStoreContext pc{0, &element};
    p.Store(pc);
}

// Derives a module name from the topmost element, and creates that module with these settings.
// Returns without creating anything when the name is empty, is the plug-in's own or matches no
// type.
void MAudioPluginModular::ImportSingleModule(MXMLItem& chainNode)
{
    const MXMLItem* root = &chainNode;
    while (root->GetParent())
        root = root->GetParent();
    MString name = root->GetName();
    if (name.IsEmpty())
        return;
    if (name[0] == u'M')
        name.Remove(0, 1);
    // Both names are compared without a leading letter: with displayName "Qorx1" the comparison is
    // against "orx1". A match means the settings are the plug-in's own, not a module's.
    if (displayName.Length() > 0 && CompareNoCase(name, displayName.Mid(1, displayName.Length() - 1)) == 0)
        return;
    // Reduces the root name to a module name. "MDynamicsMBsettings" has lost its "M" above, loses
    // "settings" to give "DynamicsMB", then the ending "MB" to give "Dynamics".
    RemoveAllExact(name, "MultiBand");
    RemoveAllNoCase(name, "settings");
    // The length test keeps a name that is just "MB" from becoming empty.
    if (name.Length() >= 3 && name.Mid(name.Length() - 2, 2) == MString("MB"))
        name.Remove(name.Length() - 2, 2);
    FindFormerName(name, name);
    const MModuleType* type = FindModuleType(name);
    if (!type)
        return;
    Processor& p = CreateProcessor(0, 1, *type, false);
    {
        MAudioPlugin& module = p.GetModule();
        // The module is a plug-in with locks of its own, taken in the same order as the host's:
        // processing, then state.
        MLockGuard processing(module.GetProcessingLock());
        MLockGuard state(module.GetStateLock());
        MStoreContext mc{0, &chainNode};
        module.StoreSettingsFile(mc);
    }
    // The second input of a two-input type is pointed at the last lane, index 5 with six lanes,
    // instead of its default source.
    if (type->defaultInputCount == 2 && p.inputIndex.size() > 1)
        p.inputIndex[1] = laneCount - 1;
}

// Each id is compared, ignoring case, with those before it, so the first holder keeps its id and
// later ones are renamed. For "A", "a" and an empty id, the second and third get new ones.
void MAudioPluginModular::RepairProcessorIds()
{
    // An empty id would give the module's parameters names without a prefix.
    for (size_t i = 0; i < processors.size(); ++i)
    {
        bool repeated = processors[i]->fullName.IsEmpty();
        for (size_t j = 0; j < i && !repeated; ++j)
            repeated = CompareNoCase(processors[i]->fullName, processors[j]->fullName) == 0;
        if (repeated)
        {
            auto& p = static_cast<Processor&>(*processors[i]);
            // Cleared first so the old id is no longer among those in use when the new one is
            // chosen.
            p.fullName = MString();
            p.fullName = MakeUniqueProcessorId(p.type->displayName);
        }
    }
}
