/*
 * Builds and takes down the environment of a GUI test and offers helpers that make controls and
 * feed them input. SetUp resets the options and starts the fake clock before the module and its
 * window system exist; TearDown releases windows, root and module in that order. MakeWindow stores
 * each window in the fixture, which owns it. Send dispatches at once, while posted events wait for
 * the queue to be run.
 */
#include "GuiFixture.h"

#include "storage/settings/MGUIOptions.h"

namespace thrumwell::test
{

void GuiTest::SetUp()
{
    MGUIOptions::ResetToBuiltIn();
    MWindowSystemHeadless::UseFakeClock(100000);
    module = std::make_unique<HelpModule>();
    system = new MWindowSystemHeadless();
    module->InitGUISubsystem(nullptr, nullptr, system);
    root = MControl::CreateRoot(module.get());
}

void GuiTest::TearDown()
{
    windows.clear();
    root.reset();
    // Events still queued run after the controls are gone but while the module exists.
    MEventQueue::Global().ExecutePendingEvents();
    module.reset();
    MWindowSystemHeadless::UseSystemClock();
    MGUIOptions::ResetToBuiltIn();
}

MControl* GuiTest::MakeWindow(const char* id, MSize size, MPoint position)
{
    auto* win = new MControl(root.get(), MString::FromCString(id));
    windows.emplace_back(win);
    win->SetFlag(MControl::AutoSaveState, false);
    // Resizable in both directions whatever its (absent) layouts say.
    win->SetFlag(MControl::ResizableRequest, false);
    // Stays at the position when shown.
    win->SetFlag(MControl::MoveToScreenCentre, false);
    win->CreateWindow(nullptr, MString::FromCString(id), 0, position, size, false);
    win->SetFlag(MControl::ResizableX, true);
    win->SetFlag(MControl::ResizableY, true);
    win->size = size;
    return win;
}

MControl* GuiTest::MakeChild(MControl* parent, const char* id, MRect rect)
{
    auto* child = new MControl(parent, MString::FromCString(id));
    child->position = MPoint{rect.left, rect.top};
    // Rectangle edges are inclusive: 10 to 59 is 50 wide.
    child->size = MSize{rect.right - rect.left + 1, rect.bottom - rect.top + 1};
    child->SetFlag(MControl::TabStop, true);
    // A child added after the layout pass needs another one.
    if (parent->GetWindowControl()->Is(MControl::LaidOut))
        parent->GetWindowControl()->InvalidateLayout();
    return child;
}

int32_t GuiTest::Send(MControl* win, int32_t type, int32_t x, int32_t y, uint8_t state, int32_t key)
{
    MInputEvent event;
    event.target = win;
    event.type = type;
    event.x = x;
    event.y = y;
    event.state = state;
    event.key = key;
    return win->DispatchEvent(event);
}

int32_t GuiTest::Key(MControl* win, int32_t key, bool down, uint8_t state)
{
    return Send(win, down ? MInputEvent::KeyDown : MInputEvent::KeyUp, 0, 0, state, key);
}

} // namespace thrumwell::test
