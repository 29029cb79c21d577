/*
 * Keeps the record that ties a window control to its native window, found through the control's
 * tag table, along with the touch contact slots and the process-wide factory for renderers.
 */
#include "windowing/system/MWindowRecord.h"

#include "windowing/framework/MControlBase.h"

#include <atomic>

namespace
{
std::atomic<MWindowRendererFactory> g_rendererFactory{nullptr};
} // namespace

MWindowRendererFactory MSetWindowRendererFactory(MWindowRendererFactory factory)
{
    // Returns the factory that was set before, so a caller can put it back.
    return g_rendererFactory.exchange(factory);
}

MWindowRendererFactory MGetWindowRendererFactory()
{
    return g_rendererFactory.load();
}

MWindowRecord::MWindowRecord() : softwareDrawer(&backBitmap)
{
    // -1 marks a free slot, so it cannot serve as a real pointer id.
    for (int64_t& id : contactIds)
        id = -1;
}

// The back bitmap goes before the OpenGL side, as the members were declared the other way.
MWindowRecord::~MWindowRecord()
{
    backBitmap.Free();
    renderer.reset();
}

MWindowRecord* MWindowRecord::Find(MControlBase* control)
{
    // The cast is not checked: only an MWindowRecord may be stored under kTag.
    return control ? static_cast<MWindowRecord*>(static_cast<MTaggedObject*>(control->tags.Find(kTag))) : nullptr;
}

int32_t MWindowRecord::FindContact(int64_t id, bool allocate)
{
    // The search for the id comes first, so a contact already known never takes a second slot.
    for (int32_t i = 0; i < kContacts; ++i)
        if (contactIds[i] == id)
            return i;
    if (!allocate)
        return -1;
    for (int32_t i = 0; i < kContacts; ++i)
        if (contactIds[i] == -1)
        {
            contactIds[i] = id;
            return i;
        }
    for (int64_t& slot : contactIds)
        slot = -1;
    contactIds[0] = id;
    return 0;
}
