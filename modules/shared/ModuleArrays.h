#pragma once

// Containers the processing modules share for their per-channel state, and the in/out meter
// tooltip text. The destroy routines never throw: destructors and unwinding constructors use
// them, and they leave the container empty and reusable.

#include "core/text/MString.h"
#include "dsp/buffers/MDelayLine.h"

#include <cstdint>
#include <memory>

// A list of float arrays. An element of capacity 1 or 2 keeps its data in its own inline
// floats, a larger one on the heap; the list keeps its first two elements inline too.
class FloatArrayList
{
public:
    struct Element
    {
        float* data = inlineData;
        int32_t capacity = 2;
        int32_t count = 0;
        float inlineData[2] = {};

        Element() = default;
        Element(const Element&) = delete;
        Element& operator=(const Element&) = delete;
        ~Element() { Free(); }
        // Room for n floats (contents not kept) and count n.
        void Resize(int32_t n);
        void Free();
    };

    FloatArrayList() = default;
    FloatArrayList(const FloatArrayList&) = delete;
    FloatArrayList& operator=(const FloatArrayList&) = delete;
    ~FloatArrayList() { SetCapacity(0); }

    // 0 frees everything and empties the list; elements beyond the new capacity are freed,
    // the others keep their values (inline data included).
    void SetCapacity(int32_t capacity);
    // Count elements (capacity grows to the next power of two above 2); new elements are empty.
    void Resize(int32_t count);
    // A copy of the source's elements: counts and values.
    void Assign(const FloatArrayList& source);

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    bool IsInline() const { return elements == inlineElements; }
    Element& operator[](int32_t i) { return elements[i]; }
    const Element& operator[](int32_t i) const { return elements[i]; }

private:
    static void MoveElement(Element& from, Element& to);

    Element* elements = inlineElements;
    int32_t capacity = 2;
    int32_t count = 0;
    Element inlineElements[2];
    std::unique_ptr<Element[]> heap;
};

// One delay line per channel.
class MDelayLineArray
{
public:
    // n empty lines (length 0); the old lines are freed first.
    void Resize(int32_t n);
    // Frees every line's buffer and the array; the count becomes 0.
    void Destroy() noexcept;

    int32_t GetCount() const { return count; }
    MDelayLine& operator[](int32_t i) { return lines[i]; }
    const MDelayLine& operator[](int32_t i) const { return lines[i]; }

private:
    std::unique_ptr<MDelayLine[]> lines;
    int32_t count = 0;
};

// "In : {a} dB\nOut : {b} dB" for two square-root levels (shown as a² and b²).
MString FormatInOutMeterTooltip(double a, double b);
