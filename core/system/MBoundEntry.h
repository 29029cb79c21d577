#pragma once

// The function a virtual call reaches for one object, where the compiler can tell: GCC hands it
// out of a bound member pointer (an extension). Comparing it with a class's own function tells
// whether a subclass overrides it, so a frame can skip work only the base's version would do.
// Elsewhere the answer is null, which callers take for an override. A class's own function is
// what the call reaches on an object of that class: taken in its constructor, for instance.

template <typename Entry, typename Object, typename Member>
[[nodiscard]] inline Entry MBoundEntry(Object* object, Member member)
{
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    return Entry(object->*member);
#pragma GCC diagnostic pop
#else
    (void)object;
    (void)member;
    return nullptr;
#endif
}
