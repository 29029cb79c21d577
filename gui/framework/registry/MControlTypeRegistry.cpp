#include "gui/framework/registry/MControlTypeRegistry.h"

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MCornerLayout.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "core/containers/MHashMap.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstring>

namespace
{
const char* const kElementNames[MControlTypeRegistry::ElementCount] = {
    "grid", "top", "left", "right", "bottom", "corner", "vertical", "horizontal", "overlay", "occupyborder",
    "control", "panel", "display", "editor", "container", "static", "label", "multilinestatic", "button",
    "repeaterbutton", "checkbox", "comboedit", "edit", "multilineedit", "tabset", "listbox", "treecontrol",
    "menubar", "progressbar", "scrollbar", "tracker", "vtracker", "rotator", "knob", "valuebutton", "zoomer",
    "splitter", "switcher", "selector", "directorytree", "coloreditor", "colorselectbutton", "filelistbox",
    "fileselector", "grapheditor", "signalgeneratoreditor", "vector2deditor"};
// The control type each control element sets (-1: keeps the default); layouts are the first ten.
const int8_t kElementTypes[MControlTypeRegistry::ElementCount] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // layouts
    -1, 3,  5,  6,  0,  7,  7,  7,  8,  8,  10, 17, 17, 17, 22, 4,  4,  24, 21, 16, 11, 12, 13, 14, 19, 4, 1,
    18, 20, 4,  4,  8,  4,  4,  4,  4,  4};
const char* const kValueNames[MControlTypeRegistry::ValueTypeCount] = {
    "int", "int32", "int64", "int16", "float", "double", "stepdouble", "percents", "signalgeneratorshape",
    "frequency", "frequencylog", "frequencylinear", "volume", "panorama", "pitch", "timems", "stdicon",
    "stdbitmap", "stdcursor", "stdfont", "stdcolor", "horizontalobjectlayout", "verticalobjectlayout", "language",
    "country", "threadpriority", "controltype", "captiontype", "modalvalue", "checkboxstate"};

int32_t ElementIndex(const char* name)
{
    for (int32_t i = 0; i < MControlTypeRegistry::ElementCount; ++i)
        if (std::strcmp(kElementNames[i], name) == 0)
            return i;
    return -1;
}

std::atomic<MControlTypeRegistry::ControlMaker> g_makers[MControlTypeRegistry::ElementCount];
std::atomic<MControlTypeRegistry::ValueMaker> g_valueMaker{nullptr};

MControl* MakeControl(int32_t index, MControl* parent, MXMLItem& node)
{
    if (MControlTypeRegistry::ControlMaker maker = g_makers[index].load())
        return maker(parent, node);
    auto* control = new MControl(parent, MString());
    if (kElementTypes[index] >= 0)
        control->controlType = kElementTypes[index];
    if (index == 32) // "rotator" uses the first large font
        control->SetFont(4);
    return MControlTypeRegistry::Described(control, node);
}

class ControlFactory : public MControlTypeFactory
{
public:
    ControlFactory(const char* name, int32_t index) : MControlTypeFactory(name), m_index(index) {}
    void Create(MControl* parent, MXMLItem& node, bool addToLayout) const override
    {
        MControl* control = MakeControl(m_index, parent, node);
        if (!addToLayout || parent->GetClientControl() == control || parent->GetLayouts().empty())
            return;
        MLayout* layout = parent->GetLayouts().back().get();
        layout->Add(control);
        layout->ReadChildDescription(control, node);
    }

private:
    int32_t m_index;
};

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
    using MControlTypeFactory::MControlTypeFactory;
    MTypedValue* CreateValue(MXMLItem& node) const override
    {
        // "int" and "int32" make the same kind of value.
        const char* name = std::strcmp(GetName(), "int32") == 0 ? "int" : GetName();
        MControlTypeRegistry::ValueMaker maker = g_valueMaker.load();
        return maker ? maker(name, node) : nullptr;
    }
};
} // namespace

void MControlTypeFactory::Create(MControl*, MXMLItem&, bool) const
{
}

MTypedValue* MControlTypeFactory::CreateValue(MXMLItem&) const
{
    return nullptr;
}

MControlTypeRegistry::MControlTypeRegistry()
{
    for (int32_t i = 0; i < ElementCount; ++i)
    {
        if (i < 10)
            m_elements[i] = std::make_unique<LayoutFactory>(kElementNames[i], i);
        else
            m_elements[i] = std::make_unique<ControlFactory>(kElementNames[i], i);
    }
    for (int32_t i = 0; i < ValueTypeCount; ++i)
        m_values[i] = std::make_unique<ValueFactory>(kValueNames[i]);
    // Registered in table order: the order decides where equal-hash names sit in a bucket.
    for (const auto& entry : m_elements)
        InsertSorted(m_elementBuckets[BucketOf(HashName(MTextRef::Narrow(entry->GetName(), MTextLength(entry->GetName()))), ElementBuckets)], entry.get());
    for (const auto& entry : m_values)
        InsertSorted(m_valueBuckets[BucketOf(HashName(MTextRef::Narrow(entry->GetName(), MTextLength(entry->GetName()))), ValueTypeBuckets)], entry.get());
}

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

namespace
{
MTextRef NameOf(const MControlTypeFactory* entry)
{
    return MTextRef::Narrow(entry->GetName(), MTextLength(entry->GetName()));
}
} // namespace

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
    const Bucket& bucket = buckets[BucketOf(HashName(name), bucketCount)];
    const int32_t i = MBisect(bucket.GetData(), bucket.GetCount(),
                              [&](const MControlTypeFactory* other) { return CompareNoCase(NameOf(other), name); });
    return i < 0 ? nullptr : bucket[i];
}

MControlTypeRegistry::~MControlTypeRegistry() = default;

const MControlTypeRegistry& MControlTypeRegistry::Get()
{
    static const MControlTypeRegistry registry;
    return registry;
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
    const MString type = node.GetRequiredAttribute(MXMLKey(MString("type"))).ToString();
    const MControlTypeFactory* entry = FindValueType(type);
    return entry ? entry->CreateValue(node) : nullptr;
}

void MControlTypeRegistry::SetControlMaker(const char* name, ControlMaker maker)
{
    const int32_t index = ElementIndex(name);
    if (index >= 10)
        g_makers[index].store(maker);
}

bool MControlTypeRegistry::HasControlMaker(const char* name)
{
    const int32_t index = ElementIndex(name);
    return index >= 10 && g_makers[index].load() != nullptr;
}

const char* MControlTypeRegistry::ElementName(int32_t index)
{
    return index >= 0 && index < ElementCount ? kElementNames[index] : nullptr;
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

void MControlTypeRegistry::SetValueMaker(ValueMaker maker)
{
    g_valueMaker.store(maker);
}
