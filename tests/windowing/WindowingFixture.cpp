/*
 * Runs each test against one GUI module on the headless window system. SetUp puts the options,
 * warning sink and fake clock in place before the module starts, and TearDown destroys the module
 * before it gives them back. Windows come from MakeWindow, and their paint dispatches log the
 * dirty area and draw a fixed picture clipped to it.
 */
#include "WindowingFixture.h"

#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"

namespace thrumwell::test
{

std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

namespace
{
void CollectWarning(const MString& text)
{
    Warnings().push_back(Str(text));
}
} // namespace

void TestWindow::PerformPaintDispatch()
{
    MWindows* manager = MWindows::Instance.load();
    MDrawer* drawer = manager->windowSystem->GetDrawer(this);
    const MSize current = GetCurrentSize();
    const MRect dirty = paintAll ? MRect{0, 0, current.width - 1, current.height - 1} : paintArea;
    // Logged before the empty check, so a dispatch with nothing dirty still adds an entry to
    // paints.
    paints.push_back(dirty);
    paintArea = MRect{};
    paintAll = false;
    if (dirty.IsEmpty())
        return;
    drawer->SetClipRect(dirty);
    drawer->FillRectangle(MRect{0, 0, current.width - 1, current.height - 1}, MColor{0x20, 0x20, 0x20, 0xFF}, 12);
    drawer->FillRectangle(MRect{current.width / 4, current.height / 4, current.width * 3 / 4, current.height * 3 / 4},
                          fill, 12);
    drawer->Rectangle(MRect{0, 0, current.width - 1, current.height - 1}, MColor{0xFF, 0xFF, 0xFF, 0xFF}, 1);
}

void HeadlessTest::SetUp()
{
    MGUIOptions::ResetToBuiltIn();
    // The list is static and outlives the fixture, so entries from the previous test would
    // otherwise show up here.
    Warnings().clear();
    MSetWarningSink(&CollectWarning);
    MWindowSystemHeadless::UseFakeClock(100000);
    module = std::make_unique<MWindowsModule>(MString("Windowing Test"));
    system = new MWindowSystemHeadless();
    module->InitGUISubsystem(nullptr, nullptr, system);
}

void HeadlessTest::TearDown()
{
    module.reset();
    MWindowSystemHeadless::UseSystemClock();
    MSetWarningSink(nullptr);
    MGUIOptions::ResetToBuiltIn();
}

std::unique_ptr<TestWindow> HeadlessTest::MakeWindow(MSize size, MPoint position, bool embedded, MNativeHandle host)
{
    auto window = std::make_unique<TestWindow>(module.get());
    window->size = size;
    window->position = position;
    window->CreateNativeWindow(true, embedded);
    // The host is attached only after CreateNativeWindow has run; a zero handle leaves the window
    // without one.
    if (host)
        system->SetHostWindow(window.get(), host);
    return window;
}

} // namespace thrumwell::test
