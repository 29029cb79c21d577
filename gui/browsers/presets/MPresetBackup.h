#pragma once

// Backup and restore of every presets file of the maker's products: a backup packs each
// "*.presets" file below the user data folder into one large resource library (zlib files,
// zlib definition) with a "file" item per file whose "path" is relative to that folder; a
// restore writes a file the folder lacks unchanged and merges one it has (replace mode,
// exchange index 0) after putting a safety copy aside.
//
// Safety copies go to "PRESETBACKUP/<date and time>/<path>", one folder per restore, so that a
// second restore never replaces the only copy; the PRESETBACKUP folder is never backed up and
// nothing is ever restored into it.
//
// A backup is outside input. Before anything is written, every entry is read and checked: its
// path must be relative and name a ".presets" file (split on "/" and "\", no empty, "." or ".."
// part, not under PRESETBACKUP, no link on the way), its data must fit the size caps and load
// as a settings tree, and every existing target must load too. One bad entry refuses the whole
// backup and names the entry; nothing changes then. Entries are then restored in order, so a
// second entry for the same file merges into what the first wrote (after a safety copy of it).
// Each file is restored holding its lock (MFileLock), as the presets file's saves hold it, so
// another process's save is never written over; a file whose lock is not had in time is left
// as it is and named in the errors.

#include "core/text/MString.h"
#include "storage/files/MFileLock.h"

#include <cstdint>
#include <vector>

namespace MPresetBackup
{
inline constexpr const char* kSafetyFolder = "PRESETBACKUP";
// Largest presets file a backup may hold, and all files of one backup together.
inline constexpr int64_t kMaxFileSize = int64_t(64) << 20;
inline constexpr int64_t kMaxTotalSize = int64_t(512) << 20;

// The relative paths of the presets files below folder, in natural order, "/" between parts.
std::vector<MString> ListPresetFiles(const MString& folder);
// Writes the backup of folder to target (replaced atomically); returns the files packed.
std::vector<MString> Write(const MString& folder, const MString& target);

// The stored path as it is restored ("Xpresets.xml" becomes "X.presets"), with "/" between
// its parts; throws an MException that names the path when it is refused.
MString CheckPath(const MString& stored);

struct RestoreResult
{
    // Files written (new, merged with a change, or replaced by the backup's version).
    int32_t count = 0;
    // Every entry processed, written or not.
    std::vector<MString> processed;
    // Merge failures, one message and a line break each.
    MString errors;
    // The safety folder of this restore; empty when no file needed a safety copy.
    MString safetyFolder;
};
// stamp: the name of the dated safety folder (a number is added when it exists).
// lockWaitMs: how long each file's restore waits for another process's save of it.
RestoreResult Restore(const MString& backupFile, const MString& folder, const MString& stamp,
                      int32_t lockWaitMs = MFileLock::kDefaultWaitMs);
// The local date and time as a folder name ("2026-12-19 09-30-05").
MString NowStamp();
} // namespace MPresetBackup
