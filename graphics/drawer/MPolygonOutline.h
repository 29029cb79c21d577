#pragma once

// The closed outline a polygon fill takes from a drawer's points: every drawer fills the same
// one (see WalkEdgeSpans), so both show the same pixels.

#include "graphics/drawing/MDrawer.h"

#include <cstdint>
#include <utility>
#include <vector>

using MOutlinePoint = std::pair<int64_t, int64_t>;

// Integer points moved by the offset, in 64 bits (no overflow however far out).
void MOutlineOf(const MPointArray& points, MPoint offset, std::vector<MOutlinePoint>& outline);
// Real points moved by the offset and truncated, held within 2^33 of the origin (beyond any
// bitmap plus any offset), where the fill's arithmetic stays exact. False, with no outline,
// when a point is not finite.
bool MOutlineOf(const MPointFArray& points, MPoint offset, std::vector<MOutlinePoint>& outline);
// One real point as the fill takes it (see above); false when it is not finite.
bool MOutlinePointOf(MPointF point, MPoint offset, MOutlinePoint& out);
