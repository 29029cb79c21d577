#pragma once
// The X-Y pad's bank weighting, shared by the pad control and Banks-mode multiparameters
// whose banks lie on a pad. Pure: no state, no allocation.

#include <cstdint>

namespace MXYPad
{
// n weights (1..129) for the point (x, y) of the unit pad, summing to 1. Four banks sit in
// the corners (0 at (0, 0), 1 at (1, 0), 2 at (0, 1), 3 at (1, 1)) and blend bilinearly; any
// other count sits on the circle inscribed in the pad, bank 0 at the top and the others
// clockwise, weighted by inverse distance raised to power.
void BankWeights(int32_t n, double x, double y, double* weights, double power);
// Where bank k of n sits on the pad.
void BankPosition(int32_t n, int32_t k, double& x, double& y);
} // namespace MXYPad
