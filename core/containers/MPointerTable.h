#pragma once

// Copies of short pointer tables (a block's channel buffers) on the audio path. A loop over an
// unknown count compiles to a string move, whose start-up costs more than the copy of a stereo
// pair or two buses: those few are plain stores, the stereo pair first.

#include <algorithm>
#include <cstdint>

namespace MPointerTable
{
template <class From, class To>
[[gnu::always_inline]] inline void Copy(const From* from, int32_t count, To* to)
{
    if (count == 2) [[likely]]
    {
        to[0] = from[0];
        to[1] = from[1];
        return;
    }
    switch (count)
    {
    case 4:
        to[3] = from[3];
        [[fallthrough]];
    case 3:
        to[2] = from[2];
        to[1] = from[1];
        [[fallthrough]];
    case 1:
        to[0] = from[0];
        return;
    default:
        if (count > 4)
            std::copy_n(from, count, to);
        return;
    }
}
} // namespace MPointerTable
