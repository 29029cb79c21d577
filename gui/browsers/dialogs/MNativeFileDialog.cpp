#include "gui/browsers/dialogs/MNativeFileDialog.h"

#include "core/containers/MFileTypeList.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "windowing/manager/MTimer.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace MNativeFileDialog
{
Fallback fallback = &RunOwnFileDialog;
int32_t callTimeoutMilliseconds = 5000;
int32_t responseTimeoutSeconds = 3600;
} // namespace MNativeFileDialog

namespace
{
int32_t g_pendingRequests = 0;
} // namespace

int32_t MNativeFileDialog::PendingRequests()
{
    return g_pendingRequests;
}

namespace
{
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Longest path handed back (the platform's limit, terminator included).
constexpr size_t kMaxPath = 4096;
// How often a running request looks at the bus.
constexpr int32_t kPollMilliseconds = 20;

// The session bus library is loaded at the first dialog, not with the plug-in: a host loads
// the plug-in for every track, and the library with its dependencies is a good part of that
// load. It goes when the plug-in is unloaded.
struct SdBus
{
    decltype(&sd_bus_call_async) call_async;
    decltype(&sd_bus_close_unref) close_unref;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_get_unique_name) get_unique_name;
    decltype(&sd_bus_is_ready) is_ready;
    decltype(&sd_bus_match_signal_async) match_signal_async;
    decltype(&sd_bus_message_append) message_append;
    decltype(&sd_bus_message_close_container) message_close_container;
    decltype(&sd_bus_message_enter_container) message_enter_container;
    decltype(&sd_bus_message_exit_container) message_exit_container;
    decltype(&sd_bus_message_get_errno) message_get_errno;
    decltype(&sd_bus_message_get_sender) message_get_sender;
    decltype(&sd_bus_message_is_method_error) message_is_method_error;
    decltype(&sd_bus_message_new_method_call) message_new_method_call;
    decltype(&sd_bus_message_open_container) message_open_container;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_skip) message_skip;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_send) send;
    decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout;
    decltype(&sd_bus_slot_unref) slot_unref;
};

struct SdBusLibrary
{
    void* handle = nullptr;
    SdBus table{};
    bool complete = false;
    ~SdBusLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    template <class F> void Load(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(handle, name));
        complete = complete && function;
    }
};

// The library's functions, or null when it is missing (then no portal can answer).
const SdBus* LoadSdBus()
{
    static SdBusLibrary library;
    static const bool loaded = [] {
        library.handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library.handle)
            return false;
        library.complete = true;
        library.Load(library.table.call_async, "sd_bus_call_async");
        library.Load(library.table.close_unref, "sd_bus_close_unref");
        library.Load(library.table.flush, "sd_bus_flush");
        library.Load(library.table.get_unique_name, "sd_bus_get_unique_name");
        library.Load(library.table.is_ready, "sd_bus_is_ready");
        library.Load(library.table.match_signal_async, "sd_bus_match_signal_async");
        library.Load(library.table.message_append, "sd_bus_message_append");
        library.Load(library.table.message_close_container, "sd_bus_message_close_container");
        library.Load(library.table.message_enter_container, "sd_bus_message_enter_container");
        library.Load(library.table.message_exit_container, "sd_bus_message_exit_container");
        library.Load(library.table.message_get_errno, "sd_bus_message_get_errno");
        library.Load(library.table.message_get_sender, "sd_bus_message_get_sender");
        library.Load(library.table.message_is_method_error, "sd_bus_message_is_method_error");
        library.Load(library.table.message_new_method_call, "sd_bus_message_new_method_call");
        library.Load(library.table.message_open_container, "sd_bus_message_open_container");
        library.Load(library.table.message_read, "sd_bus_message_read");
        library.Load(library.table.message_skip, "sd_bus_message_skip");
        library.Load(library.table.message_unref, "sd_bus_message_unref");
        library.Load(library.table.open_user, "sd_bus_open_user");
        library.Load(library.table.process, "sd_bus_process");
        library.Load(library.table.send, "sd_bus_send");
        library.Load(library.table.set_method_call_timeout, "sd_bus_set_method_call_timeout");
        library.Load(library.table.slot_unref, "sd_bus_slot_unref");
        return library.complete;
    }();
    return loaded ? &library.table : nullptr;
}

// Only after LoadSdBus succeeded.
const SdBus& Sd()
{
    return *LoadSdBus();
}

std::string Utf8(const MString& text)
{
    MBuffer bytes = text.ToUTF8(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

struct BusCloser
{
    sd_bus* bus = nullptr;
    ~BusCloser()
    {
        // No flush: on a bus that never answered, flushing waits for the library's own timeout;
        // the one message that must get out (Close) is flushed where it is sent.
        if (bus)
            Sd().close_unref(bus);
    }
};
struct MessageRef
{
    sd_bus_message* message = nullptr;
    ~MessageRef() { Sd().message_unref(message); }
};
struct SlotRef
{
    sd_bus_slot* slot = nullptr;
    ~SlotRef() { Sd().slot_unref(slot); }
};

// One request's answer, filled by the Response signal of the portal that took the call.
struct Answer
{
    std::string portalSender; // the unique name that answered the call: only it may respond
    bool done = false;
    uint32_t code = 2;
    std::string uri;
};

int OnResponse(sd_bus_message* message, void* context, sd_bus_error*)
{
    auto& answer = *static_cast<Answer*>(context);
    const char* sender = Sd().message_get_sender(message);
    if (answer.done || !sender || answer.portalSender != sender)
        return 0; // not the portal's: ignored
    uint32_t code = 2;
    if (Sd().message_read(message, "u", &code) < 0)
        return 0;
    answer.code = code;
    answer.done = true;
    if (code != 0 || Sd().message_enter_container(message, 'a', "{sv}") < 0)
        return 0;
    while (Sd().message_enter_container(message, 'e', "sv") > 0)
    {
        const char* key = nullptr;
        if (Sd().message_read(message, "s", &key) < 0)
            break;
        if (std::string(key) == "uris" && Sd().message_enter_container(message, 'v', "as") > 0)
        {
            if (Sd().message_enter_container(message, 'a', "s") > 0)
            {
                const char* uri = nullptr;
                if (Sd().message_read(message, "s", &uri) > 0 && uri)
                    answer.uri = uri;
                Sd().message_exit_container(message);
            }
            Sd().message_exit_container(message);
        }
        else if (Sd().message_skip(message, "v") < 0)
            break;
        Sd().message_exit_container(message);
    }
    return 0;
}

// The filters: one entry per type, its extensions as globs; without a list, all files.
int AppendFilters(sd_bus_message* m, const MFileTypeList* filters)
{
    int r = Sd().message_open_container(m, 'e', "sv");
    if (r >= 0)
        r = Sd().message_append(m, "s", "filters");
    if (r >= 0)
        r = Sd().message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0)
        r = Sd().message_open_container(m, 'a', "(sa(us))");
    const auto entry = [&](const std::string& name, const std::vector<std::string>& globs) {
        if (r >= 0)
            r = Sd().message_open_container(m, 'r', "sa(us)");
        if (r >= 0)
            r = Sd().message_append(m, "s", name.c_str());
        if (r >= 0)
            r = Sd().message_open_container(m, 'a', "(us)");
        for (const std::string& glob : globs)
            if (r >= 0)
                r = Sd().message_append(m, "(us)", uint32_t(0), glob.c_str());
        if (r >= 0)
            r = Sd().message_close_container(m);
        if (r >= 0)
            r = Sd().message_close_container(m);
    };
    if (!filters || filters->GetCount() == 0)
        entry("All files", {"*"});
    else
        for (int32_t i = 0; i < filters->GetCount(); ++i)
        {
            const MFileType& type = filters->GetType(i);
            std::vector<std::string> globs;
            for (const MString& extension : type.GetExtensions())
                if (!extension.IsEmpty())
                    globs.push_back(Utf8(MNativeFileDialog::CaseFreeGlob(extension)));
            if (globs.empty())
                globs.push_back("*");
            entry(Utf8(type.GetName()), globs);
        }
    for (int i = 0; i < 3 && r >= 0; ++i)
        r = Sd().message_close_container(m);
    return r;
}

// "x11:<window id>" for a control in an X11 window; empty otherwise (no owner).
std::string ParentWindow(MControl* control)
{
    MWindows* manager = MWindows::Instance.load();
    if (!control || !manager || !dynamic_cast<MWindowSystemX11*>(manager->windowSystem))
        return std::string();
    MControl* window = control->GetWindowControl();
    if (!window || window->Is(MControl::Root))
        return std::string();
    const MNativeHandle handle = manager->windowSystem->GetNativeHandle(window);
    if (!handle)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", static_cast<unsigned long>(handle));
    return text;
}

// One request to the portal, from the connection to the user's choice. Nothing in it waits:
// a GUI timer polls the bus without blocking, so the caller returns at once and the host's GUI
// thread runs on while the desktop's dialog is open. Each step is bounded (the handshake and
// the call by the call timeout, the user's choice by the response timeout). It deletes itself
// when it is done, in its own tick: the window manager's timer keeps the timer queue alive
// meanwhile (a request starts only while there is one).
class PortalRequest : public MTimer
{
public:
    PortalRequest(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters,
                  std::function<void(const MString&)> answer)
        : m_watch(control->Watch()), m_saveMode(saveMode), m_title(title), m_filters(filters),
          m_answer(std::move(answer))
    {
        ++g_pendingRequests;
    }
    ~PortalRequest() override { --g_pendingRequests; }

    // Connects and starts polling; false when no portal can be asked at all (no library, no
    // session bus, no GUI timer), and nothing was started.
    bool Start();
    void OnTimer() override;

private:
    enum class Step
    {
        Handshake,
        Calling,
        Waiting,
        Closing, // answered; waits for the portal to take the Close
    };
    using Clock = std::chrono::steady_clock;

    // The connection is ready: the Response match and the call go out.
    bool SendCall(MControl* control);
    static int OnReply(sd_bus_message* reply, void* context, sd_bus_error*);
    // A request the user will not answer any more (timed out, or its control went).
    void CloseRequest();
    static int OnClosed(sd_bus_message* reply, void* context, sd_bus_error*);
    // Ends the request: with noPortal the own dialog stands in, else the path (if any) is the
    // answer. Deletes the request (after its Close got through, when one was sent).
    void Finish(bool noPortal, const MString& path = MString());

    MControlWatch m_watch;
    bool m_saveMode;
    MString m_title;
    MFileTypeList* m_filters;
    std::function<void(const MString&)> m_answer;

    BusCloser m_bus;
    SlotRef m_match;
    SlotRef m_call;
    SlotRef m_close;
    bool m_closeAnswered = false;
    Answer m_response;
    Step m_step = Step::Handshake;
    Clock::time_point m_deadline;
    uint64_t m_callTimeout = 0;
    std::string m_requestPath;
    // Set by the call's reply: 1 the call was taken, -1 it failed (errno in m_replyError).
    int m_replied = 0;
    int m_replyError = 0;
    std::string m_handle;
};

bool PortalRequest::Start()
{
    using namespace MNativeFileDialog;
    if (!LoadSdBus() || !MWindows::Instance.load())
        return false;
    if (Sd().open_user(&m_bus.bus) < 0)
        return false;
    m_callTimeout = uint64_t(std::max(callTimeoutMilliseconds, 1)) * 1000;
    Sd().set_method_call_timeout(m_bus.bus, m_callTimeout);
    // Connecting only starts the handshake, and sd-bus would wait up to its own 90 s for a bus
    // that accepts but never answers: the handshake gets the call's timeout instead.
    m_deadline = Clock::now() + std::chrono::microseconds(m_callTimeout);
    MTimer::Start(kPollMilliseconds);
    return true;
}

bool PortalRequest::SendCall(MControl* control)
{
    const char* unique = nullptr;
    if (Sd().get_unique_name(m_bus.bus, &unique) < 0 || !unique)
        return false;
    // The request object's path follows from our name and the token; the match goes out before
    // the call, and the bus takes our messages in order, so an early Response is not missed.
    static std::atomic<uint32_t> counter{0};
    const std::string token = "thrumwell" + std::to_string(++counter);
    std::string sender = unique + (unique[0] == ':' ? 1 : 0);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    m_requestPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    if (Sd().match_signal_async(m_bus.bus, &m_match.slot, nullptr, m_requestPath.c_str(), kRequest,
                                "Response", &OnResponse, nullptr, &m_response) < 0)
        return false;

    MessageRef call;
    int r = Sd().message_new_method_call(m_bus.bus, &call.message, kPortal, kPortalPath, kChooser,
                                         m_saveMode ? "SaveFile" : "OpenFile");
    if (r >= 0)
        r = Sd().message_append(call.message, "ss", ParentWindow(control).c_str(), Utf8(m_title).c_str());
    if (r >= 0)
        r = Sd().message_open_container(call.message, 'a', "{sv}");
    if (r >= 0)
        r = Sd().message_append(call.message, "{sv}", "handle_token", "s", token.c_str());
    if (r >= 0)
        r = Sd().message_append(call.message, "{sv}", "modal", "b", 1);
    if (r >= 0)
        r = AppendFilters(call.message, m_filters);
    if (r >= 0)
        r = Sd().message_close_container(call.message);
    if (r >= 0)
        r = Sd().call_async(m_bus.bus, &m_call.slot, call.message, &PortalRequest::OnReply, this,
                            m_callTimeout);
    if (r < 0)
        return false;
    m_step = Step::Calling;
    m_deadline = Clock::now() + std::chrono::microseconds(m_callTimeout);
    return true;
}

int PortalRequest::OnReply(sd_bus_message* reply, void* context, sd_bus_error*)
{
    auto& self = *static_cast<PortalRequest*>(context);
    const char* handle = nullptr;
    const char* sender = Sd().message_get_sender(reply);
    if (Sd().message_is_method_error(reply, nullptr) > 0)
    {
        self.m_replied = -1;
        self.m_replyError = Sd().message_get_errno(reply);
    }
    else if (Sd().message_read(reply, "o", &handle) < 0 || !handle || !sender)
        self.m_replied = -1;
    else
    {
        self.m_replied = 1;
        self.m_handle = handle;
        self.m_response.portalSender = sender;
    }
    return 0;
}

void PortalRequest::CloseRequest()
{
    // The request stays until the portal took the message (or the call timeout passed): a
    // connection closed right after sending may lose it on the way.
    MessageRef close;
    if (Sd().message_new_method_call(m_bus.bus, &close.message, kPortal, m_requestPath.c_str(), kRequest,
                                     "Close") >= 0 &&
        Sd().call_async(m_bus.bus, &m_close.slot, close.message, &PortalRequest::OnClosed, this,
                        m_callTimeout) >= 0)
        Sd().flush(m_bus.bus);
}

int PortalRequest::OnClosed(sd_bus_message*, void* context, sd_bus_error*)
{
    static_cast<PortalRequest*>(context)->m_closeAnswered = true;
    return 0;
}

void PortalRequest::OnTimer()
{
    if (m_step == Step::Closing)
    {
        const int processed = Sd().process(m_bus.bus, nullptr);
        if (m_closeAnswered || processed < 0 || Clock::now() >= m_deadline)
            delete this;
        return;
    }
    MControl* control = m_watch.Get();
    if (!control)
    {
        // Whoever asked is gone: nobody takes the answer.
        if (m_step != Step::Handshake)
            CloseRequest();
        Finish(false);
        return;
    }
    int processed = 0;
    while ((processed = Sd().process(m_bus.bus, nullptr)) > 0 && !m_response.done)
    {}
    const bool late = Clock::now() >= m_deadline;
    switch (m_step)
    {
    case Step::Handshake: {
        const int ready = Sd().is_ready(m_bus.bus);
        if (ready > 0)
        {
            if (!SendCall(control))
                Finish(true);
        }
        else if (ready < 0 || processed < 0 || late)
            Finish(true);
        return;
    }
    case Step::Calling:
        if (m_replied == 0 && !late && processed >= 0)
            return;
        if (m_replied <= 0)
        {
            // A portal too slow to answer may still show its dialog after the own one has
            // taken over: its request is closed as soon as it exists (our messages reach it
            // in order).
            if (m_replied == 0 || m_replyError == ETIMEDOUT)
                CloseRequest();
            Finish(true);
            return;
        }
        if (m_requestPath != m_handle)
        {
            // An older portal picks its own path: listen there instead.
            m_requestPath = m_handle;
            Sd().slot_unref(m_match.slot);
            m_match.slot = nullptr;
            if (Sd().match_signal_async(m_bus.bus, &m_match.slot, nullptr, m_requestPath.c_str(), kRequest,
                                        "Response", &OnResponse, nullptr, &m_response) < 0)
            {
                Finish(false);
                return;
            }
        }
        m_step = Step::Waiting;
        m_deadline =
            Clock::now() + std::chrono::seconds(std::max(MNativeFileDialog::responseTimeoutSeconds, 0));
        return;
    case Step::Waiting:
        if (m_response.done)
            Finish(false, m_response.code == 0 ? MNativeFileDialog::PathFromFileUri(m_response.uri.c_str())
                                               : MString());
        else if (processed < 0)
            Finish(false); // the connection went
        else if (late)
        {
            // Nobody chose in time: take the dialog down and report nothing.
            CloseRequest();
            Finish(false);
        }
        return;
    case Step::Closing:
        return; // handled above
    }
}

void PortalRequest::Finish(bool noPortal, const MString& path)
{
    // What the answer needs, taken before the request may go.
    std::function<void(const MString&)> answer = std::move(m_answer);
    MControl* control = m_watch.Get();
    const bool saveMode = m_saveMode;
    const MString title = m_title;
    MFileTypeList* filters = m_filters;
    if (m_close.slot)
    {
        // Answered now; the request itself goes once its Close got through.
        m_step = Step::Closing;
        m_deadline = Clock::now() + std::chrono::microseconds(m_callTimeout);
    }
    else
    {
        Stop();
        delete this;
    }
    if (noPortal)
    {
        if (control && MNativeFileDialog::fallback)
            MNativeFileDialog::fallback(control, saveMode, title, filters, std::move(answer));
        return;
    }
    if (control && !path.IsEmpty() && answer)
        answer(path);
}
} // namespace

MString MNativeFileDialog::PathFromFileUri(const char* uri)
{
    if (!uri)
        return MString();
    std::string text(uri);
    const std::string scheme = "file://";
    if (text.compare(0, scheme.size(), scheme) != 0)
        return MString();
    text.erase(0, scheme.size());
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return MString();
    const std::string host = text.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return MString();
    std::string bytes;
    for (size_t i = slash; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c != '%')
        {
            bytes.push_back(c);
            continue;
        }
        const auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        if (i + 2 >= text.size())
            return MString();
        const int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0)
            return MString();
        const char decoded = char(high * 16 + low);
        if (decoded == '\0')
            return MString(); // a path never holds a zero byte
        bytes.push_back(decoded);
        i += 2;
    }
    if (bytes.size() >= kMaxPath)
        return MString();
    return MTextFromUTF8(bytes.data(), int64_t(bytes.size()));
}

MString MNativeFileDialog::CaseFreeGlob(const MString& extension)
{
    MString glob("*.");
    for (int32_t i = 0; i < extension.Length(); ++i)
    {
        const char16_t c = extension[i];
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        if (lower != upper)
        {
            const char16_t pair[4] = {u'[', lower, upper, u']'};
            glob.Append(MTextRef(pair, 4));
        }
        else if (c == u'[' || c == u']' || c == u'*' || c == u'?')
        {
            // Glob characters stand for themselves.
            const char16_t quoted[3] = {u'[', c, u']'};
            glob.Append(MTextRef(quoted, 3));
        }
        else
            glob.Append(MTextRef(&c, 1));
    }
    return glob;
}

void ShowNativeFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters,
                          std::function<void(const MString& path)> answer)
{
    try
    {
        auto request = std::make_unique<PortalRequest>(control, saveMode, title, filters, answer);
        if (request->Start())
        {
            request.release(); // it ends itself
            return;
        }
        request.reset();
        if (MNativeFileDialog::fallback)
            MNativeFileDialog::fallback(control, saveMode, title, filters, std::move(answer));
    }
    catch (const MException&)
    {
        // A failure of the dialog reads as no choice.
    }
    catch (...)
    {
        MTraceSystemException("ShowNativeFileDialog");
    }
}
