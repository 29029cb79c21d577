#pragma once

// The presets file as the preset window writes it. Every write goes to a temporary file that
// replaces the old one only when it is complete, and the old version is kept beside it as
// "<file>.bak" first. Before writing, the file on disk is compared with the version this
// window last read or wrote: when another instance changed it meanwhile, its changes (presets
// and folders added, changed or removed since) are taken into the window's tree first, so
// neither instance loses what it did; when they cannot be merged, the caller is asked whether
// to overwrite them, and a "No" saves nothing. The compare, merge and write hold the file's
// lock (MFileLock), so saves of two processes never interleave; the presets folder is made with
// the first save.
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

    // Takes the manager's tree and its file as the version the window works from (after the
    // window loaded or reloaded the presets).
    void Take(MPresetManager& manager);
    // The save step. Returns true when changes of another instance were merged into the
    // manager's tree in place (the caller rebuilds its views: items it did not change may
    // have gone; those it changed or added stay). Does nothing for a
    // manager without a presets file. Throws an MException when the file cannot be written or
    // its lock not had in time; the old file is then left as it was.
    bool Save(MPresetManager& manager);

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
    void Stamp(const uint8_t* data, int64_t size);
    bool FileChanged(const MString& path) const;

    MXMLItem m_base;
    bool m_hasBase = false;
    bool m_fileExisted = false;
    // The file's bytes as this instance last read or wrote them (m_size -1: not known); a
    // change is told by comparing them, which costs less than a digest when the window opens.
    std::vector<uint8_t> m_bytes;
    int64_t m_size = -1;
};
