/*
 * Starts programs directly and hands other targets to the current opener, which is the desktop one
 * until another is installed. Execute reports a failed start by throwing, while ExecuteWWW and
 * ExecuteMail go through OpenQuietly and tell the caller nothing.
 */
#include "storage/files/MShell.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "platform/MPlatformProcess.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace
{
class MDesktopOpener : public MShellOpener
{
public:
    int64_t Open(const MString& target, bool wait, int* errorNumber) override
    {
        // The target is one element of an argument vector, so no shell splits it at spaces or
        // expands characters in it.
        const std::vector<std::string> argv = {"xdg-open", MPlatformNativePath(target)};
        const int64_t result = MPlatformSpawn(argv, std::string(), wait, true, errorNumber);
        // Without wait, any result that is not negative becomes 0, as the interface promises.
        return result < 0 ? -1 : (wait ? result : 0);
    }
};

MDesktopOpener g_desktopOpener;
std::atomic<MShellOpener*> g_opener{nullptr};

MShellOpener& CurrentOpener()
{
    // The acquire pairs with the exchange in MSetShellOpener, so an opener set up before it was
    // installed is seen complete.
    MShellOpener* opener = g_opener.load(std::memory_order_acquire);
    return opener ? *opener : g_desktopOpener;
}

void OpenQuietly(const MString& target, const char* where)
{
    try
    {
        // Filled in by the opener and then dropped: a failed start is ignored here.
        int error = 0;
        CurrentOpener().Open(target, false, &error);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(where);
    }
}
} // namespace

MShellOpener* MSetShellOpener(MShellOpener* opener)
{
    // The pointer is not owned, so an installed opener must outlive its use.
    return g_opener.exchange(opener, std::memory_order_acq_rel);
}

int32_t MFile::Execute(const MString& file, const MStringArray* arguments, const MString& workingFolder,
                       bool wait, bool shellOnly)
{
    const std::string program = MPlatformNativePath(file);
    // shellOnly skips this branch, so even a program goes to the opener.
    if (!shellOnly && MPlatformIsProgram(program, true))
    {
        std::vector<std::string> argv;
        argv.push_back(program);
        if (arguments)
            for (const MString& argument : *arguments)
                argv.push_back(MPlatformNativePath(argument));
        const std::string folder =
            workingFolder.IsEmpty() ? std::string() : MPlatformNativePath(workingFolder);
        int error = 0;
        const int64_t result = MPlatformSpawn(argv, folder, wait, true, &error);
        if (result >= 0)
            return int32_t(result);
        // A program that fails to start is an error; it is not tried again through the opener.
        MFileThrow(MFormatter("Could not execute file \"{0}\".").Arg(file), error);
    }
    // Documents, folders and addresses go to the desktop opener; it takes no arguments.
    int error = 0;
    const int64_t result = CurrentOpener().Open(file, wait, &error);
    if (result < 0)
        MFileThrow(MFormatter("Could not execute file \"{0}\".").Arg(file), error);
    return wait ? int32_t(result) : 0;
}

void MFile::ExecuteWWW(const MString& address)
{
    if (address.IsEmpty())
        return;
    OpenQuietly(address, "MFile::ExecuteWWW");
}

void MFile::ExecuteMail(const MString& address, const MString& subject)
{
    MString text = "mailto: ";
    text.Append(address);
    if (!subject.IsEmpty())
    {
        text.Append("?subject=");
        text.Append(subject);
    }
    OpenQuietly(text, "MFile::ExecuteMail");
}
