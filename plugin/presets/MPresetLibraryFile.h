#pragma once

// The one road by which the presets file is written: the preset window's saves, a preset moved
// to a folder and the normalising write after a load all go through Save. Every write goes to a
// temporary file that replaces the old one only when it is complete, and the old version is
// kept beside it as "<file>.bak" first. Before writing, the file on disk is compared with the
// version this instance last read or wrote: when another instance changed it meanwhile, its
// changes (presets and folders added, changed or removed since) are taken into the manager's
// tree first, so neither instance loses what it did; when they cannot be merged, the caller is
// asked whether to overwrite them, and a "No" saves nothing. The compare, merge and write hold
// the file's lock (MFileLock), so saves of two processes never interleave; the presets folder
// is made with the first save. The manager owns one (MPresetManager::GetLibraryFile) and
// stamps it at every read of the file.
//
// GUI thread only.

#include "core/text/MString.h"
#include "storage/files/MFileLock.h"
#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <functional>
#include <vector>

class MPresetManager;
class MStream;

class MPresetLibraryFile
{
public:
    MPresetLibraryFile();
    ~MPresetLibraryFile();

    // Reads the file once: its tree into tree, and its bytes returned for Take (so the version
    // compared at the next save is the one parsed). A regular file of at most
    // MXMLItem::kMaxInflatedSize only; a failure throws and leaves tree as it was.
    static std::vector<uint8_t> Read(const MString& path, MXMLItem& tree);
    // Takes tree as the version the manager works from, read from bytes (fileExisted false:
    // there was no file, so any file found at the next save is another instance's).
    void Take(const MXMLItem& tree, std::vector<uint8_t> bytes, bool fileExisted);
    // The save step. Returns true when changes of another instance were merged into the
    // manager's tree in place (the caller rebuilds its views: items it did not change may
    // have gone; those it changed or added stay). Does nothing for a manager without a presets
    // file; refuses (throws the read failure) while the manager's last read of it failed. Throws an MException when the file cannot be written or
    // its lock not had in time; the old file is then left as it was.
    bool Save(MPresetManager& manager) { return Save(manager, lockWaitMs); }
    // The same, waiting at most waitMs for another process's save (0: the lock is tried once).
    bool Save(MPresetManager& manager, int32_t waitMs);

    // Asked when the other instance's changes cannot be merged: true overwrites them.
    std::function<bool()> askOverwrite;
    // Called with the temporary file half written and the lock held (a test seam for failures
    // and for other writers on the way).
    std::function<void()> midWrite;
    // How long a save waits for another process's save to finish.
    int32_t lockWaitMs = MFileLock::kDefaultWaitMs;

    // Applies the changes that theirs made against base to ours, in place. Presets compare by
    // key (the n-th preset of a key in a folder is one preset), folders by "Name". A preset that
    // ours removed and theirs changed comes back in their version; a folder that ours removed
    // comes back holding only what theirs added or changed in it.
    static void MergeChanges(const MXMLItem& base, MXMLItem& ours, const MXMLItem& theirs);

private:
    bool FileChanged(const MString& path) const;

    // Before the first Take the base is empty and no file is known: a save then merges
    // whatever file it finds instead of writing over it.
    MXMLItem m_base;
    bool m_fileExisted = false;
    // The file's bytes as this instance last read or wrote them; a change is told by comparing
    // them, which costs less than a digest at each read.
    std::vector<uint8_t> m_bytes;
};
