#pragma once

// A window for standard controls without a window system: controls are built under a plain
// window control, input records are handed to OnEvent, posted events are delivered by hand.

#include "core/streams/MMemoryStream.h"
#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <memory>
#include <string>

namespace thrumwell::test
{
struct ControlsWindow
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("W"));
    ~ControlsWindow() { delete window; }
};

inline void ParseXML(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    item.ParseText(stream);
}

inline MInputEvent Input(int32_t type, int32_t x = 0, int32_t y = 0, uint8_t state = 0, int32_t key = 0,
                         int32_t delta = 0)
{
    MInputEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.state = state;
    e.key = key;
    e.delta = delta;
    return e;
}

// Counts an event's deliveries.
struct Counter : MEventTarget
{
    int32_t count = 0;
    void Hit(MEventPayload*) { ++count; }
};
} // namespace thrumwell::test
