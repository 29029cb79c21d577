#include "gui/browsers/dialogs/MNativeFileDialog.h"

#include "core/containers/MFileTypeList.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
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
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// Longest path handed back (the platform's limit, terminator included).
constexpr size_t kMaxPath = 4096;

// The session bus library is loaded at the first dialog, not with the plug-in: a host loads
// the plug-in for every track, and the library with its dependencies is a good part of that
// load. It goes when the plug-in is unloaded.
struct SdBus
{
    decltype(&sd_bus_call) call;
    decltype(&sd_bus_call_method) call_method;
    decltype(&sd_bus_close_unref) close_unref;
    decltype(&sd_bus_error_free) error_free;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_get_unique_name) get_unique_name;
    decltype(&sd_bus_is_ready) is_ready;
    decltype(&sd_bus_match_signal) match_signal;
    decltype(&sd_bus_message_append) message_append;
    decltype(&sd_bus_message_close_container) message_close_container;
    decltype(&sd_bus_message_enter_container) message_enter_container;
    decltype(&sd_bus_message_exit_container) message_exit_container;
    decltype(&sd_bus_message_get_sender) message_get_sender;
    decltype(&sd_bus_message_new_method_call) message_new_method_call;
    decltype(&sd_bus_message_open_container) message_open_container;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_set_expect_reply) message_set_expect_reply;
    decltype(&sd_bus_message_skip) message_skip;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_send) send;
    decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout;
    decltype(&sd_bus_slot_unref) slot_unref;
    decltype(&sd_bus_wait) wait;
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
        library.Load(library.table.call, "sd_bus_call");
        library.Load(library.table.call_method, "sd_bus_call_method");
        library.Load(library.table.close_unref, "sd_bus_close_unref");
        library.Load(library.table.error_free, "sd_bus_error_free");
        library.Load(library.table.flush, "sd_bus_flush");
        library.Load(library.table.get_unique_name, "sd_bus_get_unique_name");
        library.Load(library.table.is_ready, "sd_bus_is_ready");
        library.Load(library.table.match_signal, "sd_bus_match_signal");
        library.Load(library.table.message_append, "sd_bus_message_append");
        library.Load(library.table.message_close_container, "sd_bus_message_close_container");
        library.Load(library.table.message_enter_container, "sd_bus_message_enter_container");
        library.Load(library.table.message_exit_container, "sd_bus_message_exit_container");
        library.Load(library.table.message_get_sender, "sd_bus_message_get_sender");
        library.Load(library.table.message_new_method_call, "sd_bus_message_new_method_call");
        library.Load(library.table.message_open_container, "sd_bus_message_open_container");
        library.Load(library.table.message_read, "sd_bus_message_read");
        library.Load(library.table.message_set_expect_reply, "sd_bus_message_set_expect_reply");
        library.Load(library.table.message_skip, "sd_bus_message_skip");
        library.Load(library.table.message_unref, "sd_bus_message_unref");
        library.Load(library.table.open_user, "sd_bus_open_user");
        library.Load(library.table.process, "sd_bus_process");
        library.Load(library.table.send, "sd_bus_send");
        library.Load(library.table.set_method_call_timeout, "sd_bus_set_method_call_timeout");
        library.Load(library.table.slot_unref, "sd_bus_slot_unref");
        library.Load(library.table.wait, "sd_bus_wait");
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
        // every call that matters was synchronous.
        if (bus)
            Sd().close_unref(bus);
    }
};
struct MessageRef
{
    sd_bus_message* message = nullptr;
    ~MessageRef() { Sd().message_unref(message); }
};
struct ErrorRef
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ErrorRef() { Sd().error_free(&error); }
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

void PumpWindows()
{
    if (MWindows* manager = MWindows::Instance.load())
        if (manager->windowSystem)
            manager->windowSystem->ProcessPendingMessages();
}

enum class PortalResult
{
    NoPortal, // nobody answered the call: the own dialog stands in
    Answered,
};

PortalResult AskPortal(MControl* control, bool saveMode, const MString& title, const MFileTypeList* filters,
                       MString& path)
{
    using namespace MNativeFileDialog;
    if (!LoadSdBus())
        return PortalResult::NoPortal;
    BusCloser bus;
    if (Sd().open_user(&bus.bus) < 0)
        return PortalResult::NoPortal;
    const uint64_t callTimeout = uint64_t(std::max(callTimeoutMilliseconds, 1)) * 1000;
    Sd().set_method_call_timeout(bus.bus, callTimeout);
    // Connecting only starts the handshake, and sd-bus would wait up to its own 90 s for a
    // bus that accepts but never answers: the handshake gets the call's timeout instead.
    const auto readyBy = std::chrono::steady_clock::now() + std::chrono::microseconds(callTimeout);
    for (;;)
    {
        const int ready = Sd().is_ready(bus.bus);
        if (ready > 0)
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(readyBy - std::chrono::steady_clock::now());
        if (ready < 0 || left.count() <= 0)
            return PortalResult::NoPortal;
        int processed = 0;
        while ((processed = Sd().process(bus.bus, nullptr)) > 0)
        {}
        if (processed < 0)
            return PortalResult::NoPortal;
        if (Sd().is_ready(bus.bus) > 0)
            break;
        Sd().wait(bus.bus, uint64_t(left.count()));
    }
    const char* unique = nullptr;
    if (Sd().get_unique_name(bus.bus, &unique) < 0 || !unique)
        return PortalResult::NoPortal;

    // The request object's path follows from our name and the token; the match goes in before
    // the call so that an early Response is not missed.
    static std::atomic<uint32_t> counter{0};
    const std::string token = "thrumwell" + std::to_string(++counter);
    std::string sender = unique + (unique[0] == ':' ? 1 : 0);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    std::string requestPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    Answer answer;
    SlotRef match;
    if (Sd().match_signal(bus.bus, &match.slot, nullptr, requestPath.c_str(), kRequest, "Response",
                          &OnResponse, &answer) < 0)
        return PortalResult::NoPortal;

    MessageRef call;
    int r = Sd().message_new_method_call(bus.bus, &call.message, kPortal, kPortalPath, kChooser,
                                         saveMode ? "SaveFile" : "OpenFile");
    if (r >= 0)
        r = Sd().message_append(call.message, "ss", ParentWindow(control).c_str(), Utf8(title).c_str());
    if (r >= 0)
        r = Sd().message_open_container(call.message, 'a', "{sv}");
    if (r >= 0)
        r = Sd().message_append(call.message, "{sv}", "handle_token", "s", token.c_str());
    if (r >= 0)
        r = Sd().message_append(call.message, "{sv}", "modal", "b", 1);
    if (r >= 0)
        r = AppendFilters(call.message, filters);
    if (r >= 0)
        r = Sd().message_close_container(call.message);
    if (r < 0)
        return PortalResult::NoPortal;

    ErrorRef error;
    MessageRef reply;
    const int called = Sd().call(bus.bus, call.message, callTimeout, &error.error, &reply.message);
    if (called == -ETIMEDOUT)
    {
        // A portal too slow to answer may still show its dialog after the own one has taken
        // over: its request is closed as soon as it exists (our messages reach it in order).
        MessageRef close;
        if (Sd().message_new_method_call(bus.bus, &close.message, kPortal, requestPath.c_str(), kRequest,
                                         "Close") >= 0 &&
            Sd().message_set_expect_reply(close.message, 0) >= 0 &&
            Sd().send(bus.bus, close.message, nullptr) >= 0)
            Sd().flush(bus.bus);
    }
    if (called < 0)
        return PortalResult::NoPortal;
    const char* handle = nullptr;
    const char* portalSender = Sd().message_get_sender(reply.message);
    if (Sd().message_read(reply.message, "o", &handle) < 0 || !handle || !portalSender)
        return PortalResult::NoPortal;
    answer.portalSender = portalSender;
    if (requestPath != handle)
    {
        // An older portal picks its own path: listen there instead.
        requestPath = handle;
        Sd().slot_unref(match.slot);
        match.slot = nullptr;
        if (Sd().match_signal(bus.bus, &match.slot, nullptr, requestPath.c_str(), kRequest, "Response",
                              &OnResponse, &answer) < 0)
            return PortalResult::Answered;
    }

    // The user's choice, pumping our windows meanwhile; never longer than the timeout.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(responseTimeoutSeconds, 0));
    while (!answer.done)
    {
        int processed = 0;
        while ((processed = Sd().process(bus.bus, nullptr)) > 0 && !answer.done)
        {}
        if (processed < 0)
            break; // the connection went
        if (answer.done || std::chrono::steady_clock::now() >= end)
            break;
        Sd().wait(bus.bus, 20000);
        PumpWindows();
    }
    if (!answer.done)
    {
        // Nobody chose in time: take the dialog down and report nothing.
        Sd().call_method(bus.bus, kPortal, requestPath.c_str(), kRequest, "Close", nullptr, nullptr, "");
        return PortalResult::Answered;
    }
    if (answer.code == 0)
        path = PathFromFileUri(answer.uri.c_str());
    return PortalResult::Answered;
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

MString ShowNativeFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters)
{
    MString path;
    try
    {
        if (AskPortal(control, saveMode, title, filters, path) == PortalResult::Answered)
            return path;
        if (MNativeFileDialog::fallback)
            return MNativeFileDialog::fallback(control, saveMode, title, filters);
    }
    catch (const MException&)
    {
        // A failure of the dialog reads as no choice.
    }
    catch (...)
    {
        MTraceSystemException("ShowNativeFileDialog");
    }
    return MString();
}
