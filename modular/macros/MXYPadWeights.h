#pragma once
// The X-Y pad's point weighting, the one formula behind both the pad control's drawn point
// lines and the bank mix of Banks-mode multiparameters whose banks lie on a pad. Coordinates
// are the pad's own: x to the right, y downwards, both 0..1. Pure: no state, no allocation.

#include <cstdint>

namespace MXYPadWeights
{
// Where point k of n sits on the pad. Four points are the corners (0 at (0, 0), 1 at (1, 0),
// 2 at (0, 1), 3 at (1, 1)); any other count lies on the circle inscribed in the pad: three
// start at the top, other counts at the right, each a 1/n turn from the one before.
void Position(int32_t n, int32_t k, double& x, double& y);
// n weights (1..129) for the point (x, y) of the pad, summing to 1: bilinear between the four
// corners, else inverse distance to each point raised to power.
void Weights(int32_t n, double x, double y, double* weights, double power);
} // namespace MXYPadWeights
