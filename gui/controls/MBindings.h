#pragma once

// A state that a control either holds itself or shares with another object through a pointer,
// with a changed flag. Assigning one binding to another follows one rule for every control:
// a binding that points outside makes the target point to the same place; a binding with a
// value of its own and its changed flag set writes that value into the place in force; any
// other binding points the target back to its own value. Assign returns whether anything
// changed (the place in force or its value); controls refresh after a change.

#include <cstdint>

template <class T> class MBinding
{
public:
    MBinding() = default;
    explicit MBinding(T value) : m_own(value) {}
    MBinding(const MBinding& other) : m_own(other.m_own), m_outside(other.m_outside), changed(other.changed) {}
    MBinding& operator=(const MBinding&) = delete;

    // A binding that points at an outside place.
    static MBinding Outside(T* place)
    {
        MBinding b;
        b.m_outside = place;
        return b;
    }
    // A binding that carries a value to write into the target's place in force.
    static MBinding Value(T value)
    {
        MBinding b(value);
        b.changed = 1;
        return b;
    }

    T Get() const { return m_outside ? *m_outside : m_own; }
    T* Place() { return m_outside ? m_outside : &m_own; }
    bool IsOutside() const { return m_outside != nullptr; }
    // Writes the value in force; the changed flag is set in every case.
    void Set(T value)
    {
        *Place() = value;
        changed = 1;
    }

    bool Assign(const MBinding& other)
    {
        if (other.m_outside)
        {
            if (m_outside == other.m_outside)
                return false;
            m_outside = other.m_outside;
            changed = 1;
            return true;
        }
        if (other.changed)
        {
            changed = 1;
            if (Get() == other.m_own)
                return false;
            *Place() = other.m_own;
            return true;
        }
        if (!m_outside)
            return false;
        m_outside = nullptr;
        return true;
    }

private:
    T m_own{};
    T* m_outside = nullptr;

public:
    uint8_t changed = 1;
};

using MBoolBinding = MBinding<uint8_t>;
using MDoubleBinding = MBinding<double>;
using MIntBinding = MBinding<int32_t>;
