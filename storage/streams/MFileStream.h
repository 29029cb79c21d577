#pragma once

// Files through the C library's buffered files, one handle for reading and writing, and the
// same kind of stream over standard input and output. File names are UTF-8 on disk.
//
// A file opened with write and create is written as a temporary file in the same folder and
// renamed over the old one only when it is closed after a complete write, so a full disk or
// a crash never loses both versions: Close reports a failed commit, and a stream destroyed
// while an exception is in flight (or after a failed write) discards the temporary file.
// Through a symbolic link the file the link points at is replaced and the link stays; a file
// without write permission is refused (nothing is replaced); temporaries of the same file left
// by a process that no longer runs are removed on the next such open. A missing folder is not
// made: the open fails ("could not be created", StreamOpen) and leaves nothing.

#include "core/streams/MStream.h"

#include <cstdio>
#include <string>

class MFileStream : public MStream
{
public:
    enum Flags : int32_t
    {
        OpenRead = 1,
        OpenWrite = 2,
        OpenCreate = 4,
        // With OpenRead alone: only a regular file opens; a folder, a FIFO or a device fails
        // like a missing file, before anything waits on it or reads from it.
        OpenRegularOnly = 8,
        // With OpenWrite | OpenCreate: Close renames the complete file into place without
        // syncing it or its folder; a caller that writes many files makes them durable at once
        // with SyncFileSystem. A crash of the program leaves the old file or the new one; a
        // power cut before the disk has it may lose the new file and, where it replaces
        // another, the old one's content too: only for what may be lost (a layout, a cache).
        OpenUnsynced = 16,
    };

    MFileStream() = default;
    MFileStream(const MString& path, int32_t flags);
    ~MFileStream() override;

    void Open(const MString& path, int32_t flags);
    // Makes everything written to the file system that holds path durable (after files closed
    // with OpenUnsynced); false when the system reports a write that failed.
    static bool SyncFileSystem(const MString& path);
    // Closes the handles; a file being replaced is flushed, synced and renamed into place
    // here, and any failure of that throws (the old file then stays as it was).
    void Close();
    // Closes without replacing anything: a file being replaced keeps its old content and the
    // temporary file goes (a writer that gives up half-way, without an exception in flight).
    void Discard() noexcept;

    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override;
    void Flush() override;
    bool IsEnd() override;
    void Truncate() override;
    int64_t GetSize() override;
    bool IsOpen() override { return m_read || m_write; }

    const MString& GetPath() const { return m_path; }

protected:
    void CheckOpen() const;
    [[noreturn]] void Fail(const char* before, const char* after, int32_t code, int error) const;

    MString m_path;
    int64_t m_sizeAtOpen = 0;
    FILE* m_read = nullptr;
    FILE* m_write = nullptr;

private:
    enum LastOp : uint8_t
    {
        None,
        Reading,
        Writing
    };
    void Switch(LastOp op);
    bool Commit(int& error) noexcept;

    LastOp m_last = None;
    bool m_failed = false;
    bool m_unsynced = false;
    int m_uncaught = 0;
    std::string m_tempPath; // the temporary file while replacing, else empty
    std::string m_targetPath;
};

// Standard input and output as a stream; the handles are never closed.
class MConsoleStream : public MFileStream
{
public:
    MConsoleStream();
    ~MConsoleStream() override;

    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int32_t ReadLine(char* buffer, int64_t capacity) override;
    void WriteText(const MString& text) override;
    void WriteLine(const MString& text) override;
};

// The C library's text for the current error number.
MString GetErrnoText();
MString GetErrnoText(int error);

// Follows a chain of symbolic links (at most 40) from the native path to the file it ends at,
// so a writer replaces that file and the links stay. A link that points nowhere yet names the
// file it will create. False with the error number (ELOOP for a loop) when no file is named.
bool MResolveFileLinks(std::string& path, int& error);
