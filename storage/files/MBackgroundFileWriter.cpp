/*
 * Hands whole files to one worker thread, so that a saving caller does not wait for the disk.
 * Write queues a path with its bytes and starts the thread on first use; Run takes files from the
 * front and lets WriteNow put them on the disk with the mutex released. Pending looks through the
 * same queue and the file on its way, and Flush waits until both are gone. m_mutex guards the
 * queue, m_writing and m_stop.
 */
#include "storage/files/MBackgroundFileWriter.h"

#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/streams/MFileStream.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
struct File
{
    MString path;
    std::vector<uint8_t> bytes;
};

class Writer
{
public:
    ~Writer()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        Drained(lock, 2000);
        m_queue.clear(); // what the bound left is dropped
        m_stop = true;
        m_wake.notify_all();
        // The worker needs the mutex to finish its round and see m_stop, so joining with it still
        // held would never return.
        lock.unlock();
        m_thread.join();
    }

    void Write(const MString& path, std::vector<uint8_t> bytes)
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        // The new file goes to the back, not into the old one's place: with a and b waiting, a
        // second a leaves b, a.
        std::erase_if(m_queue, [&](const File& f) { return f.path == path; });
        m_queue.push_back(File{path, std::move(bytes)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_all();
    }

    bool Pending(const MString& path, std::vector<uint8_t>& bytes)
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        // The queue holds at most one file of a path, and it is newer than the one on its way.
        for (const File& f : m_queue)
            if (f.path == path)
            {
                bytes = f.bytes;
                return true;
            }
        if (m_writing && m_writing->path == path)
        {
            bytes = m_writing->bytes;
            return true;
        }
        return false;
    }

    bool Flush(int32_t milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return Drained(lock, milliseconds);
    }

private:
    bool Drained(std::unique_lock<std::mutex>& lock, int32_t milliseconds)
    {
        // The wait releases the lock while it sleeps, so the worker can go on, and returns what
        // the condition gives at the end. An empty queue alone is not enough: the last file may
        // still be on its way.
        return m_done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return m_queue.empty() && !m_writing; });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            File file = std::move(m_queue.front());
            m_queue.pop_front();
            // Points at this round's local, so it has to be cleared under the mutex before file
            // goes out of scope. Pending may copy the bytes during the write, which only reads
            // them.
            m_writing = &file;
            lock.unlock();
            WriteNow(file);
            lock.lock();
            m_writing = nullptr;
            m_done.notify_all();
        }
    }

    static void WriteNow(const File& file)
    {
        try
        {
            MFile::CreateFolderOf(file.path);
            MFileStream stream(file.path,
                               MFileStream::OpenWrite | MFileStream::OpenCreate | MFileStream::OpenUnsynced);
            stream.Write(file.bytes.data(), int64_t(file.bytes.size()));
            stream.Close(); // renames the complete file over the old one
        }
        catch (const MException&)
        {
            // Not kept: the old file stays, and the stream took its temporary file away.
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<File> m_queue;
    const File* m_writing = nullptr; // taken from the queue, on its way to the disk
    bool m_stop = false;
    std::thread m_thread;
};

Writer& TheWriter()
{
    static Writer writer;
    return writer;
}
} // namespace

void MBackgroundFileWriter::Write(const MString& path, std::vector<uint8_t> bytes)
{
    TheWriter().Write(path, std::move(bytes));
}

bool MBackgroundFileWriter::Pending(const MString& path, std::vector<uint8_t>& bytes)
{
    return TheWriter().Pending(path, bytes);
}

bool MBackgroundFileWriter::Flush(int32_t milliseconds)
{
    return TheWriter().Flush(milliseconds);
}
