#include "gui/controls/image/MImageControls.h"

#include "gui/controls/image/MImageControl.h"
#include "gui/controls/image/MImageSetControl.h"
#include "gui/controls/image/MImageShape.h"
#include "gui/controls/image/MImageText.h"
#include "params/MParameter.h"

#include <mutex>
#include <vector>

namespace
{
struct Entry
{
    const char* type;
    MImageControls::Maker maker;
};

struct Table
{
    std::mutex lock;
    std::vector<Entry> entries;
};

Table& TheTable()
{
    static Table table;
    return table;
}

MTypedValue* ValueOf(MParameter* parameter)
{
    return parameter ? parameter->GetValueObject() : nullptr;
}
} // namespace

namespace MImageControls
{
void SetMaker(const char* type, Maker maker)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    for (Entry& e : t.entries)
        if (CompareNoCase(MTextRef::Narrow(e.type, MTextLength(e.type)), MTextRef::Narrow(type, MTextLength(type))) == 0)
        {
            e.maker = maker;
            return;
        }
    t.entries.push_back(Entry{type, maker});
}

Maker FindMaker(MTextRef type)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const Entry& e : t.entries)
        if (CompareNoCase(MTextRef::Narrow(e.type, MTextLength(e.type)), type) == 0)
            return e.maker;
    return nullptr;
}

MControl* Create(MTextRef type, const Args& args)
{
    const Maker maker = FindMaker(type);
    return maker ? maker(args) : nullptr;
}

MImageLookTarget* LookOf(MControl* control)
{
    return dynamic_cast<MImageLookTarget*>(control);
}

void Install()
{
    SetMaker("image", [](const Args& a) -> MControl* { return new MImageControl(a.parent, a.id); });
    SetMaker("text", [](const Args& a) -> MControl* { return new MImageText(a.parent, a.id); });
    SetMaker("set", [](const Args& a) -> MControl* { return new MImageSetControl(a.parent, a.id, a.target); });
    SetMaker("needle", [](const Args& a) -> MControl* { return new MImageShape(a.parent, a.id, ValueOf(a.target)); });
}
} // namespace MImageControls
