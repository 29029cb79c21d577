#include "plugin/automation/MHostValueQueue.h"

#include <bit>
#include <cstring>

MHostValueQueue::~MHostValueQueue()
{
    for (auto& chunk : chunks)
        delete chunk.load();
}

void MHostValueQueue::Reserve(int32_t rows)
{
    if (rows > kMaxRows)
        rows = kMaxRows;
    for (int32_t c = 0; c * kChunkRows < rows; ++c)
        if (!chunks[c].load(std::memory_order_acquire))
            chunks[c].store(new Chunk, std::memory_order_release);
}

namespace
{
constexpr int kKindShift = 62;
constexpr uint64_t kKindBits = uint64_t(3) << kKindShift;
} // namespace

MHostValueQueue::Kind MHostValueQueue::TakeKind(double& value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto kind = Kind((bits & kKindBits) >> kKindShift);
    bits &= ~kKindBits;
    std::memcpy(&value, &bits, sizeof bits);
    return kind;
}

bool MHostValueQueue::Push(int32_t row, double value, Kind kind)
{
    if (row < 0 || row >= kMaxRows)
        return false;
    Chunk* chunk = chunks[row / kChunkRows].load(std::memory_order_acquire);
    if (!chunk)
        return false;
    const int32_t slot = row % kChunkRows;
    // Outside 0 to 1 the top bits are the value's own: such a value is clamped first.
    value = value >= 0 ? (value <= 1 ? value : 1.0) : 0.0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits |= uint64_t(kind) << kKindShift;
    // The value first, then the marks (release): a drain that sees a mark sees this value or
    // a later one; a drain that ran between the two sees the mark again next time.
    chunk->values[slot].store(bits, std::memory_order_relaxed);
    chunk->dirty[slot / 64].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
    dirtyChunks.fetch_or(uint64_t(1) << (row / kChunkRows), std::memory_order_release);
    return true;
}

int32_t MHostValueQueue::Drain(void (*apply)(void*, int32_t, double), void* context)
{
    int32_t count = 0;
    uint64_t pendingChunks = dirtyChunks.exchange(0, std::memory_order_acq_rel);
    while (pendingChunks)
    {
        const int32_t c = std::countr_zero(pendingChunks);
        pendingChunks &= pendingChunks - 1;
        Chunk* chunk = chunks[c].load(std::memory_order_acquire);
        for (int32_t word = 0; chunk && word < kChunkRows / 64; ++word)
        {
            uint64_t bits = chunk->dirty[word].load(std::memory_order_acquire);
            while (bits)
            {
                const int32_t slot = word * 64 + std::countr_zero(bits);
                const uint64_t mark = uint64_t(1) << (slot % 64);
                bits &= bits - 1;
                const uint64_t raw = chunk->values[slot].load(std::memory_order_relaxed);
                if (raw != kEmptySlot)
                {
                    double value;
                    std::memcpy(&value, &raw, sizeof value);
                    apply(context, c * kChunkRows + slot, value);
                    ++count;
                    // Emptied only when no push came meanwhile: a value that waits stays in its
                    // slot all the time, where Peek finds it.
                    uint64_t applied = raw;
                    chunk->values[slot].compare_exchange_strong(applied, kEmptySlot, std::memory_order_acq_rel);
                }
                // The mark goes only now. A push that came in meanwhile may have lost its mark
                // to this clear: its value is still in the slot, so it is marked again.
                chunk->dirty[word].fetch_and(~mark, std::memory_order_acq_rel);
                if (chunk->values[slot].load(std::memory_order_acquire) != kEmptySlot)
                {
                    chunk->dirty[word].fetch_or(mark, std::memory_order_release);
                    dirtyChunks.fetch_or(uint64_t(1) << c, std::memory_order_release);
                }
            }
        }
    }
    return count;
}

bool MHostValueQueue::Peek(int32_t row, double& value) const
{
    if (row < 0 || row >= kMaxRows)
        return false;
    const Chunk* chunk = chunks[row / kChunkRows].load(std::memory_order_acquire);
    if (!chunk)
        return false;
    const uint64_t full = chunk->values[row % kChunkRows].load(std::memory_order_acquire);
    if (full == kEmptySlot)
        return false;
    const uint64_t raw = full & ~kKindBits;
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

void MHostValueQueue::Clear()
{
    Drain([](void*, int32_t, double) {}, nullptr);
}
