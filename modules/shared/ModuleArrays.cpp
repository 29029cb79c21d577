/*
 * Manages per-channel storage for the processing modules: small float arrays that live inside
 * their element until they outgrow it, and delay lines rebuilt as a whole. Changes of list
 * capacity go through SetCapacity, which moves elements between the inline pair and a heap block,
 * while Resize only decides how much room is needed.
 */
#include "modules/shared/ModuleArrays.h"

#include "core/text/MUnitText.h"

#include <algorithm>
#include <cstring>

void FloatArrayList::Element::Resize(int32_t n)
{
    if (n > capacity)
    {
        Free();
        data = new float[size_t(n)]();
        capacity = n;
    }
    count = n;
}

void FloatArrayList::Element::Free()
{
    if (data != inlineData)
        delete[] data;
    data = inlineData;
    capacity = 2;
    count = 0;
}

void FloatArrayList::MoveElement(Element& from, Element& to)
{
    to.Free();
    if (from.data == from.inlineData)
    {
        // Inline data moves with the element: the pointer must aim at the new home.
        std::memcpy(to.inlineData, from.inlineData, sizeof(to.inlineData));
        to.data = to.inlineData;
    }
    else
    {
        to.data = from.data;
        // Pointing the source back at its inline floats gives up ownership, so its destructor does
        // not delete the block that moved.
        from.data = from.inlineData;
    }
    to.capacity = from.capacity;
    to.count = from.count;
    from.capacity = 2;
    from.count = 0;
}

void FloatArrayList::SetCapacity(int32_t newCapacity)
{
    newCapacity = std::max(newCapacity, 0);
    for (int32_t i = newCapacity; i < count; ++i)
        elements[i].Free();
    const int32_t kept = std::min(count, newCapacity);
    if (newCapacity <= 2)
    {
        // Elements must leave the heap block before the reset below destroys it.
        if (!IsInline())
            for (int32_t i = 0; i < kept; ++i)
                MoveElement(elements[i], inlineElements[i]);
        heap.reset();
        elements = inlineElements;
        capacity = 2;
    }
    else if (newCapacity != capacity || IsInline())
    {
        auto fresh = std::make_unique<Element[]>(size_t(newCapacity));
        for (int32_t i = 0; i < kept; ++i)
            MoveElement(elements[i], fresh[size_t(i)]);
        heap = std::move(fresh);
        elements = heap.get();
        capacity = newCapacity;
    }
    count = kept;
}

void FloatArrayList::Resize(int32_t n)
{
    n = std::max(n, 0);
    if (n > capacity)
    {
        // Five elements, for example, give a capacity of 8.
        int32_t c = 4;
        while (c < n)
            c *= 2;
        SetCapacity(c);
    }
    // Freed elements stay in place as empty ones, so growing again within the capacity finds no
    // old values.
    for (int32_t i = n; i < count; ++i)
        elements[i].Free();
    count = n;
}

void FloatArrayList::Assign(const FloatArrayList& source)
{
    if (&source == this)
        return;
    SetCapacity(0);
    Resize(source.count);
    for (int32_t i = 0; i < count; ++i)
    {
        elements[i].Resize(source[i].count);
        std::copy_n(source[i].data, source[i].count, elements[i].data);
    }
}

void MDelayLineArray::Resize(int32_t n)
{
    Destroy();
    if (n > 0)
    {
        // The count is set after the allocation: if that throws, the container stays empty and
        // consistent.
        lines = std::make_unique<MDelayLine[]>(size_t(n));
        count = n;
    }
}

void MDelayLineArray::Destroy() noexcept
{
    lines.reset();
    count = 0;
}

MString FormatInOutMeterTooltip(double a, double b)
{
    MString text("In : ");
    text.Append(FormatDecibel(a * a));
    text.Append(MString("\nOut : "));
    text.Append(FormatDecibel(b * b));
    return text;
}
