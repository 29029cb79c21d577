// The GUI module, the window manager with its timer tick, style instances and the screen fit.

#include "WindowingFixture.h"

#include "core/errors/MException.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"
#include "windowing/styles/MStyleBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace thrumwell::test;

namespace
{
// A headless system that counts its initialisations or refuses them.
class CountingSystem : public MWindowSystemHeadless
{
public:
    // Counts the attempt before it can refuse, so a refused start-up is counted too. The exception
    // leaves before the base Init runs, and its second text is what the warning shows after
    // "Error: " in FailedStartUpLeavesNothingAndCanBeRepeated.
    void Init(MWindows* manager) override
    {
        ++inits;
        if (refuse)
            throw MException(MString(), MString("No display."));
        MWindowSystemHeadless::Init(manager);
    }
    // Writes its entry before handing the call on, so TickOrder can see where in the tick the
    // invalidation reaches the window system.
    void InvalidateWindowRect(MControlBase* control, const MRect* rect) override
    {
        if (log)
            log->push_back("flush");
        MWindowSystemHeadless::InvalidateWindowRect(control, rect);
    }
    int32_t inits = 0;
    bool refuse = false;
    // Not owned. Null, the default, turns logging off.
    std::vector<std::string>* log = nullptr;
};

// A style that logs the size factors it is loaded with.
std::vector<double> g_loadedFactors;
class LoggingStyle : public MStyleBase
{
public:
    // Logs after the base class has taken the settings. A missing Resize is logged as 1.0 and a
    // missing Style leaves styleName empty, so the fit test can tell each step from the fallback.
    void LoadStyle(const MXMLItem& settings) override
    {
        MStyleBase::LoadStyle(settings);
        const MXMLAttribute* resize = settings.FindAttribute(MXMLKey(MString("Resize")));
        const MXMLAttribute* name = settings.FindAttribute(MXMLKey(MString("Style")));
        g_loadedFactors.push_back(resize ? resize->value.ToDouble() : 1.0);
        styleName = name ? Str(name->value.ToString()) : std::string();
    }
    // A clone starts with an empty styleName and adds nothing to g_loadedFactors until LoadStyle
    // runs on it.
    MStyleBase* Clone() const override { return new LoggingStyle(); }
    std::string styleName;
};
MStyleBase* NewLoggingStyle()
{
    return new LoggingStyle();
}

// With a module this gives the path of that module's own file, with null the path of the file
// shared by all products.
std::string UserFile(const MModule* module, const char* name)
{
    return Str(module ? MModule::GetDataPath_File_User(module, MString::FromCString(name), false)
                      : MModule::GetDataPath_File_User(MString::FromCString(name), false));
}

// Creates the missing parent folders, then replaces the file. The path must contain a slash:
// without one, folder would be the whole path and a directory would be made under the file's name.
void WriteFile(const std::string& path, const std::string& text)
{
    std::string folder = path.substr(0, path.rfind('/'));
    // Starts at 1 to skip the leading slash. For "/a/b/c.cfg" the loop makes "/a" and the mkdir
    // after it makes "/a/b". Results are ignored because a folder that already exists is fine.
    for (size_t at = 1; (at = folder.find('/', at)) != std::string::npos; ++at)
        mkdir(folder.substr(0, at).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::ofstream(path, std::ios::binary) << text;
}

class ManagerTest : public ::testing::Test
{
protected:
    // Options, warning sink and clock are process-wide, so each test sets them afresh. The fake
    // clock starts at 1000, the base that TickOrder counts from.
    void SetUp() override
    {
        MGUIOptions::ResetToBuiltIn();
        Warnings().clear();
        MSetWarningSink([](const MString& text) { Warnings().push_back(Str(text)); });
        MWindowSystemHeadless::UseFakeClock(1000);
    }
    // Undoes the process-wide hooks, including the style factory that ScreenFitSequences installs,
    // so that the next test does not inherit them.
    void TearDown() override
    {
        MWindowSystemHeadless::UseSystemClock();
        MSetWarningSink(nullptr);
        MSetStyleFactory(nullptr);
    }
};
} // namespace

TEST_F(ManagerTest, ModulesShareOneManager)
{
    auto first = std::make_unique<MWindowsModule>(MString("Product A"));
    MWindows* manager = MWindows::Instance.load();
    ASSERT_NE(manager, nullptr);
    auto second = std::make_unique<MWindowsModule>(MString("Product B"));
    EXPECT_EQ(MWindows::Instance.load(), manager);
    EXPECT_EQ(manager->refCount.load(), 2);
    // The module that brought the manager into being goes first. The manager must stay, since the
    // reference count decides its life and not its creator.
    first.reset();
    EXPECT_EQ(MWindows::Instance.load(), manager);
    EXPECT_EQ(manager->refCount.load(), 1);
    second.reset();
    EXPECT_EQ(MWindows::Instance.load(), nullptr);
}

TEST_F(ManagerTest, StartUpOnceAndTheSystemOnce)
{
    MWindowsModule first(MString("Product A"));
    MWindowsModule second(MString("Product B"));
    auto* system = new CountingSystem();
    first.InitGUISubsystem(nullptr, nullptr, system);
    MControlBase* root = first.rootControl;
    MStyleBase* style = first.defaultStyle;
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->flags & MControlBase::RootFlag);
    ASSERT_NE(style, nullptr);
    // A repeated start-up must change nothing: root control and style stay the same objects, and
    // the null system does not replace the installed one.
    first.InitGUISubsystem(nullptr, nullptr, nullptr);
    EXPECT_EQ(first.rootControl, root);
    EXPECT_EQ(first.defaultStyle, style);
    second.InitGUISubsystem(nullptr, nullptr, new CountingSystem()); // dropped: one is installed
    EXPECT_EQ(MWindows::Instance.load()->windowSystem, system);
    EXPECT_EQ(system->inits, 1);
    // Equal (empty) style settings: one shared instance.
    EXPECT_EQ(second.defaultStyle, style);
    // One reference for each module. A third would mean that the repeated call on the first module
    // had taken the style again.
    EXPECT_EQ(style->refCount.load(), 2);
}

TEST_F(ManagerTest, FailedStartUpLeavesNothingAndCanBeRepeated)
{
    MWindowsModule module(MString("Product A"));
    auto* refusing = new CountingSystem();
    refusing->refuse = true;
    // The failure is reported both ways: one warning for the user, and the exception still reaches
    // the caller.
    EXPECT_THROW(module.InitGUISubsystem(nullptr, nullptr, refusing), MException);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "Could not initialize the GUI subsystem.\n\nError: No display.");
    EXPECT_EQ(module.rootControl, nullptr);
    EXPECT_EQ(module.defaultStyle, nullptr);
    // The refused system must not stay installed. If it did, the retry below would have its new
    // system dropped, as happens to the second module in StartUpOnceAndTheSystemOnce.
    EXPECT_EQ(MWindows::Instance.load()->windowSystem, nullptr);
    auto* working = new CountingSystem();
    module.InitGUISubsystem(nullptr, nullptr, working);
    EXPECT_EQ(MWindows::Instance.load()->windowSystem, working);
    EXPECT_NE(module.rootControl, nullptr);
}

TEST_F(ManagerTest, StyleSettingsFiles)
{
    MWindowsModule module(MString("Style Files"));
    module.SetDataFolderName(MString("Style Files"));
    const std::string shared = UserFile(nullptr, "StyleSettingsV13.cfg");
    const std::string own = UserFile(&module, "StyleSettingsV13.cfg");
    WriteFile(shared, R"(<StyleConfiguration Style="Shared"/>)");
    // Clears a file that an earlier run may have left, because an own file would win over the
    // shared one.
    std::remove(own.c_str());
    MXMLItem settings;
    // True goes with source 0, the shared file. Below, false goes with source 1 and is no failure:
    // the module's own file was read.
    EXPECT_TRUE(module.LoadStyleSettings(settings));
    EXPECT_EQ(module.styleSettingsSource, 0);
    EXPECT_EQ(Str(settings.GetAttributeText(MXMLKey(MString("Style")), MString())), "Shared");

    WriteFile(own, R"(<StyleConfiguration Style="Own"/>)");
    MXMLItem mine;
    EXPECT_FALSE(module.LoadStyleSettings(mine));
    EXPECT_EQ(module.styleSettingsSource, 1);
    EXPECT_EQ(Str(mine.GetAttributeText(MXMLKey(MString("Style")), MString())), "Own");

    // The product's colours lay over the shared file's settings when its own file is missing.
    std::remove(own.c_str());
    MXMLItem colours;
    colours.SetAttributeInt(MXMLKey(MString("MainColor0")), 0x123456);
    module.InitGUISubsystem(&colours, nullptr, new CountingSystem());
    MXMLItem stored;
    module.defaultStyle->StoreSettings(stored);
    EXPECT_EQ(Str(stored.GetAttributeText(MXMLKey(MString("Style")), MString())), "Shared");
    EXPECT_EQ(stored.GetRequiredAttribute(MXMLKey(MString("MainColor0"))).ToInt(), 0x123456);
    // Other tests start modules as well and expect built-in styles, so the shared file must not
    // outlive this one.
    std::remove(shared.c_str());
}

TEST_F(ManagerTest, StyleCountsAndCopyOnWrite)
{
    MWindowsModule module(MString("Styles"));
    MWindows* manager = MWindows::Instance.load();
    MStyleBase* registered = new MBasicStyle();
    manager->AddStyle(registered);
    EXPECT_EQ(registered->refCount.load(), 1);
    MXMLItem empty;
    // Empty settings match the registered basic style, so the lookup returns that instance and
    // adds a reference instead of creating a second one.
    EXPECT_EQ(manager->GetStyleInstance(&module, empty), registered);
    EXPECT_EQ(registered->refCount.load(), 2);

    // Unique with two holders: a registered copy with count 1, the source keeps 1.
    MStyleBase* unique = manager->MakeStyleUnique(registered);
    EXPECT_NE(unique, registered);
    EXPECT_EQ(unique->refCount.load(), 1);
    EXPECT_EQ(registered->refCount.load(), 1);
    EXPECT_EQ(manager->styleRegistry.GetCount(), 2);
    // Unique with one holder: itself.
    EXPECT_EQ(manager->MakeStyleUnique(unique), unique);
    EXPECT_EQ(manager->styleRegistry.GetCount(), 2);

    MXMLItem other;
    other.SetAttributeText(MXMLKey(MString("Style")), MString("Other"));
    MStyleBase* third = manager->GetStyleInstance(&module, other);
    EXPECT_NE(third, registered);
    EXPECT_EQ(manager->styleRegistry.GetCount(), 3);
    // Each of these styles has one holder left, so every release takes its style out of the
    // registry: 3 entries become 1 after two calls and 0 after the last.
    manager->ReleaseStyle(third);
    manager->ReleaseStyle(unique);
    EXPECT_EQ(manager->styleRegistry.GetCount(), 1);
    manager->ReleaseStyle(registered);
    EXPECT_EQ(manager->styleRegistry.GetCount(), 0);
}

// The tick: timer event, queued events, pending controls, flushes; nothing while a warning
// box is open; one failing handler does not stop the rest.
TEST_F(ManagerTest, TickOrder)
{
    MWindowsModule module(MString("Ticks"));
    auto* system = new CountingSystem();
    std::vector<std::string> log;
    system->log = &log;
    module.InitGUISubsystem(nullptr, nullptr, system);
    MWindows* manager = MWindows::Instance.load();

    struct Handlers : MEventTarget
    {
        std::vector<std::string>* log;
        void Fail(MEventPayload*) { throw std::runtime_error("handler failure"); }
        void Timer(MEventPayload*) { log->push_back("timer"); }
        void Queued(MEventPayload*) { log->push_back("queued"); }
    } handlers;
    handlers.log = &log;
    // The failing handler is connected first, so a "timer" entry in the log proves that its
    // exception did not stop the handlers behind it.
    manager->timerEvent.Connect(&handlers, &Handlers::Fail);
    manager->timerEvent.Connect(&handlers, &Handlers::Timer);
    MBareEvent posted;
    posted.Connect(&handlers, &Handlers::Queued);

    TestWindow window(&module);
    window.size = MSize{40, 30};
    window.CreateNativeWindow(true, false);
    auto pending = std::make_unique<TestWindow>(&module);
    pending->window = &window;
    TestWindow gone(&module);
    manager->AddPending(pending.get());
    manager->AddPending(&gone);
    // Taken off the list before the tick, so its invalidation count must stay 0.
    manager->RemovePending(&gone); // as its destructor does

    WarningBoxOpen = 1;
    // Posted while the warning box is open: the event must wait in the queue and not get lost, as
    // it is expected once the box has closed.
    posted.Post(nullptr, MEventPayload{});
    // The clock moves just once, 25 ms on. Both OnTimer calls see the time 1025, so the tick
    // skipped for the warning box must not use up the interval, or the second call would have
    // nothing to do.
    MWindowSystemHeadless::SetTime(1000 + 25);
    manager->OnTimer();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pending->invalidations, 0);
    WarningBoxOpen = 0;

    manager->OnTimer();
    EXPECT_EQ(pending->invalidations, 1);
    EXPECT_EQ(gone.invalidations, 0);
    // Exactly three entries: each stage ran once, and the blocked tick left nothing behind to run
    // twice.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "timer");
    EXPECT_EQ(log[1], "queued");
    EXPECT_EQ(log[2], "flush");
    window.DestroyNativeWindow();
}

TEST_F(ManagerTest, WaitCursorShowsAtOnce)
{
    MWindowsModule module(MString("Cursor"));
    auto* system = new MWindowSystemHeadless();
    module.InitGUISubsystem(nullptr, nullptr, system);
    TestWindow window(&module);
    window.CreateNativeWindow(true, false);
    system->Activate(&window);
    // No message is pumped and no tick is run here, so the active window's cursor update has to
    // come from the call itself. The forced cursor is 1 while waiting and -1 when none is forced.
    MWindows::BeginWaitCursor();
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), 1);
    EXPECT_EQ(window.cursorUpdates, 1);
    MWindows::EndWaitCursor();
    EXPECT_EQ(MWindows::Instance.load()->GetForcedCursor(), -1);
    EXPECT_EQ(window.cursorUpdates, 2);
}

// The screen fit walks the size factor down in steps of 0.2 to its floor, then falls back to
// the compact style with default colours.
TEST_F(ManagerTest, ScreenFitSequences)
{
    // Must come before the modules start, since the casts to LoggingStyle below rely on every
    // style being made by this factory.
    MSetStyleFactory(&NewLoggingStyle);
    struct Case
    {
        const char* name;
        double resize;
        double screenDPI;
        // For example, 12 lets the window fit at a factor of 1.2 or less, and 100 lets it fit at
        // the starting factor.
        int32_t fitsFrom; // the window fits once the factor is at most this (in 1/10), 0 never
        std::vector<double> factors;
        bool fallback;
        bool result;
    };
    // At 192 DPI the screen scale is 192 / 96 = 2, so a factor of 1.0 can still go to 0.8 and 0.6;
    // at 96 DPI 1.0 is already the floor. The fallback rows expect false because with fitsFrom 0
    // the window stays too large even in the compact style.
    const Case cases[] = {
        {"already fits", 1.0, 96, 100, {}, false, true},
        {"scale 1, resize 1: fallback at once", 1.0, 96, 0, {}, true, false},
        {"scale 2: 0.8 then 0.6", 1.0, 192, 0, {0.8, 0.6}, true, false},
        {"resize 1.6: 1.4, 1.2, 1.0", 1.6, 96, 0, {1.4, 1.2, 1.0}, true, false},
        {"resize 0.05 counts as 1.0", 0.05, 96, 0, {}, true, false},
        {"fits at 1.2", 1.6, 96, 12, {1.4, 1.2}, false, true},
    };
    for (const Case& c : cases)
    {
        MWindowsModule module(MString("Fit"));
        auto* system = new MWindowSystemHeadless();
        system->screenDPI = c.screenDPI;
        // Edges are inclusive, so this is 1000 by 800: the 500 by 400 window fits and the 2000 by
        // 2000 one does not.
        system->workArea = MRect{0, 0, 999, 799};
        MXMLItem settings;
        settings.SetAttributeDouble(MXMLKey(MString("Resize")), c.resize);
        module.InitGUISubsystem(&settings, nullptr, system);
        auto* style = static_cast<LoggingStyle*>(module.defaultStyle);
        ASSERT_NE(style, nullptr);
        TestWindow window(&module);
        // Reads the module's current style at each call, because the fit changes the factor and
        // may put another style in place. The small tolerance absorbs the rounding of repeated 0.2
        // steps, so that 1.2 still counts as 12 tenths.
        window.measure = [&] {
            const double factor = module.defaultStyle->GetScale();
            const bool fits = c.fitsFrom > 0 && factor * 10 <= c.fitsFrom + 1e-9;
            return fits ? MSize{500, 400} : MSize{2000, 2000};
        };
        // Drops what start-up logged, leaving the loads made by the fit.
        g_loadedFactors.clear();
        const bool result = module.EnsureWindowFitsTheScreen(&window, false, 0, 50);
        EXPECT_EQ(result, c.result) << c.name;
        // The fallback loads a style too and logs it last, so that entry is not a step. If the
        // expected fallback never loads, 0 - 1 wraps to a huge number and the assertion below
        // stops the test.
        const size_t steps = g_loadedFactors.size() - (c.fallback ? 1 : 0);
        ASSERT_EQ(steps, c.factors.size()) << c.name;
        for (size_t i = 0; i < steps; ++i)
            EXPECT_NEAR(g_loadedFactors[i], c.factors[i], 1e-9) << c.name;
        if (c.fallback)
        {
            EXPECT_EQ(static_cast<LoggingStyle*>(module.defaultStyle)->styleName, "Compact") << c.name;
        }
        if (c.fitsFrom == 100)
        {
            EXPECT_EQ(module.defaultStyle, style) << "a window that fits leaves the style alone";
        }
    }
}

// Two plug-in instances creating their GUI modules on two threads share one manager.
TEST_F(ManagerTest, ModulesFromTwoThreads)
{
    // Repeated because a race shows up only with some timings. Each round begins without a
    // manager, so both threads compete to create it.
    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<MWindowsModule> a, b;
        std::thread one([&] { a = std::make_unique<MWindowsModule>(MString("Thread A")); });
        std::thread two([&] { b = std::make_unique<MWindowsModule>(MString("Thread B")); });
        one.join();
        two.join();
        ASSERT_NE(MWindows::Instance.load(), nullptr);
        EXPECT_EQ(MWindows::Instance.load()->refCount.load(), 2);
        // The two releases overlap as well. Whichever comes last has to remove the manager, and
        // Instance must be null before the next round.
        std::thread three([&] { a.reset(); });
        b.reset();
        three.join();
        EXPECT_EQ(MWindows::Instance.load(), nullptr);
    }
}
