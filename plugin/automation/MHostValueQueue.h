#pragma once

// Host parameter values that could not be applied when they arrived (the plug-in's locks were
// busy, or a save or load was running), kept for the audio thread to apply at the next block
// start.
//
// One slot per parameter row, so the queue is bounded by the row count and a later value of a
// row replaces the earlier one, whatever its kind: the last value always wins and the final
// value of a host drag always arrives. Values are normalized (0 to 1); a slot keeps its kind in
// the two top bits of the value, which no value in that range uses. Push never blocks and
// never allocates (any thread); Drain runs on one thread at a time (the audio thread). Slots
// come in chunks that Reserve adds before rows use them and that live as long as the queue, so
// a Push racing a table rebuild never touches freed memory.

#include <atomic>
#include <cstdint>

class MHostValueQueue
{
public:
    static constexpr int32_t kChunkRows = 256;
    static constexpr int32_t kChunks = 64;
    static constexpr int32_t kMaxRows = kChunkRows * kChunks;

    // What the next block start does with a value.
    enum class Kind : uint8_t
    {
        Host,   // a host value without a position: a glide to the end of the block that takes it
        Editor, // an editor edit: ramped from the block start, as the editor's edits glide
        Played, // set while no block ran: the row and its processing copy take it at once
    };
    // The kind a drained value carries; value comes back plain.
    static Kind TakeKind(double& value);

    MHostValueQueue() = default;
    ~MHostValueQueue();
    MHostValueQueue(const MHostValueQueue&) = delete;
    MHostValueQueue& operator=(const MHostValueQueue&) = delete;

    // Makes room for rows 0..rows-1 (not on the audio thread; never shrinks).
    void Reserve(int32_t rows);
    // The rows that have a slot (a multiple of kChunkRows).
    int32_t GetRoom() const
    {
        int32_t c = 0;
        while (c < kChunks && chunks[c].load(std::memory_order_acquire))
            ++c;
        return c * kChunkRows;
    }
    // Keeps value (0 to 1) as the row's pending value; false when the row has no slot.
    bool Push(int32_t row, double value, Kind kind = Kind::Host);
    // Hands every pending (row, value with its kind, see TakeKind) to apply and empties the
    // queue; returns the count. A row stays pending until its apply has returned, so that Peek
    // never misses a value on its way into the parameter.
    int32_t Drain(void (*apply)(void* context, int32_t row, double value), void* context);
    // The row's pending value (plain), of any kind (any thread): what a host reads back right
    // after it set a value that waits for the next block, also while a block start beside it
    // applies an older one.
    bool Peek(int32_t row, double& value) const;
    bool HasPending() const { return dirtyChunks.load(std::memory_order_acquire) != 0; }
    // Forgets every pending value.
    void Clear();

private:
    // A slot with no value waiting (no value in 0 to 1 has these bits).
    static constexpr uint64_t kEmptySlot = ~uint64_t(0);
    struct Chunk
    {
        Chunk()
        {
            for (auto& value : values)
                value.store(kEmptySlot, std::memory_order_relaxed);
        }
        std::atomic<uint64_t> values[kChunkRows];
        std::atomic<uint64_t> dirty[kChunkRows / 64] = {};
    };

    std::atomic<Chunk*> chunks[kChunks] = {};
    std::atomic<uint64_t> dirtyChunks{0};
};
