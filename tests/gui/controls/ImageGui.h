#pragma once
// The image-based controls in the headless window of the controls' tests: drawn skin images,
// look items, a parameter whose edit gestures and values are recorded as the host would hear
// them, and renders of single controls through the software drawer.

#include "../styles/ImageStrips.h"
#include "HeadlessGui.h"

#include "core/events/MEvent.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "params/kinds/MRealParameters.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace thrumwell::test
{
// What the host hears of a parameter: "B" a gesture begins, "E" it ends, "V" a value.
struct HostLog : MEventTarget
{
    std::string events;
    std::vector<double> values;
    MParameter* parameter = nullptr;

    void Attach(MParameter& p)
    {
        parameter = &p;
        p.editEvent().Connect(this, &HostLog::OnEdit);
        p.valueEvent().Connect(this, &HostLog::OnValue);
        p.flags0 |= MParameter::F0ApplyByEvent;
    }
    void OnEdit(MValueEventPayload* e) { events += e->value == 0 ? "B" : e->value == 3 ? "E" : "?"; }
    void OnValue(MEventPayload*)
    {
        events += "V";
        values.push_back(parameter->GetNormalized());
    }
    // The gesture brackets alone ("BE" per gesture), the values dropped.
    std::string Gestures() const
    {
        std::string g;
        for (char c : events)
            if (c != 'V')
                g += c;
        return g;
    }
};

// A plain control under the skin that counts the presses reaching it.
struct Beneath : MControl
{
    using MControl::MControl;
    int32_t presses = 0;
    int32_t OnEvent(MInputEvent& e) override
    {
        presses += e.type == MInputEvent::LeftDown ? 1 : 0;
        return 1;
    }
};

class ImageGuiTest : public HeadlessGui
{
protected:
    void SetUp() override
    {
        MFont::InitializeLibrary();
        face = InstallTestFont();
        ASSERT_FALSE(face.empty());
        HeadlessGui::SetUp();
        win = window;
        parameter.SetNames(nullptr, "Drive", "Drive", "");
        host.Attach(parameter);
    }
    void TearDown() override
    {
        HeadlessGui::TearDown();
        MFont::ShutdownLibrary();
    }

    // Puts a control at a window point with the size its look gave it.
    template <class C> C* PlaceAt(C* control, MPoint at)
    {
        control->position = at;
        Relayout();
        return control;
    }
    void Click(MPoint at, int32_t button = 0, uint8_t modifiers = 0)
    {
        HeadlessGui::Click(button, at.x, at.y, modifiers);
    }
    // A drag by (dx, dy) from a point in one move (a drag puts the pointer back where it was
    // pressed, so every move counts from there).
    void Drag(MPoint from, int32_t dx, int32_t dy, int32_t button = 0, uint8_t modifiers = 0)
    {
        Press(button, from.x, from.y, modifiers);
        Move(from.x + dx, from.y + dy, modifiers);
        Release(button, from.x + dx, from.y + dy, modifiers);
    }
    // <controls ...><control ...>inner</control></controls>: the item of the control.
    MXMLItem& Item(const std::string& attributes, const std::string& parent = "",
                   const std::string& inner = "")
    {
        items.push_back(std::make_unique<MXMLItem>());
        const std::string xml =
            "<controls " + parent + "><control " + attributes + ">" + inner + "</control></controls>";
        MMemoryStream stream;
        stream.Write(xml.data(), int64_t(xml.size()));
        stream.Seek(0, 0);
        items.back()->ParseText(stream);
        return *items.back()->GetFirstSubItem();
    }
    // The control's look and content painted alone on black.
    static MBitmap Render(MControl* control)
    {
        const MSize size = control->GetEffectiveSize();
        MBitmap target(size);
        target.Fill(MColor::FromRGBA(0, 0, 0, 255));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
        MControlDrawer d(&drawer, MPoint{0, 0}, size, control, control->GetVisualState(), 0);
        d.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
        if (control->PaintLook(d))
            control->PaintContent(d);
        return target;
    }
    static int32_t Inked(const MBitmap& b)
    {
        int32_t n = 0;
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
                n += b.Pixel(x, y) != MColor::FromRGBA(0, 0, 0, 255) ? 1 : 0;
        return n;
    }

    MControl* win = nullptr;
    ImageStrips images;
    std::vector<std::unique_ptr<MXMLItem>> items;
    MRealParameter parameter;
    HostLog host;
    std::string face; // the face of the copied font as the font list names it
};
} // namespace thrumwell::test
