#pragma once

// Room of whole pages straight from the system, reading as zeros: a page costs memory only once
// it is written. For buffers sized for the worst case of which an instance mostly writes a part
// (lanes a chain never routes, sends nothing feeds), where heap memory would be resident at once.

#include <cstddef>

class MPageRoom
{
public:
    MPageRoom() = default;
    // Room for bytes (rounded up to whole pages); throws "Out of memory." when the system has none.
    explicit MPageRoom(size_t bytes);
    MPageRoom(MPageRoom&& other) noexcept;
    MPageRoom& operator=(MPageRoom&& other) noexcept;
    MPageRoom(const MPageRoom&) = delete;
    MPageRoom& operator=(const MPageRoom&) = delete;
    ~MPageRoom();

    void* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // Bytes [offset, offset + bytes) read as zeros again; the whole pages among them are given
    // back to the system (clipped to the room).
    void Discard(size_t offset, size_t bytes);

    // Makes the pages of [start, start + bytes) resident without changing what they hold, so that
    // the first write to them takes no page fault; the part outside the room is left alone.
    void Touch(const void* start, size_t bytes);

    static size_t PageBytes();
    // Whole pages for bytes straight from the system, and back; Map throws "Out of memory.".
    static void* Map(size_t bytes);
    static void Unmap(void* data, size_t bytes);
    // The whole pages of [start, start + bytes) of a mapping from Map go back to the system and
    // read as zeros on the next touch (start on a page; a partial last page is left alone).
    static void GiveBack(void* start, size_t bytes);

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

// An allocator of page rooms, for a container whose reserve is mostly never written (a queue
// sized for a burst that seldom comes). Every allocation is whole pages of its own: only for
// few, large blocks.
template <class T> struct MPageAllocator
{
    using value_type = T;
    MPageAllocator() = default;
    template <class U> MPageAllocator(const MPageAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(MPageRoom::Map(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { MPageRoom::Unmap(p, n * sizeof(T)); }
    template <class U> bool operator==(const MPageAllocator<U>&) const noexcept { return true; }
};
