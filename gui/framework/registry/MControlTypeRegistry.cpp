/*
 * Turns names from XML descriptions into controls, layouts and typed values: a name is hashed to a
 * bucket and bisected there for its factory. The registry's vector owns the factories, and the
 * buckets hold plain pointers to them. The set functions work under one lock and either add an
 * entry or swap the atomic maker inside an existing one, so a factory pointer from an earlier
 * lookup stays valid. A layout factory looks up its node's children in the same registry, which is
 * how nested descriptions are built. Lookups take no lock, so adding names must be finished before
 * other threads search.
 */
#include "gui/framework/registry/MControlTypeRegistry.h"

#include "core/containers/MHashMap.h"
#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MCornerLayout.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <iterator>
#include <mutex>

namespace
{
// The framework's own elements: the layouts and the plain controls ("control", "display",
// "editor", each a control of its type).
const char* const kLayoutNames[] = {"grid",   "top",      "left",       "right",   "bottom",
                                    "corner", "vertical", "horizontal", "overlay", "occupyborder"};
// Names are added by the install functions; one at a time.
std::mutex g_adding;

// A negative Type ("control" uses -1) keeps the type the constructor gave. Any other is set before
// the description is read, so that reading already sees the final type.
template <int32_t Type> MControl* MakePlain(MControl* parent, MXMLItem& node)
{
    auto* control = new MControl(parent, MString());
    if (Type >= 0)
        control->controlType = Type;
    return MControlTypeRegistry::Described(control, node);
}

MTextRef NameOf(const MControlTypeFactory* entry)
{
    return MTextRef::Narrow(entry->GetName(), MTextLength(entry->GetName()));
}

// Stands in the element buckets beside LayoutFactory, so code that needs its maker has to find out
// by dynamic_cast which of the two an entry is.
class ControlFactory : public MControlTypeFactory
{
public:
    ControlFactory(const char* name, MControlTypeRegistry::ControlMaker maker)
        : MControlTypeFactory(name), maker(maker)
    {}
    void Create(MControl* parent, MXMLItem& node, bool addToLayout) const override
    {
        // Called without a null test: SetControlMaker never stores a null maker, and the
        // constructor passes real functions.
        MControl* control = maker.load()(parent, node);
        // The client control is left out of the layouts, and a parent without layouts has nothing
        // to add to; the control has been made in either case.
        if (!addToLayout || parent->GetClientControl() == control || parent->GetLayouts().empty())
            return;
        MLayout* layout = parent->GetLayouts().back().get();
        // Added first, so the layout already holds the control when it reads that child's own
        // settings from the node.
        layout->Add(control);
        layout->ReadChildDescription(control, node);
    }

    std::atomic<MControlTypeRegistry::ControlMaker> maker;
};

// An entry of the item kinds or the builder kinds: the type and its maker.
template <class Maker> class Kind : public MControlTypeFactory
{
public:
    Kind(const char* type, Maker maker) : MControlTypeFactory(type), maker(maker) {}
    std::atomic<Maker> maker;
};

// The static_cast is right only while Maker matches the map: ItemMaker goes with m_itemBuckets and
// BuildMaker with m_buildBuckets. Both maps have ItemKindBuckets buckets.
template <class Maker> Maker FindKind(const MControlTypeRegistry::Bucket* buckets, MTextRef type)
{
    auto* kind = static_cast<const Kind<Maker>*>(
        MControlTypeRegistry::FindIn(buckets, MControlTypeRegistry::ItemKindBuckets, type));
    return kind ? kind->maker.load() : nullptr;
}

// The index is the position in kLayoutNames and selects the case in Create, so the two must keep
// the same order: "corner" is at index 5 and case 5 makes an MCornerLayout.
class LayoutFactory : public MControlTypeFactory
{
public:
    LayoutFactory(const char* name, int32_t index) : MControlTypeFactory(name), m_index(index) {}
    void Create(MControl* parent, MXMLItem& node, bool addToLayout) const override
    {
        (void)addToLayout;
        std::unique_ptr<MLayout> layout;
        switch (m_index)
        {
        case 0:
            layout = std::make_unique<MGridLayout>(parent, 1);
            break;
        case 1:
            layout = std::make_unique<MSideLayout>(parent, MSideLayout::Top);
            break;
        case 2:
            layout = std::make_unique<MSideLayout>(parent, MSideLayout::Left);
            break;
        case 3:
            layout = std::make_unique<MSideLayout>(parent, MSideLayout::Right);
            break;
        case 4:
            layout = std::make_unique<MSideLayout>(parent, MSideLayout::Bottom);
            break;
        case 5:
            layout = std::make_unique<MCornerLayout>(parent);
            break;
        case 6:
            layout = std::make_unique<MObjectLayout>(parent, MObjectLayout::Vertical);
            break;
        case 7:
            layout = std::make_unique<MObjectLayout>(parent, MObjectLayout::Horizontal);
            break;
        case 8:
            layout = std::make_unique<MOverlayLayout>(parent);
            break;
        default:
            layout = std::make_unique<MOccupyBorderLayout>(parent, 0, 0, 0, 0);
            break;
        }
        layout->ReadDescription(node);
        // The layout goes to the parent before its children are made, because
        // ControlFactory::Create puts a control into the parent's last layout. The children get
        // the same parent control, since a layout is not a control itself. A child whose name has
        // no entry is passed over.
        parent->AddLayout(std::move(layout));
        const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
        for (MXMLItem* child = node.GetFirstSubItem(); child; child = child->GetNext())
            if (const MControlTypeFactory* entry = registry.Find(*child))
                MDescriptionSource::CreateChild(*entry, parent, *child, true);
    }

private:
    int32_t m_index;
};

class ValueFactory : public MControlTypeFactory
{
public:
    ValueFactory(const char* name, MControlTypeRegistry::ValueMaker maker)
        : MControlTypeFactory(name), maker(maker)
    {}
    MTypedValue* CreateValue(MXMLItem& node) const override
    {
        // Loaded once, so the pointer tested is the pointer called even if SetValueMaker stores
        // another one in between. The maker gets the name as registered, not as spelled in the
        // node.
        MControlTypeRegistry::ValueMaker made = maker.load();
        return made ? made(GetName(), node) : nullptr;
    }

    std::atomic<MControlTypeRegistry::ValueMaker> maker;
};
} // namespace

// Does nothing, for entries that are not elements: value types and the item and builder kinds
// inherit it.
void MControlTypeFactory::Create(MControl*, MXMLItem&, bool) const
{
}

MTypedValue* MControlTypeFactory::CreateValue(MXMLItem&) const
{
    return nullptr;
}

// Uses Add directly, not SetControlMaker: this runs inside the first call of Own, possibly with
// g_adding already held, so taking the lock again or calling Own again from here would not work.
MControlTypeRegistry::MControlTypeRegistry()
{
    for (int32_t i = 0; i < int32_t(std::size(kLayoutNames)); ++i)
        Add(m_elementBuckets, ElementBuckets, std::make_unique<LayoutFactory>(kLayoutNames[i], i));
    Add(m_elementBuckets, ElementBuckets, std::make_unique<ControlFactory>("control", &MakePlain<-1>));
    Add(m_elementBuckets, ElementBuckets,
        std::make_unique<ControlFactory>("display", &MakePlain<MControl::TypeDisplay>));
    Add(m_elementBuckets, ElementBuckets,
        std::make_unique<ControlFactory>("editor", &MakePlain<MControl::TypeEditor>));
}

void MControlTypeRegistry::Add(Bucket* buckets, int32_t bucketCount,
                               std::unique_ptr<MControlTypeFactory> entry)
{
    // Put into the bucket before the move below, which leaves entry empty.
    InsertSorted(buckets[BucketOf(HashName(NameOf(entry.get())), bucketCount)], entry.get());
    m_entries.push_back(std::move(entry));
}

const MControlTypeFactory* MControlTypeRegistry::FindListed(const Bucket* buckets, int32_t bucketCount,
                                                            const char* name) const
{
    return FindIn(buckets, bucketCount, MTextRef::Narrow(name, MTextLength(name)));
}

// For plain ASCII both branches give the same code, so a literal registered as 8-bit text and a
// wide name from a description reach the same bucket. An 8-bit 0xE9 becomes -23 as a signed byte
// and is hashed as 0xFFE9.
uint32_t MControlTypeRegistry::HashName(MTextRef name)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        const uint32_t c = name.IsWide() ? uint32_t(name.WideData()[i])
                                         : uint32_t(uint16_t(int16_t(int8_t(name.NarrowData()[i]))));
        h = HashNoCaseStep(h, c);
    }
    return h * 9u;
}

// Has to order by the same comparison FindIn bisects with; any other order would make entries
// impossible to find.
int32_t MControlTypeRegistry::InsertSorted(Bucket& bucket, const MControlTypeFactory* entry)
{
    const MTextRef name = NameOf(entry);
    const int32_t position = MBucketInsertPosition(
        bucket.GetData(), bucket.GetCount(),
        [&](const MControlTypeFactory* other) { return CompareNoCase(NameOf(other), name); });
    return bucket.InsertAt(position, entry);
}

const MControlTypeFactory* MControlTypeRegistry::FindIn(const Bucket* buckets, int32_t bucketCount, MTextRef name)
{
    // The hash only selects the bucket. Different names may share one, so the bisection over full
    // names decides, and a negative index from it means the name is not there.
    const Bucket& bucket = buckets[BucketOf(HashName(name), bucketCount)];
    const int32_t i = MBisect(bucket.GetData(), bucket.GetCount(),
                              [&](const MControlTypeFactory* other) { return CompareNoCase(NameOf(other), name); });
    return i < 0 ? nullptr : bucket[i];
}

MControlTypeRegistry::~MControlTypeRegistry() = default;

MControlTypeRegistry& MControlTypeRegistry::Own()
{
    // Built on first use, and the language makes that initialisation thread-safe, so an install
    // function may be the first caller.
    static MControlTypeRegistry registry;
    return registry;
}

const MControlTypeRegistry& MControlTypeRegistry::Get()
{
    return Own();
}

const MControlTypeFactory* MControlTypeRegistry::FindElement(MTextRef name) const
{
    return FindIn(m_elementBuckets, ElementBuckets, name);
}

const MControlTypeFactory* MControlTypeRegistry::FindValueType(MTextRef name) const
{
    return FindIn(m_valueBuckets, ValueTypeBuckets, name);
}

const MControlTypeFactory* MControlTypeRegistry::Find(const MXMLItem& node) const
{
    return FindElement(node.GetNameRef());
}

MTypedValue* MControlTypeRegistry::CreateValue(MXMLItem& node) const
{
    // Kept in a local so that the text outlives the lookup that refers to it.
    const MString type = node.GetRequiredAttribute(MXMLKey(MString("type"))).ToString();
    const MControlTypeFactory* entry = FindValueType(type);
    return entry ? entry->CreateValue(node) : nullptr;
}

// Three cases: an unknown name gets a new ControlFactory, a known control gets the new maker, and
// a layout's name fails the dynamic_cast and stays as it is. A null maker changes nothing, so a
// control cannot be taken out this way.
void MControlTypeRegistry::SetControlMaker(const char* name, ControlMaker maker)
{
    std::lock_guard<std::mutex> hold(g_adding);
    MControlTypeRegistry& registry = Own();
    const MControlTypeFactory* entry = registry.FindListed(registry.m_elementBuckets, ElementBuckets, name);
    if (!entry && maker)
        registry.Add(registry.m_elementBuckets, ElementBuckets,
                     std::make_unique<ControlFactory>(name, maker));
    else if (auto* control = dynamic_cast<const ControlFactory*>(entry); control && maker)
        const_cast<ControlFactory*>(control)->maker.store(maker);
}

MControlTypeRegistry::ControlMaker MControlTypeRegistry::FindControlMaker(const char* name)
{
    const MControlTypeRegistry& registry = Get();
    auto* control = dynamic_cast<const ControlFactory*>(
        registry.FindListed(registry.m_elementBuckets, ElementBuckets, name));
    return control ? control->maker.load() : nullptr;
}

// Unlike SetControlMaker, this stores a null maker over an existing one: the entry remains, but
// FindKind then returns null as for a kind never added. The buckets passed must belong to Maker,
// as the cast is unchecked.
template <class Maker> void MControlTypeRegistry::SetKind(Bucket* buckets, const char* type, Maker maker)
{
    std::lock_guard<std::mutex> hold(g_adding);
    MControlTypeRegistry& registry = Own();
    if (auto* kind = static_cast<const Kind<Maker>*>(registry.FindListed(buckets, ItemKindBuckets, type)))
        const_cast<Kind<Maker>*>(kind)->maker.store(maker);
    else if (maker)
        registry.Add(buckets, ItemKindBuckets, std::make_unique<Kind<Maker>>(type, maker));
}

void MControlTypeRegistry::SetItemMaker(const char* type, ItemMaker maker)
{
    SetKind(Own().m_itemBuckets, type, maker);
}

MControlTypeRegistry::ItemMaker MControlTypeRegistry::FindItemMaker(MTextRef type) const
{
    return FindKind<ItemMaker>(m_itemBuckets, type);
}

void MControlTypeRegistry::SetBuildMaker(const char* type, BuildMaker maker)
{
    SetKind(Own().m_buildBuckets, type, maker);
}

MControlTypeRegistry::BuildMaker MControlTypeRegistry::FindBuildMaker(MTextRef type) const
{
    return FindKind<BuildMaker>(m_buildBuckets, type);
}

MControl* MControlTypeRegistry::Described(MControl* control, MXMLItem& node)
{
    try
    {
        control->ReadDescription(node);
    }
    catch (...)
    {
        delete control;
        throw;
    }
    return control;
}

// The unchecked cast holds because this function is the only one that fills m_valueBuckets, and it
// adds nothing but ValueFactory entries. A null maker for a known type is stored, and CreateValue
// then returns null.
void MControlTypeRegistry::SetValueMaker(const char* typeName, ValueMaker maker)
{
    std::lock_guard<std::mutex> hold(g_adding);
    MControlTypeRegistry& registry = Own();
    if (auto* value = static_cast<const ValueFactory*>(
            registry.FindListed(registry.m_valueBuckets, ValueTypeBuckets, typeName)))
        const_cast<ValueFactory*>(value)->maker.store(maker);
    else if (maker)
        registry.Add(registry.m_valueBuckets, ValueTypeBuckets,
                     std::make_unique<ValueFactory>(typeName, maker));
}
