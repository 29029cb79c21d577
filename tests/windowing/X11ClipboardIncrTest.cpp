// Texts larger than one X request travel through the CLIPBOARD selection in pieces (INCR), both
// ways, with xclip as the other application under an Xvfb the test starts.

#include "support/XvfbSuite.h"

#include "core/encoding/MTextCodec.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MGUIOptions.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/x11/MWindowSystemX11.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; StartXclip passes it on so that xclip inherits the
// test's environment.
extern char** environ;

using namespace thrumwell::test;

namespace
{
// A text well beyond any single X request (and beyond xclip's own piece size), with
// multi-byte characters, lines and no characters the clipboard cleans away.
std::string LargeText(size_t bytes)
{
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // so \x9Fe would be read as one number. One line is 50 bytes.
    static const char* const kLine = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    std::string text;
    // Only whole lines are added, so no multi-byte character is cut and the result may exceed the
    // request: 120 bytes asked for gives 150.
    while (text.size() < bytes)
        text += kLine;
    return text;
}

std::string Utf8(const MString& text)
{
    const MBuffer bytes = MTextToUTF8(text, false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

bool HaveXclip()
{
    return std::system("command -v xclip >/dev/null 2>&1") == 0;
}

class X11ClipboardIncrTest : public XvfbSuite
{
protected:
    // A failed assertion or a skip leaves early and TearDown still runs, so module and host may be
    // null there.
    void SetUp() override
    {
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        if (!HaveXclip())
            GTEST_SKIP() << "xclip is not installed (scripts/setup-deps)";
        MGUIOptions::ResetToBuiltIn();
        module = std::make_unique<MWindowsModule>(MString("Clipboard Test"));
        system = new MWindowSystemX11(server->Name().c_str());
        module->InitGUISubsystem(nullptr, nullptr, system);
        // A second connection, apart from the window system's own, for asking the server about
        // request limits and selection owners.
        host = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        // Zero means no child is left to stop; kill with pid 0 would signal the test's whole
        // process group.
        if (xclip > 0)
        {
            kill(xclip, SIGTERM);
            waitpid(xclip, nullptr, 0);
        }
        module.reset();
        if (host)
            XCloseDisplay(host);
        MGUIOptions::ResetToBuiltIn();
    }
    // Starts xclip with the arguments; stdin from a file when given, stdout into a pipe.
    void StartXclip(std::vector<std::string> args, const std::string& input, int* output)
    {
        std::vector<char*> argv;
        args.insert(args.begin(), {"xclip", "-display", server->Name()});
        // The pointers are taken only after the insert, which may move the strings; args must then
        // stay unchanged until the spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (output)
        {
            ASSERT_EQ(pipe(fds), 0);
            // In the child the pipe's write end becomes stdout, and the read end, which only the
            // test uses, is closed.
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
        }
        posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
        ASSERT_EQ(posix_spawnp(&xclip, "xclip", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (output)
        {
            // While the test held its own copy of the write end, reading would never reach end of
            // file after xclip exits.
            close(fds[1]);
            *output = fds[0];
        }
    }

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemX11* system = nullptr;
    Display* host = nullptr;
    pid_t xclip = 0;
};
} // namespace

TEST_F(X11ClipboardIncrTest, LargeCopiedTextIsReadInPiecesByAnotherApplication)
{
    const std::string text = LargeText(size_t(20) << 20);
    // XMaxRequestSize counts units of four bytes, so a limit of 65535 means 262140 bytes; the text
    // of 20971550 bytes is about 80 times that.
    ASSERT_GT(text.size(), size_t(XMaxRequestSize(host)) * 4);
    MClipboard::SetText(MTextFromUTF8(text.data(), int64_t(text.size())));
    int output = -1;
    StartXclip({"-selection", "clipboard", "-o", "-target", "UTF8_STRING"}, "", &output);
    // Our window system serves the pieces while xclip reads them.
    std::string read;
    char buffer[1 << 16];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Serving and reading share this one thread. xclip gets data only when ProcessPendingMessages
    // runs, so a blocking read could wait forever; the 2 ms poll keeps both sides moving until end
    // of file or the deadline.
    for (bool open = true; open && std::chrono::steady_clock::now() < end;)
    {
        system->ProcessPendingMessages();
        pollfd fd{output, POLLIN, 0};
        if (poll(&fd, 1, 2) > 0)
        {
            // poll also wakes when the writer hangs up; read then returns 0 once the pipe is
            // drained, which ends the loop.
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n > 0)
                read.append(buffer, size_t(n));
            else
                open = false;
        }
    }
    close(output);
    int status = 0;
    waitpid(xclip, &status, 0);
    // The child is already reaped, so TearDown must not signal or wait for this pid again.
    xclip = 0;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read.size(), text.size());
    // Compared as a bool so that a mismatch doesn't print both 20 MB strings; the size check above
    // gives the useful numbers.
    EXPECT_TRUE(read == text);
}

TEST_F(X11ClipboardIncrTest, LargeTextOfAnotherApplicationIsPastedWhole)
{
    const std::string text = LargeText(size_t(20) << 20);
    // A writable array, since mkstemp replaces the X characters in place and the resulting name is
    // used below.
    char path[] = "/tmp/thrumwell-incr-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, text.data(), text.size()), ssize_t(text.size()));
    close(file);
    // With -quiet xclip stays in the foreground, so the spawned pid is the process that owns the
    // selection and TearDown can end it.
    StartXclip({"-selection", "clipboard", "-i", "-quiet"}, path, nullptr);
    const Atom clipboard = XInternAtom(host, "CLIPBOARD", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The spawn returns before xclip has claimed the selection, so the paste waits up to 10
    // seconds for an owner to appear.
    while (XGetSelectionOwner(host, clipboard) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(XGetSelectionOwner(host, clipboard), 0u) << "xclip did not take the selection";
    const std::string pasted = Utf8(MClipboard::GetText());
    unlink(path);
    EXPECT_EQ(pasted.size(), text.size());
    EXPECT_TRUE(pasted == text);
}
