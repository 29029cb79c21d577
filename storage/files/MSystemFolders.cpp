/*
 * Resolves the system folders from the environment and the user's user-dirs.dirs, and hands them
 * out by entry number. The first valid request builds the whole table under a lock; later requests
 * copy an entry from it, so changes to the environment or the vendor name after that have no
 * effect. Build takes its variables through a callback, so it can run on another environment and
 * table. It computes paths without creating folders; GetSystemPath creates the user's temporary
 * folder when asked for it.
 */
#include "storage/files/MSystemFolders.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::atomic<const char*> g_vendorName{"Farrowdyne"};

MString Native(const std::string& text)
{
    return MPlatformPathFromNative(text);
}

// Unset and empty variables both come back as an empty string, so the callers need one test for
// either case.
std::string Variable(const MSystemFolders::Environment& environment, const char* name)
{
    const char* value = environment(name);
    return value ? std::string(value) : std::string();
}

// The lines of the user's user-dirs.dirs ($XDG_CONFIG_HOME/user-dirs.dirs), read once for all
// the folders it may name; empty when there is none.
std::vector<std::string> UserDirLines(const std::string& configHome)
{
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// One folder of user-dirs.dirs, lines of the form XDG_DOCUMENTS_DIR="$HOME/Documents"; empty
// when it is not given there.
std::string UserDir(const std::vector<std::string>& lines, const std::string& home, const char* key)
{
    const std::string prefix = std::string(key) + "=";
    std::string found;
    // A later usable line for the same key replaces an earlier one, while an unusable line leaves
    // the earlier result in place.
    for (const std::string& line : lines)
    {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(start + prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home "/home/ann", "$HOME/Music" becomes "/home/ann/Music"; the first five
        // characters are the variable itself.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // Only absolute folders count; "$HOME/" alone means the folder is switched off.
        if (!value.empty() && value[0] == '/' && value != home + "/")
            found = value;
    }
    return found;
}
} // namespace

// Stores the pointer, not the text, so the string must stay alive as long as the name may be read.
// Call it before the first GetSystemPath, which fixes the vendor folders.
void MSetProductVendorName(const char* name)
{
    g_vendorName.store(name);
}

const char* MGetProductVendorName()
{
    return g_vendorName.load();
}

void MSystemFolders::Build(MString (&table)[kEntryCount], const MString& vendor,
                           const Environment& environment)
{
    std::string home = Variable(environment, "HOME");
    // "/home/ann/" becomes "/home/ann", so that joined paths get a single slash and UserDir's test
    // against home + "/" matches. A lone "/" is kept.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    std::string dataHome = Variable(environment, "XDG_DATA_HOME");
    // A relative value is ignored like an unset one; the same rule holds for the other folder
    // variables below.
    if (dataHome.empty() || dataHome[0] != '/')
        dataHome = home + "/.local/share";
    std::string configHome = Variable(environment, "XDG_CONFIG_HOME");
    if (configHome.empty() || configHome[0] != '/')
        configHome = home + "/.config";
    std::string dataDirs = Variable(environment, "XDG_DATA_DIRS");
    // The first folder of the list counts: "/usr/share:/opt/share" gives "/usr/share". Without a
    // colon, find returns npos and substr keeps the whole value.
    std::string commonData = dataDirs.substr(0, dataDirs.find(':'));
    if (commonData.empty() || commonData[0] != '/')
        commonData = "/usr/local/share";
    const std::vector<std::string> userDirLines = UserDirLines(configHome);
    auto userDir = [&](const char* key, const char* fallback) {
        std::string dir = UserDir(userDirLines, home, key);
        return dir.empty() ? home + "/" + fallback : dir;
    };
    auto absolute = [](const std::string& path) { return MFile::GetAbsolutePath(Native(path)); };

    const MString documents = absolute(userDir("XDG_DOCUMENTS_DIR", "Documents"));
    MString libraryFolder = vendor;
    libraryFolder.Append("/LIB");

    table[GlobalData] = MFile::CombinePath(absolute(commonData), vendor);
    table[UserData] = MFile::CombinePath(absolute(dataHome), vendor);
    // Derived from the documents folder, not from HOME: documents in "/data/docs" make this entry
    // "/data".
    table[Home] = MFile::GetParentPath(documents);
    table[CommonDocuments] = MString(); // no shared documents folder on Linux
    table[Documents] = documents;
    table[ProgramFiles] = "/opt";
    table[CommonProgramFiles] = "/usr/local/lib";
    table[CommonStartMenu] = MFile::CombinePath(absolute(commonData), "applications");
    table[StartMenu] = MFile::CombinePath(absolute(dataHome), "applications");
    // Copies of entries filled just above, so these two lines must stay below them.
    table[CommonPrograms] = table[CommonStartMenu];
    table[Programs] = table[StartMenu];
    table[CommonDesktop] = MString();
    table[Desktop] = absolute(userDir("XDG_DESKTOP_DIR", "Desktop"));
    table[System] = "/usr";
    table[GlobalLibrary] = MFile::CombinePath(absolute(commonData), libraryFolder);
    table[Fonts] = "/usr/share/fonts";
    table[Downloads] = absolute(userDir("XDG_DOWNLOAD_DIR", "Downloads"));
    table[Music] = absolute(userDir("XDG_MUSIC_DIR", "Music"));
    table[Videos] = absolute(userDir("XDG_VIDEOS_DIR", "Videos"));
    table[Pictures] = absolute(userDir("XDG_PICTURES_DIR", "Pictures"));
    if (table[CommonDocuments].IsEmpty())
        table[CommonDocuments] = table[Documents];
    std::string temp = Variable(environment, "TMPDIR");
    table[Temp] = temp.empty() || temp[0] != '/' ? MString("/tmp") : absolute(temp);
    // Needs the UserData entry, which is already set here.
    table[UserTemp] = MFile::CombinePath(table[UserData], "!temp");
}

MString MModule::GetSystemPath(int32_t entry)
{
    if (entry < 0 || entry >= MSystemFolders::kEntryCount)
        throw MException(MString(), "Index out of range.", MException::InvalidArgument);
    static MCriticalSection lock;
    static MString table[MSystemFolders::kEntryCount];
    static bool built = false;
    MString result;
    {
        MLockGuard guard(lock);
        if (!built)
        {
            built = true;
            MSystemFolders::Build(table, MString::FromCString(MGetProductVendorName()), [](const char* name) {
                return static_cast<const char*>(std::getenv(name));
            });
        }
        result = table[entry];
    }
    // Done after the lock is released, so that disk access does not hold up other threads, and on
    // each request, so a folder deleted meanwhile is made again.
    if (entry == MSystemFolders::UserTemp)
        MFile::CreatePath(result);
    return result;
}
