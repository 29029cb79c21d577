#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The one dynamic array of the framework. Elements live in a block that grows in powers of
// two; the first N elements may live inside the array object so short arrays stay off the
// heap, and the heap block may be 32-byte aligned for the vector kernels. Elements are moved
// as raw bytes: every element type used here (plain values, pointers, MString, buffers,
// arrays without inline room) holds no pointer into itself. Arrays with inline room used as
// elements are re-pointed at their own room after each move.

// Storage helpers shared by every instantiation (MArray.cpp).
void* MArrayAllocate(size_t bytes, bool aligned);
void* MArrayReallocate(void* block, size_t oldBytes, size_t newBytes, bool aligned);
void MArrayRelease(void* block, bool aligned);
[[noreturn]] void MArrayRaiseIndexOutOfRange();

// P(n): n itself up to max(N, 2), otherwise the next power of two.
int32_t MArrayPreferredCapacity(int32_t n, int32_t inlineRoom);

// Changes the storage of an array of elements of elementSize bytes to n elements; returns
// true when the elements now live at another address.
bool MArraySetCapacityRaw(void*& data, int32_t& capacity, int32_t n, int32_t inlineRoom, size_t elementSize,
                          void* room, bool aligned);

template <typename T, int32_t N> struct MArrayRoom
{
    alignas(T) unsigned char bytes[N * sizeof(T)];
    void* Get() { return bytes; }
};

template <typename T> struct MArrayRoom<T, 0>
{
    void* Get() { return nullptr; }
};

// True for element types that are arrays with inline room themselves.
template <typename T, typename = void> struct MArrayNeedsRelink : std::false_type
{};
template <typename T> struct MArrayNeedsRelink<T, std::enable_if_t<(T::kInlineRoom > 0)>> : std::true_type
{};

template <typename T, int32_t N = 0, bool Aligned = false> class MArray
{
public:
    static_assert(N >= 0, "inline room cannot be negative");
    static constexpr int32_t kInlineRoom = N;
    static constexpr bool kAligned = Aligned;

    MArray() = default;
    MArray(const MArray&) = delete;
    MArray& operator=(const MArray&) = delete;
    MArray(MArray&& other) noexcept { TakeFrom(other); }
    MArray& operator=(MArray&& other) noexcept
    {
        if (this != &other)
        {
            DestroyRange(0, count);
            Free();
            TakeFrom(other);
        }
        return *this;
    }
    ~MArray()
    {
        DestroyRange(0, count);
        Free();
    }

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }
    T* GetData() { return data; }
    const T* GetData() const { return data; }
    bool UsesInlineRoom() const { return capacity >= 1 && capacity <= N; }

    // Unchecked, as most arrays of the system are; At() checks.
    T& operator[](int32_t index) { return data[index]; }
    const T& operator[](int32_t index) const { return data[index]; }
    T& At(int32_t index)
    {
        CheckIndex(index);
        return data[index];
    }
    const T& At(int32_t index) const
    {
        CheckIndex(index);
        return data[index];
    }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    // Storage only; the count is the caller's business.
    void SetCapacity(int32_t n)
    {
        void* raw = data;
        bool moved = MArraySetCapacityRaw(raw, capacity, n, N, sizeof(T), room.Get(), Aligned);
        data = static_cast<T*>(raw);
        if (moved)
            Relink(0, count < capacity ? count : capacity);
    }

    void SetCount(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n > count)
        {
            int32_t wanted = MArrayPreferredCapacity(n, N);
            if (capacity < wanted)
                SetCapacity(wanted);
            ConstructZero(count, n);
            count = n;
            return;
        }
        int32_t old = count;
        count = n;
        DestroyRange(n, old);
        FitCapacity();
    }

    void Add(const T& value)
    {
        int32_t index = count;
        InsertAt(index, value);
    }

    // The index is clamped to 0 .. count; returns the index used.
    int32_t InsertAt(int32_t index, const T& value)
    {
        if (index < 0)
            index = 0;
        if (index > count)
            index = count;
        // The value may be one of our own elements, which growing and shifting move.
        const T* source = &value;
        uintptr_t at = reinterpret_cast<uintptr_t>(source), begin = reinterpret_cast<uintptr_t>(data);
        int32_t alias = data && at >= begin && at < begin + size_t(count) * sizeof(T)
                            ? int32_t((at - begin) / sizeof(T))
                            : -1;
        int32_t wanted = MArrayPreferredCapacity(count + 1, N);
        if (wanted > capacity)
            SetCapacity(wanted);
        int32_t tail = count - index;
        if (tail > 0)
        {
            std::memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                         size_t(tail) * sizeof(T));
            Relink(index + 1, index + 1 + tail);
        }
        if (alias >= 0)
            source = data + (alias >= index ? alias + 1 : alias);
        try
        {
            new (static_cast<void*>(data + index)) T(*source);
        }
        catch (...)
        {
            // Close the gap again so the array stays whole.
            if (tail > 0)
            {
                std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
                             size_t(tail) * sizeof(T));
                Relink(index, index + tail);
            }
            throw;
        }
        ++count;
        return index;
    }

    void RemoveAt(int32_t index, bool shrink = false) { RemoveElement(index, true, shrink); }

    // Destroys every element unless forget; frees the block when asked; count becomes 0.
    void DeleteAll(bool forget, bool freeStorage)
    {
        if (!forget)
            DestroyRange(0, count);
        if (count > 0)
            std::memset(static_cast<void*>(data), 0, size_t(count) * sizeof(T));
        count = 0;
        if (freeStorage)
            SetCapacity(0);
    }

    // The destructor's work on the storage: frees the block without visiting the elements.
    void Free()
    {
        if (capacity > N && data)
            MArrayRelease(data, Aligned);
        data = nullptr;
        capacity = 0;
        count = 0;
    }

    // After the array object itself moved as raw bytes.
    void RelinkInlineRoom()
    {
        if constexpr (N > 0)
        {
            if (UsesInlineRoom())
                data = static_cast<T*>(room.Get());
        }
    }

protected:
    void CheckIndex(int32_t index) const
    {
        if (index < 0 || index >= count)
            MArrayRaiseIndexOutOfRange();
    }

    // Brings the capacity back to P(count) when it differs.
    void FitCapacity()
    {
        int32_t wanted = MArrayPreferredCapacity(count, N);
        if (wanted != capacity)
            SetCapacity(wanted);
    }

    void RemoveElement(int32_t index, bool destroy, bool shrink)
    {
        CheckIndex(index);
        if (destroy)
            DestroyRange(index, index + 1);
        int32_t tail = count - index - 1;
        if (tail > 0)
        {
            std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
                         size_t(tail) * sizeof(T));
            Relink(index, index + tail);
        }
        --count;
        std::memset(static_cast<void*>(data + count), 0, sizeof(T));
        if (shrink)
            FitCapacity();
    }

    void DestroyRange(int32_t from, int32_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int32_t i = from; i < to; ++i)
                data[i].~T();
        }
    }

    T* data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    [[no_unique_address]] MArrayRoom<T, N> room;

private:
    void ConstructZero(int32_t from, int32_t to)
    {
        if constexpr (std::is_trivially_default_constructible_v<T>)
            std::memset(static_cast<void*>(data + from), 0, size_t(to - from) * sizeof(T));
        else
            for (int32_t i = from; i < to; ++i)
                new (static_cast<void*>(data + i)) T();
    }

    void Relink(int32_t from, int32_t to)
    {
        if constexpr (MArrayNeedsRelink<T>::value)
        {
            for (int32_t i = from; i < to; ++i)
                data[i].RelinkInlineRoom();
        }
        (void)from;
        (void)to;
    }

    void TakeFrom(MArray& other)
    {
        capacity = other.capacity;
        count = other.count;
        if (other.UsesInlineRoom())
        {
            std::memcpy(room.Get(), other.room.Get(), size_t(capacity) * sizeof(T));
            data = static_cast<T*>(room.Get());
            Relink(0, count);
        }
        else
            data = other.data;
        other.data = nullptr;
        other.capacity = 0;
        other.count = 0;
    }
};

// Array of pointers. Whether it owns its objects is decided per call: the removing and
// clearing operations delete the objects unless told to forget them. The destructor only
// frees the storage.
template <typename T, int32_t N = 0, bool Aligned = false> class MPointerArray : public MArray<T*, N, Aligned>
{
    using Base = MArray<T*, N, Aligned>;

public:
    T* Add(T* value)
    {
        Base::Add(value);
        return value;
    }

    void RemoveAt(int32_t index, bool forget, bool shrink)
    {
        this->CheckIndex(index);
        if (!forget)
            delete this->data[index];
        this->RemoveElement(index, false, shrink);
    }

    // Keeps the first n pointers; deletes the rest unless forget.
    void TruncateOwned(int32_t n, bool forget)
    {
        if (n > this->count)
            return;
        if (n < 0)
            n = 0;
        for (int32_t i = n; i < this->count; ++i)
        {
            T* object = this->data[i];
            this->data[i] = nullptr;
            if (!forget)
                delete object;
        }
        this->count = n;
        this->FitCapacity();
    }

    void DeleteAll(bool forget, bool freeStorage)
    {
        for (int32_t i = 0; i < this->count; ++i)
        {
            T* object = this->data[i];
            this->data[i] = nullptr;
            if (!forget)
                delete object;
        }
        this->count = 0;
        if (freeStorage)
            this->SetCapacity(0);
    }

    void DeleteAllOwned() { DeleteAll(false, true); }

    // Deep copy of an array of owned plain records.
    void Assign(const MPointerArray& other)
    {
        static_assert(std::is_trivially_copyable_v<T>, "Assign copies plain records byte for byte");
        if (&other == this)
            return;
        for (int32_t i = 0; i < this->count; ++i)
        {
            delete this->data[i];
            this->data[i] = nullptr;
        }
        this->count = 0;
        int32_t n = other.count;
        int32_t wanted = MArrayPreferredCapacity(n, N);
        if (wanted != this->capacity)
            this->SetCapacity(wanted);
        for (int32_t i = 0; i < n; ++i)
        {
            this->data[i] = new T(*other.data[i]);
            this->count = i + 1;
        }
    }
};

// The owning lists of the framework are pointer arrays without inline room.
template <typename T> using MOwnedPointerArray = MPointerArray<T>;
