#pragma once

// A reparenting window manager (openbox) on an X display, for tests that must hold on a real
// desktop: started on the display given, with a configuration of its own in a temporary folder
// (no home, no session manager), and stopped on destruction. Running() is true once the window
// manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK) and managed a
// window of its own probe within the bound; Error() says why not otherwise.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The few Xlib calls the wait needs, declared as Xlib declares them: this header reaches files
// that include the GUI's own headers, where Xlib's macros (None, Bool, Status) would collide.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char*);
int XCloseDisplay(_XDisplay*);
unsigned long XInternAtom(_XDisplay*, const char*, int);
int XGetWindowProperty(_XDisplay*, unsigned long, unsigned long, long, long, int, unsigned long,
                       unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
int XFree(void*);
unsigned long XDefaultRootWindow(_XDisplay*);
unsigned long XCreateSimpleWindow(_XDisplay*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                  unsigned long, unsigned long);
int XMapWindow(_XDisplay*, unsigned long);
int XDestroyWindow(_XDisplay*, unsigned long);
int XSync(_XDisplay*, int);
}

namespace thrumwell::test
{
class WindowManager
{
public:
    explicit WindowManager(const std::string& display, int32_t boundMs = 10000)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/thrumwell-wm-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            m_error = "no temporary folder for the window manager's configuration";
            return;
        }
        m_folder = pattern;
        const std::string config = m_folder + "/rc.xml";
        // A desktop's usual mouse bindings (a press on a window focuses and raises it and still
        // reaches it), one desktop, no key bindings: the tests' keys belong to the windows.
        std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <theme><name>Clearlooks</name><animateIconify>no</animateIconify></theme>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold><doubleClickTime>500</doubleClickTime>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
        std::vector<std::string> arguments = {"openbox", "--sm-disable", "--config-file", config};
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The display given, whatever DISPLAY says now; the system's data folders, where its
        // themes are (a test points XDG_DATA_DIRS into its sandbox, and openbox ends without a
        // theme).
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e)
        {
            const std::string v = *e;
            if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("XDG_DATA_DIRS=", 0) != 0)
                variables.push_back(v);
        }
        variables.push_back("DISPLAY=" + display);
        variables.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&m_pid, "openbox", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            m_pid = 0;
            m_error = "openbox could not be started (scripts/setup-deps installs it)";
            return;
        }
        _XDisplay* d = XOpenDisplay(display.c_str());
        if (!d)
        {
            m_error = "no X server at " + display + " for the window manager";
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        unsigned long probe = 0;
        int32_t tries = 0;
        while (!m_running && std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = 0;
                m_error = "openbox ended at its start (status " + std::to_string(status) + ")";
                break;
            }
            // The server is ours and new: a check window named on its root is this openbox's,
            // alive while the process is. It names it before it manages windows, and a window
            // mapped meanwhile can stay unmapped: a probe mapped again until it is managed
            // (WM_STATE) says it does.
            if (!probe && CheckWindow(d) != 0)
                probe = XCreateSimpleWindow(d, XDefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
            if (probe && (tries++ % 20) == 0)
                XMapWindow(d, probe);
            m_running = probe && Managed(d, probe);
            if (!m_running)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (probe)
            XDestroyWindow(d, probe);
        XSync(d, 0);
        XCloseDisplay(d);
        if (!m_running && m_error.empty())
            m_error = "openbox did not manage a window on " + display + " within " + std::to_string(boundMs) +
                      " ms";
    }
    ~WindowManager()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Running() const { return m_running; }
    const std::string& Error() const { return m_error; }

private:
    static unsigned long CheckWindow(_XDisplay* d)
    {
        unsigned long type = 0, count = 0, after = 0, window = 0;
        int format = 0;
        unsigned char* data = nullptr;
        const unsigned long atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", 0);
        // XA_WINDOW is 33.
        if (XGetWindowProperty(d, XDefaultRootWindow(d), atom, 0, 1, 0, 33, &type, &format, &count, &after,
                               &data) == 0 &&
            data && format == 32 && count == 1)
            window = *reinterpret_cast<unsigned long*>(data);
        if (data)
            XFree(data);
        return window;
    }

    static bool Managed(_XDisplay* d, unsigned long w)
    {
        unsigned long type = 0, count = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        const bool managed = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", 0), 0, 0, 0, 0, &type,
                                                &format, &count, &after, &data) == 0 &&
                             type != 0;
        if (data)
            XFree(data);
        return managed;
    }

    pid_t m_pid = 0;
    bool m_running = false;
    std::string m_folder, m_error;
};
} // namespace thrumwell::test
