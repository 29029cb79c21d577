#include "HeadlessGui.h"

namespace thrumwell::test
{
std::unique_ptr<MWindowsModule> HeadlessGui::MakeModule()
{
    auto made = std::make_unique<RecordingHelpModule>();
    helpModule = made.get();
    return made;
}

void HeadlessGui::SetUp()
{
    HeadlessTest::SetUp();
    window = MakeWindow("Main", MSize{400, 300});
    window->Show();
    // The desktop gives the shown window the keyboard focus.
    system->InjectFocus(system->GetNativeHandle(window));
    Pump();
}

void HeadlessGui::TearDown()
{
    system->idle = nullptr;
    HeadlessTest::TearDown();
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
    system->InjectMove(window, x, y);
    system->InjectButton(window, button, true, x, y);
    Pump();
}

void HeadlessGui::Release(int32_t button, int32_t x, int32_t y, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectButton(window, button, false, x, y);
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
    system->InjectMove(window, x, y);
    Pump();
}

void HeadlessGui::Wheel(int32_t x, int32_t y, int32_t delta, uint8_t modifiers)
{
    system->SetModifiers(modifiers);
    system->InjectMove(window, x, y);
    system->InjectWheel(window, delta);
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
    // Popups are top-level windows owned by the window of the control that opened them.
    std::vector<MControl*> out;
    for (MControl* owned : window->GetOwnedWindows())
        if (system->FindWindow(owned) && system->FindWindow(owned)->visible)
            out.push_back(owned);
    if (out.empty())
        throw MException(MString(), MString("No popup is shown."));
    return out;
}
} // namespace thrumwell::test
