#pragma once
// The image-based controls on the headless window system with the fake clock: a shown window
// whose children are placed by hand, input injected as a desktop posts it, a parameter whose
// edit gestures and values are recorded as the host would hear them, and renders of single
// controls through the software drawer.

#include "../styles/ImageStrips.h"

#include "core/events/MEvent.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "params/kinds/MRealParameters.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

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

class ImageGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MFont::InitializeLibrary();
        face = InstallTestFont();
        ASSERT_FALSE(face.empty());
        MGUIOptions::ResetToBuiltIn();
        MWindowSystemHeadless::UseFakeClock(100000);
        module = std::make_unique<MWindowsModule>(MString("Image Controls Test"));
        system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(module.get());
        win = new MControl(root.get(), MString("Editor"));
        window.reset(win);
        win->SetFlag(MControl::AutoSaveState, false);
        win->CreateWindow(nullptr, MString("Editor"), 0, MPoint{100, 100}, MSize{400, 300}, false);
        win->size = MSize{400, 300};
        parameter.SetNames(nullptr, "Drive", "Drive", "");
        host.Attach(parameter);
    }
    void TearDown() override
    {
        window.reset();
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
        MWindowSystemHeadless::UseSystemClock();
        MGUIOptions::ResetToBuiltIn();
        MFont::ShutdownLibrary();
    }

    // Places a control in the window; Show lays the window out and shows it.
    template <class C> C* Place(C* control, MPoint at)
    {
        control->position = at;
        return control;
    }
    void Show()
    {
        if (win->Is(MControl::Visible))
            win->UpdateLayout();
        else
            win->Show();
        system->Pump();
    }
    // A press and release of a button (0 left, 1 right, 2 middle) at a window point.
    void Click(MPoint at, int32_t button = 0)
    {
        system->InjectMove(win, at.x, at.y);
        system->InjectButton(win, button, true, at.x, at.y);
        system->InjectButton(win, button, false, at.x, at.y);
        system->Pump();
    }
    void Wheel(MPoint at, int32_t delta)
    {
        system->InjectMove(win, at.x, at.y);
        system->InjectWheel(win, delta);
        system->Pump();
    }
    // A left drag from a point by (dx, dy) in steps of one pixel.
    void Drag(MPoint from, int32_t dx, int32_t dy, int32_t button = 0)
    {
        system->InjectMove(win, from.x, from.y);
        system->InjectButton(win, button, true, from.x, from.y);
        const int32_t steps = std::max(std::abs(dx), std::abs(dy));
        for (int32_t i = 1; i <= steps; ++i)
            system->InjectMove(win, from.x + dx * i / steps, from.y + dy * i / steps);
        system->InjectButton(win, button, false, from.x + dx, from.y + dy);
        system->Pump();
    }
    static void Parse(MXMLItem& root, const std::string& xml)
    {
        MMemoryStream stream;
        stream.Write(xml.data(), int64_t(xml.size()));
        stream.Seek(0, 0);
        root.ParseText(stream);
    }
    // <controls ...><control .../></controls>: the item of the control.
    MXMLItem& Item(const std::string& attributes, const std::string& parent = "")
    {
        items.push_back(std::make_unique<MXMLItem>());
        Parse(*items.back(), "<controls " + parent + "><control " + attributes + "/></controls>");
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

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::unique_ptr<MControl> window;
    MControl* win = nullptr;
    ImageStrips images;
    std::vector<std::unique_ptr<MXMLItem>> items;
    MRealParameter parameter;
    HostLog host;
    std::string face; // the face of the copied font as the font list names it
};
} // namespace thrumwell::test
