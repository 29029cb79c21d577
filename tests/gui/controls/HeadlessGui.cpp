#include "HeadlessGui.h"

#include "core/errors/MException.h"
#include "storage/settings/MGUIOptions.h"

namespace thrumwell::test
{
void HeadlessGui::SetUp()
{
    MGUIOptions::ResetToBuiltIn();
    MWindowSystemHeadless::UseFakeClock(100000);
    module = std::make_unique<RecordingHelpModule>();
    system = new MWindowSystemHeadless();
    module->InitGUISubsystem(nullptr, nullptr, system);
    root = MControl::CreateRoot(module.get());
    window = std::make_unique<MControl>(root.get(), MString("Main"));
    window->SetFlag(MControl::AutoSaveState, false);
    window->SetFlag(MControl::ResizableRequest, false);
    window->CreateWindow(nullptr, MString("Main"), 0, MPoint{100, 100}, MSize{400, 300}, false);
    window->size = MSize{400, 300};
    window->Show();
    Pump();
}

void HeadlessGui::TearDown()
{
    system->idle = nullptr;
    window.reset();
    root.reset();
    MEventQueue::Global().ExecutePendingEvents();
    module.reset();
    MWindowSystemHeadless::UseSystemClock();
    MGUIOptions::ResetToBuiltIn();
}

void HeadlessGui::Relayout()
{
    if (window->Is(MControl::LaidOut))
        window->InvalidateLayout();
    Pump();
}

void HeadlessGui::Pump()
{
    system->Pump();
    MEventQueue::Global().ExecutePendingEvents();
}

void HeadlessGui::Press(int32_t button, int32_t x, int32_t y, uint8_t modifiers)
{
    // Presses a second apart: no two of them make a double click.
    if (separatePresses)
        MWindowSystemHeadless::SetTime(MWindowSystemHeadless::FakeNow() + 1000);
    system->SetModifiers(modifiers);
    system->InjectMove(window.get(), x, y);
    system->InjectButton(window.get(), button, true, x, y);
    Pump();
}

void HeadlessGui::Release(int32_t button, int32_t x, int32_t y, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectButton(window.get(), button, false, x, y);
    Pump();
}

void HeadlessGui::Click(int32_t button, int32_t x, int32_t y, uint8_t modifiers)
{
    Press(button, x, y, modifiers);
    Release(button, x, y, modifiers);
}

void HeadlessGui::Move(int32_t x, int32_t y, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectMove(window.get(), x, y);
    Pump();
}

void HeadlessGui::Wheel(int32_t x, int32_t y, int32_t delta, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectMove(window.get(), x, y);
    system->InjectWheel(window.get(), delta);
    Pump();
}

void HeadlessGui::Key(int32_t key, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectKey(key, true);
    system->InjectKey(key, false);
    Pump();
}

std::vector<MControl*> HeadlessGui::Popups()
{
    std::vector<MControl*> out;
    // Popups are top-level windows owned by the window of the control that opened them.
    for (MControl* owned : window->GetOwnedWindows())
        if (system->FindWindow(owned) && system->FindWindow(owned)->visible)
            out.push_back(owned);
    if (out.empty())
        throw MException(MString(), MString("No popup is shown."));
    return out;
}

} // namespace thrumwell::test
