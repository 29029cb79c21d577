// The desktop's file chooser over the session bus, against a small fake portal on a private
// bus (a dbus-daemon the test starts): what the request carries, each way the answer comes
// back (always after the call returned, from the GUI's timer), a Response from a peer that is
// not the portal, a portal that never answers (bounded wait, the request closed), a caller that
// goes first, and the own dialog standing in when no portal, no bus or a silent bus answers.

#include "BrowsersFixture.h"

#include "core/containers/MFileTypeList.h"
#include "core/memory/MBuffer.h"
#include "gui/browsers/dialogs/MNativeFileDialog.h"
#include "support/Xvfb.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Each test points DBUS_SESSION_BUS_ADDRESS at a bus of its choosing, calls ShowNativeFileDialog
// and pumps the GUI until PendingRequests drops to zero. PrivateBus supplies the daemon, and
// FakePortal claims the portal's name on it and records the request from its own thread, so a test
// reads those records under the portal's mutex. RecordingFallback takes the place of the own
// dialog and notes its calls in g_fallback. The bus must be up before the portal connects, and the
// portal before the dialog is shown. The environment variable and the static settings of
// MNativeFileDialog are shared by the whole process, so they are put back afterwards.
extern char** environ;

using namespace thrumwell::test;

namespace
{
// Opens a separate connection to the given address and hands the caller the reference to release;
// null when it can't be created or started. A fresh connection each time matters, because the
// portal and its impostor need different unique names on the bus.
sd_bus* Connect(const std::string& address)
{
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    sd_bus_set_address(bus, address.c_str());
    // Marks the peer as a message bus, so that sd-bus says Hello and gets a unique name; without
    // it the connection would be treated as a direct peer link.
    sd_bus_set_bus_client(bus, 1);
    if (sd_bus_start(bus) < 0)
    {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// A dbus-daemon of the test's own on a socket in a temporary folder.
class PrivateBus
{
public:
    // Writes the configuration, starts the daemon and polls until it accepts a connection. When
    // the program is missing or never gets ready, address stays empty and Running() answers false,
    // which the tests turn into a skip.
    explicit PrivateBus(const std::string& folder)
    {
        const std::string socket = folder + "/bus";
        const std::string config = folder + "/bus.conf";
        // The policy lets any client own any name, which FakePortal needs to claim
        // org.freedesktop.portal.Desktop, and lets the second peer's signal reach the dialog's
        // connection.
        Touch(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>session</type><listen>unix:path=" +
                          socket +
                          "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                          "<allow own=\"*\"/></policy></busconfig>\n");
        const std::string configArgument = "--config-file=" + config;
        // With --nofork the daemon stays the spawned process itself, so m_pid is the one the
        // destructor has to stop.
        const char* argv[] = {"dbus-daemon", configArgument.c_str(), "--nofork", "--nopidfile", nullptr};
        // Its complaints about resource limits in a container are not the test's business.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            // After a failed spawn the content of m_pid is unspecified; zero keeps the destructor
            // from signalling some other process.
            m_pid = 0;
            return;
        }
        // Ready once a client gets through (the socket may exist before the daemon listens).
        const std::string candidate = "unix:path=" + socket;
        // At most 1000 tries with 10 ms between them, so a daemon that never listens costs about
        // ten seconds and not a hang.
        for (int i = 0; i < 1000; ++i)
        {
            if (sd_bus* probe = Connect(candidate))
            {
                sd_bus_flush_close_unref(probe);
                // Set only after a probe got through, so a non-empty address means that the daemon
                // was accepting clients.
                address = candidate;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PrivateBus()
    {
        // The check matters beyond tidiness: kill with pid 0 would signal the test's whole process
        // group. Waiting afterwards reaps the child, so no zombie is left and the socket's folder
        // is not removed under a running daemon.
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Running() const { return m_pid > 0 && !address.empty(); }
    std::string address;

private:
    pid_t m_pid = 0;
};

// The portal's file chooser as far as the dialog uses it.
class FakePortal
{
public:
    // How OnCall treats a request: Respond replies and sends the Response signal right behind it,
    // Silent sends the reply alone.
    enum Mode
    {
        Respond,
        Silent,
        Slow, // replies only after 600 ms, then stays silent
    };
    struct Filter
    {
        std::string name;
        std::vector<std::string> globs;
    };

    // Registers the objects, takes the portal's name and only then starts the thread that serves
    // calls. If either connection fails it returns early with no thread running, and Ready() tells
    // the test.
    FakePortal(const std::string& address, Mode mode, uint32_t code, std::string uri, bool rogueFirst)
        : m_mode(mode), m_code(code), m_uri(std::move(uri)), m_rogueFirst(rogueFirst)
    {
        m_bus = Connect(address);
        m_rogue = Connect(address);
        if (!m_bus || !m_rogue)
            return;
        // Static because sd-bus keeps a pointer to the table and does not copy it. The signature
        // ssa{sv} stands for parent window, title and a dictionary of options; the reply is the
        // request's object path.
        static const sd_bus_vtable chooser[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &FakePortal::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", &FakePortal::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        static const sd_bus_vtable request[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Close", "", "", &FakePortal::OnClose, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser", chooser, this);
        // A fallback table serves every path below the prefix. The request paths depend on the
        // caller's name and token, so they can't be registered in advance.
        sd_bus_add_fallback_vtable(m_bus, nullptr, "/org/freedesktop/portal/desktop/request",
                                   "org.freedesktop.portal.Request", request, nullptr, this);
        // This call waits for the daemon's reply, so the name is owned once the constructor
        // returns and a dialog shown next finds the portal.
        sd_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", 0);
        // From here on this thread alone drives m_bus until the destructor has joined it. It
        // empties the queue, then waits at most 20000 microseconds, so a stop request is noticed
        // within about 20 ms when the thread is idle.
        m_thread = std::thread([this] {
            while (!m_stop)
            {
                while (sd_bus_process(m_bus, nullptr) > 0)
                {}
                sd_bus_wait(m_bus, 20000);
            }
        });
    }
    ~FakePortal()
    {
        m_stop = true;
        // Joined before the connections are released, since the thread may still be inside
        // sd_bus_process; not joinable when the constructor gave up early.
        if (m_thread.joinable())
            m_thread.join();
        if (m_bus)
            sd_bus_flush_close_unref(m_bus);
        if (m_rogue)
            sd_bus_flush_close_unref(m_rogue);
    }
    bool Ready() const { return m_bus && m_rogue; }

    // Guards the recorded request below, which the portal's thread writes and the test reads. The
    // counter of Close calls is atomic instead, so tests can poll it without the lock.
    std::mutex mutex;
    std::string method, parent, title, token;
    bool modal = false;
    std::vector<Filter> filters;
    std::atomic<int> closed{0};

private:
    // Runs on the portal's thread for both OpenFile and SaveFile: records the arguments, derives
    // the request path, then replies and signals according to the mode. The lock is held to the
    // end, so a test that gets it and finds method filled sees a complete request. Returning 1
    // tells sd-bus that the call was handled.
    static int OnCall(sd_bus_message* m, void* context, sd_bus_error*)
    {
        auto& self = *static_cast<FakePortal*>(context);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.method = sd_bus_message_get_member(m);
        // The strings read from a message belong to the message, so they are copied into the
        // members before the handler returns.
        const char *parent = nullptr, *title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        self.parent = parent;
        self.title = title;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Entering a container returns 0 at the end of the array, which ends the loop. Each entry
        // must be read or skipped completely, or leaving it fails.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0)
        {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string name = key;
            if (name == "handle_token")
            {
                const char* token = nullptr;
                sd_bus_message_read(m, "v", "s", &token);
                self.token = token;
            }
            else if (name == "modal")
            {
                // sd-bus stores a D-Bus boolean in an int; passing the address of a bool would let
                // it write past the variable.
                int modal = 0;
                sd_bus_message_read(m, "v", "b", &modal);
                self.modal = modal != 0;
            }
            else if (name == "filters")
            {
                // The variant holds an array of filters, each a name with a list of (kind,
                // pattern) pairs. The patterns are kept and the kind is dropped.
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                while (sd_bus_message_enter_container(m, 'r', "sa(us)") > 0)
                {
                    Filter filter;
                    const char* filterName = nullptr;
                    sd_bus_message_read(m, "s", &filterName);
                    filter.name = filterName;
                    sd_bus_message_enter_container(m, 'a', "(us)");
                    uint32_t kind = 0;
                    const char* glob = nullptr;
                    while (sd_bus_message_read(m, "(us)", &kind, &glob) > 0)
                        filter.globs.push_back(glob);
                    sd_bus_message_exit_container(m);
                    sd_bus_message_exit_container(m);
                    // Filters pile up over calls while the other fields are overwritten, so tests
                    // that count them use a new FakePortal for each dialog.
                    self.filters.push_back(filter);
                }
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            }
            else
                sd_bus_message_skip(m, "v");
            sd_bus_message_exit_container(m);
        }
        // Builds the path the portal convention prescribes, which the caller can work out before
        // the reply arrives. The leading colon is skipped and dots become underscores: sender
        // :1.42 with token t gives .../request/1_42/t.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender)
            if (c == '.')
                c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + self.token;
        // The false answer has the right path, interface and code 0, and differs from the real one
        // in its sender and its URI. It is flushed before the reply is even queued.
        if (self.m_rogueFirst)
        {
            // Another peer on the bus answers in the portal's place.
            sd_bus_emit_signal(self.m_rogue, path.c_str(), "org.freedesktop.portal.Request", "Response",
                               "ua{sv}", uint32_t(0), 1, "uris", "as", 1, "file:///etc/passwd");
            sd_bus_flush(self.m_rogue);
        }
        if (self.m_mode == Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // The reply goes out before the signal, on the same connection, so the caller receives
        // them in that order.
        sd_bus_reply_method_return(m, "o", path.c_str());
        if (self.m_mode == Respond)
            sd_bus_emit_signal(self.m_bus, path.c_str(), "org.freedesktop.portal.Request", "Response",
                               "ua{sv}", self.m_code, 1, "uris", "as", 1, self.m_uri.c_str());
        return 1;
    }
    // Counts a Close on any request path and confirms it with an empty reply. It takes no lock, as
    // the counter is atomic.
    static int OnClose(sd_bus_message* m, void* context, sd_bus_error*)
    {
        ++static_cast<FakePortal*>(context)->closed;
        return sd_bus_reply_method_return(m, "");
    }

    Mode m_mode;
    uint32_t m_code;
    std::string m_uri;
    bool m_rogueFirst;
    sd_bus* m_bus = nullptr;
    sd_bus* m_rogue = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct FallbackCall
{
    int calls = 0;
    bool save = false;
    std::string title;
    MFileTypeList* filters = nullptr;
};
// RecordingFallback is a free function without an object to write to, hence a global; SetUp clears
// it so that counts don't carry over between tests.
FallbackCall g_fallback;

// Answers at once with a fixed path that no fake portal sends, so the result alone shows which of
// the two dialogs answered.
void RecordingFallback(MControl*, bool save, const MString& title, MFileTypeList* filters,
                       std::function<void(const MString&)> answer)
{
    ++g_fallback.calls;
    g_fallback.save = save;
    g_fallback.title = Str(title);
    g_fallback.filters = filters;
    answer(MString("/chosen/by/own dialog.xml"));
}

// Runs the GUI's timers until no request waits for the portal any more (real time passes for
// the bus meanwhile); false when one still waits after 20 s.
bool RunRequests(const std::function<void()>& pump)
{
    // Measured with the steady clock, because the bus and the portal's thread run in real time
    // whatever the GUI's clock does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (MNativeFileDialog::PendingRequests() > 0 && std::chrono::steady_clock::now() < end)
    {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return MNativeFileDialog::PendingRequests() == 0;
}
} // namespace

class NativeFileDialogTest : public BrowsersTest
{
protected:
    // The old address is copied, since a later setenv may invalidate the pointer from getenv.
    // Whether it was set is kept apart, so that an unset variable is not restored as an empty one.
    void SetUp() override
    {
        BrowsersTest::SetUp();
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        m_oldAddress = old ? old : "";
        m_hadAddress = old != nullptr;
        g_fallback = FallbackCall{};
        MNativeFileDialog::fallback = &RecordingFallback;
    }
    void TearDown() override
    {
        if (m_hadAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Puts back the real dialog and the timeouts that tests shorten; they are static and would
        // otherwise reach every later test in the process.
        MNativeFileDialog::fallback = &MNativeFileDialog::RunOwnFileDialog;
        MNativeFileDialog::responseTimeoutSeconds = 3600;
        MNativeFileDialog::callTimeoutMilliseconds = 5000;
        BrowsersTest::TearDown();
    }
    // Shows the desktop's dialog and runs it to its end: the answer, "<none>" without one.
    std::string Choose(MControl* control, bool save, const char* title, MFileTypeList* filters)
    {
        // The answer is written through a reference to this local, so the request has to end
        // before the function returns. The marker tells no answer at all from an empty path.
        std::string answer = "<none>";
        ShowNativeFileDialog(control, save, S(title), filters,
                             [&](const MString& path) { answer = Str(path); });
        EXPECT_TRUE(RunRequests([this] { system->Advance(20); })) << "the request never ended";
        return answer;
    }
    // A private bus, pointed at by the session bus address; skips when dbus-daemon is missing.
    bool StartBus()
    {
        bus = std::make_unique<PrivateBus>(dir.Path());
        if (!bus->Running())
            return false;
        // The variable is changed only for a daemon that runs, and must be set before a dialog is
        // shown.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
        return true;
    }

    // Held by the fixture, so the daemon outlives the FakePortal objects that are local to the
    // test bodies.
    std::unique_ptr<PrivateBus> bus;

private:
    std::string m_oldAddress;
    bool m_hadAddress = false;
};

TEST_F(NativeFileDialogTest, ThePortalGetsTheRequestAndItsAnswerComesBackAsAPath)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    MFileTypeList audio;
    // The extensions come back as AIF before wav, each letter as a pair of both cases; the type
    // without an extension becomes the pattern *.
    audio.Add(MString("Audio files"), MString("wav;AIF"));
    audio.Add(MString("Anything"), MString());

    struct Case
    {
        const char* name;
        bool save;
        uint32_t code;
        const char* uri;
        bool rogue;
        const char* expected;
    };
    // Response code 0 means success and 1 cancelled. The cancelled case still carries a usable
    // URI, which shows that the code decides; the sftp case succeeds but names no local file, so
    // it ends without an answer too.
    for (const Case& c :
         {Case{"open", false, 0, "file:///tmp/My%20Take.wav", false, "/tmp/My Take.wav"},
          Case{"save", true, 0, "file://localhost/home/u/shot", false, "/home/u/shot"},
          Case{"cancelled", true, 1, "file:///tmp/x.png", false, "<none>"},
          Case{"not a file", false, 0, "sftp://host/x.wav", false, "<none>"},
          Case{"another peer answers first", false, 0, "file:///tmp/real.wav", true, "/tmp/real.wav"}})
    {
        SCOPED_TRACE(c.name);
        FakePortal portal(bus->address, FakePortal::Respond, c.code, c.uri, c.rogue);
        ASSERT_TRUE(portal.Ready());
        EXPECT_EQ(Choose(owner, c.save, "Save screenshot", &audio), c.expected);
        // The portal's thread is still running and may be just leaving OnCall, so the records are
        // read under its lock.
        std::lock_guard<std::mutex> lock(portal.mutex);
        EXPECT_EQ(portal.method, c.save ? "SaveFile" : "OpenFile");
        EXPECT_EQ(portal.title, "Save screenshot");
        EXPECT_EQ(portal.parent, "") << "a headless window has no desktop window";
        EXPECT_TRUE(portal.modal);
        ASSERT_EQ(portal.filters.size(), 2u);
        EXPECT_EQ(portal.filters[0].name, "Audio files");
        EXPECT_EQ(portal.filters[0].globs, (std::vector<std::string>{"*.[aA][iI][fF]", "*.[wW][aA][vV]"}));
        EXPECT_EQ(portal.filters[1].globs, (std::vector<std::string>{"*"}));
    }
    // Neither a cancelled dialog nor an unusable URI may bring up the own dialog, as the portal
    // did take each call.
    EXPECT_EQ(g_fallback.calls, 0);

    // Without a list: all files.
    FakePortal portal(bus->address, FakePortal::Respond, 0, "file:///x", false);
    ASSERT_TRUE(portal.Ready());
    Choose(owner, false, "Open", nullptr);
    std::lock_guard<std::mutex> lock(portal.mutex);
    ASSERT_EQ(portal.filters.size(), 1u);
    EXPECT_EQ(portal.filters[0].name, "All files");
    EXPECT_EQ(portal.filters[0].globs, (std::vector<std::string>{"*"}));
}

TEST_F(NativeFileDialogTest, APortalThatNeverAnswersIsClosedAfterTheTimeout)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakePortal portal(bus->address, FakePortal::Silent, 0, "", false);
    ASSERT_TRUE(portal.Ready());
    // One second in place of the usual hour. The bound of ten seconds below lies under the twenty
    // that RunRequests allows, so a timeout that doesn't work fails here as well.
    MNativeFileDialog::responseTimeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Choose(owner, true, "Save", nullptr), "<none>");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Close still has to cross the bus after the request has ended, so it gets up to two seconds
    // to arrive.
    for (int i = 0; i < 200 && portal.closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(portal.closed.load(), 1) << "the request is taken down";
    EXPECT_EQ(g_fallback.calls, 0) << "a portal that took the call is not replaced";
}

TEST_F(NativeFileDialogTest, TheCallReturnsAtOnceAndACallerThatGoesFirstGetsNoAnswer)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakePortal portal(bus->address, FakePortal::Silent, 0, "", false);
    ASSERT_TRUE(portal.Ready());
    auto* child = new MControl(owner, MString("child"));
    int32_t answers = 0;
    const auto start = std::chrono::steady_clock::now();
    ShowNativeFileDialog(child, false, MString("Open"), nullptr, [&](const MString&) { ++answers; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "nothing waits";
    EXPECT_EQ(MNativeFileDialog::PendingRequests(), 1);
    // The call reaches the portal while the GUI runs.
    for (int i = 0; i < 2000; ++i)
    {
        // Deleting the child before the portal has the call would leave no desktop dialog to
        // close, so the loop runs until the call is recorded. As OnCall keeps the lock until it
        // has replied, a filled method also means that the reply was sent.
        system->Advance(5);
        std::lock_guard<std::mutex> lock(portal.mutex);
        if (!portal.method.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(MNativeFileDialog::PendingRequests(), 1);
    // The portal is silent, so the request is still open here; the caller's end is what has to
    // finish it.
    delete child;
    EXPECT_TRUE(RunRequests([this] { system->Advance(20); }));
    EXPECT_EQ(answers, 0);
    for (int i = 0; i < 200 && portal.closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(portal.closed.load(), 1) << "the desktop's dialog is taken down";
    EXPECT_EQ(g_fallback.calls, 0);
}

TEST_F(NativeFileDialogTest, APortalTooSlowToTakeTheCallIsReplacedAndItsLateRequestClosed)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakePortal portal(bus->address, FakePortal::Slow, 0, "", false);
    ASSERT_TRUE(portal.Ready());
    // The caller gives up after 200 ms while the portal replies after 600, so the own dialog
    // answers first and the late reply finds a request nobody wants.
    MNativeFileDialog::callTimeoutMilliseconds = 200;
    EXPECT_EQ(Choose(owner, false, "Open", nullptr), "/chosen/by/own dialog.xml");
    EXPECT_EQ(g_fallback.calls, 1);
    // The GUI's timers are not run in this loop, so Close has to get through without them once
    // Choose has returned.
    for (int i = 0; i < 300 && portal.closed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(portal.closed.load(), 1) << "no desktop dialog is left behind the own one";
}

TEST_F(NativeFileDialogTest, TheOwnDialogStandsInWhenNoPortalOrNoBusAnswers)
{
    MFileTypeList xml;
    xml.Add(MString("XML files"), MString("xml"));
    // A bus address that leads nowhere.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
    EXPECT_EQ(Choose(owner, true, "Save plugin settings", &xml), "/chosen/by/own dialog.xml");
    EXPECT_EQ(g_fallback.calls, 1);
    EXPECT_TRUE(g_fallback.save);
    EXPECT_EQ(g_fallback.title, "Save plugin settings");
    // The caller's own list arrives, compared by address.
    EXPECT_EQ(g_fallback.filters, &xml);

    // A socket that takes the connection but never answers: the handshake's wait is bounded by
    // the call timeout, not by the library's own minute and a half.
    const std::string silent = dir.File("silent-bus");
    // The listener is never accepted from. The kernel completes the connection through the
    // backlog, so connecting succeeds and the wait falls on the authentication that gets no
    // answer.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", silent.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + silent).c_str(), 1);
    MNativeFileDialog::callTimeoutMilliseconds = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Choose(owner, false, "Open", nullptr), "/chosen/by/own dialog.xml");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(g_fallback.calls, 2);
    close(listener);
    // Back to the normal limit, so that the next part ends in the own dialog because the portal is
    // missing and not because a real bus was slow.
    MNativeFileDialog::callTimeoutMilliseconds = 5000;

    // A bus without a portal on it.
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    EXPECT_EQ(Choose(owner, false, "Open", nullptr), "/chosen/by/own dialog.xml");
    // The count runs on through the three parts: dead address 1, silent socket 2, bus without a
    // portal 3.
    EXPECT_EQ(g_fallback.calls, 3);
    EXPECT_FALSE(g_fallback.save);
}

// Does without the fixture, because it needs a window system on a real X server; it therefore
// builds the module and restores the environment itself.
TEST(NativeFileDialogX11, TheDesktopDialogIsOwnedByTheCallersX11Window)
{
    Xvfb server;
    if (server.Name().empty())
        GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    // Declared after the folder, so the daemon is stopped before the folder with its socket goes
    // away.
    PrivateBus bus(dir.Path());
    if (!bus.Running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string oldAddress = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);

    MGUIOptions::ResetToBuiltIn();
    auto module = std::make_unique<MWindowsModule>(MString("Portal Test"));
    auto* system = new MWindowSystemX11(server.Name().c_str());
    module->InitGUISubsystem(nullptr, nullptr, system);
    auto root = MControl::CreateRoot(module.get());
    auto window = std::make_unique<MControl>(root.get(), MString("Owner"));
    window->SetFlag(MControl::AutoSaveState, false);
    window->CreateWindow(nullptr, MString("Owner"), 0, MPoint{50, 50}, MSize{300, 200}, false);
    auto* child = new MControl(window.get(), MString("child"));
    window->Show();
    system->ProcessPendingMessages();
    const MNativeHandle handle = system->GetNativeHandle(window.get());
    ASSERT_NE(handle, 0u);
    {
        FakePortal portal(bus.address, FakePortal::Respond, 0, "file:///tmp/x.png", false);
        ASSERT_TRUE(portal.Ready());
        std::string answer;
        // The child control is passed, yet the handle expected below is that of the window around
        // it: the parent is found from any control inside.
        ShowNativeFileDialog(child, true, MString("Save screenshot"), nullptr,
                             [&](const MString& path) { answer = Str(path); });
        // The pump handles X11 messages here, where the fixture's tests advance their system by
        // hand.
        EXPECT_TRUE(RunRequests([&] { system->ProcessPendingMessages(); }));
        EXPECT_EQ(answer, "/tmp/x.png");
        char expected[32];
        // The portal's notation for an X11 parent is the prefix and the window's number in
        // hexadecimal without 0x, so window 0x200003 becomes x11:200003.
        std::snprintf(expected, sizeof expected, "x11:%lx", static_cast<unsigned long>(handle));
        std::lock_guard<std::mutex> lock(portal.mutex);
        EXPECT_EQ(portal.parent, expected);
    }
    // The controls go first, then events still queued are run while the module exists, and the
    // module goes last.
    window.reset();
    root.reset();
    MEventQueue::Global().ExecutePendingEvents();
    module.reset();
    MGUIOptions::ResetToBuiltIn();
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(NativeFileDialogUris, OnlyLocalFileUrisWithSoundEscapesGiveAPath)
{
    struct Case
    {
        const char* uri;
        const char* path;
    };
    // Accepted are an empty host or localhost, with escapes decoded to bytes. Refused with an
    // empty path are another host or scheme, an escape that is not hexadecimal (%zz) or cut short
    // (%4), an encoded zero byte, which would end the path early, and a URI without a path.
    for (const Case& c : {Case{"file:///a/b%20c.wav", "/a/b c.wav"}, Case{"file://localhost/ok", "/ok"},
                          Case{"file:///caf%C3%A9.wav", "/caf\xC3\xA9.wav"}, Case{"file://elsewhere/x", ""},
                          Case{"http://x/y", ""}, Case{"file:///x%zz", ""}, Case{"file:///x%4", ""},
                          Case{"file:///x%00y", ""}, Case{"file:", ""}, Case{"file://", ""}})
    {
        SCOPED_TRACE(c.uri);
        MBuffer bytes = MNativeFileDialog::PathFromFileUri(c.uri).ToUTF8(false);
        // Built with the explicit size, so a zero byte inside the result would show up as a
        // difference.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize())),
                  c.path);
    }
    // The path would be 5001 characters with its slash, above the 4096 of PATH_MAX on Linux; it
    // gives an empty result and is not shortened.
    std::string longUri = "file:///" + std::string(5000, 'a');
    EXPECT_EQ(Str(MNativeFileDialog::PathFromFileUri(longUri.c_str())), "")
        << "beyond the platform's path limit";
    // Only letters have two cases, so the digit stays as it is.
    EXPECT_EQ(Str(MNativeFileDialog::CaseFreeGlob(MString("mp3"))), "*.[mM][pP]3");
}
