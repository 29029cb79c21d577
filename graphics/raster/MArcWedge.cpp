#include "graphics/raster/MArcWedge.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kHalfPi = 1.5707963267948966, kThreeHalvesPi = 4.71238898038469, kTwoPi = 6.283185307179586;

// The first x of a .. b where the predicate holds (false up to some point, true after it);
// b + 1 when it never does.
template <typename P> int64_t FirstTrue(int64_t a, int64_t b, P holds)
{
    while (a <= b)
    {
        const int64_t mid = a + (b - a) / 2;
        if (holds(mid))
            b = mid - 1;
        else
            a = mid + 1;
    }
    return a;
}
} // namespace

MArcWedge::MArcWedge(const MRect& destination, double angle1, double angle2)
    : cx((double(destination.left) + destination.right) * 0.5),
      cy((double(destination.top) + destination.bottom) * 0.5), lo(std::min(angle1, angle2)),
      hi(std::max(angle1, angle2))
{
    // A NaN bound makes an empty wedge (min and max would drop it).
    if (std::isnan(angle1) || std::isnan(angle2))
        lo = hi = std::nan("");
}

double MArcWedge::Direction(double dx, double dy)
{
    const double m = std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10 ? 0.0 : std::atan2(dy, dx);
    const double theta = m + kThreeHalvesPi;
    return theta > kTwoPi ? m - kHalfPi : theta;
}

bool MArcWedge::Contains(int32_t x, int32_t y) const
{
    const double theta = Direction(double(x) - cx, double(y) - cy);
    return theta >= lo && theta <= hi;
}

int32_t MArcWedge::Runs(int32_t y, int32_t left, int32_t right, int32_t runs[4]) const
{
    const double dy = double(y) - cy;
    const auto theta = [&](int64_t x) { return Direction(double(x) - cx, dy); };
    int32_t count = 0;
    const auto add = [&](int64_t first, int64_t last) {
        if (first > last)
            return;
        runs[2 * count] = int32_t(first);
        runs[2 * count + 1] = int32_t(last);
        ++count;
    };
    // Above the centre (and on its row) the direction grows from left to right, pi / 2 to
    // 3 pi / 2; below it falls on each side of the centre column: pi / 2 to 0 left of it, then
    // from 2 pi (straight down) to 3 pi / 2.
    const auto rising = [&](int64_t a, int64_t b) {
        add(FirstTrue(a, b, [&](int64_t x) { return theta(x) >= lo; }),
            FirstTrue(a, b, [&](int64_t x) { return theta(x) > hi; }) - 1);
    };
    const auto falling = [&](int64_t a, int64_t b) {
        add(FirstTrue(a, b, [&](int64_t x) { return theta(x) <= hi; }),
            FirstTrue(a, b, [&](int64_t x) { return theta(x) < lo; }) - 1);
    };
    if (dy <= 0.0)
        rising(left, right);
    else
    {
        const int64_t column = int64_t(std::ceil(cx)); // the first column at or right of the centre
        falling(left, std::min<int64_t>(right, column - 1));
        falling(std::max<int64_t>(left, column), right);
    }
    return count;
}
