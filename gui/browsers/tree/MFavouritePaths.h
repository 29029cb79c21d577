#pragma once

// The favourite folders every directory tree shares: "FavouritePaths.xml" in the user data
// folder, one "Path" sub-item per folder in the order they were added; other items of the file
// stay as they are. Writes replace the file atomically, and each read, change and write holds
// the file's lock, so changes of two processes never lose each other.

#include "core/text/MString.h"
#include "storage/files/MFileLock.h"

#include <cstdint>
#include <functional>
#include <vector>

class MFavouritePaths
{
public:
    enum Result
    {
        Done,
        AlreadyPresent, // "Directory '{0}' already is in the Favourites."
        NotPresent,     // "Directory '{0}' is not present in the Favourites."
    };

    // The file's location (the user data folder).
    static MString GetFilePath();
    // The paths sorted ignoring ASCII case (a missing or unreadable file gives none).
    static std::vector<MString> LoadSorted();
    // Appends the folder unless one equal to it (case and accents ignored) is there; a write
    // failure throws MException, and so does a file that is there but cannot be read (it is
    // then left as it is).
    static Result Add(const MString& folder, const std::vector<MString>& shown);
    // Removes the first entry equal to the folder (accents ignored, case kept); read and write
    // failures throw MException.
    static Result Remove(const MString& folder);
    // The message text of a result for the folder (empty for Done).
    static MString Message(Result result, const MString& folder);

    // Called by a change between its read and its write, with the lock held (a test seam for
    // other writers on the way). GUI thread only, as every change is.
    static inline std::function<void()> midWrite;
    // How long a change waits for another process's change to finish.
    static inline int32_t lockWaitMs = MFileLock::kDefaultWaitMs;
};
