#pragma once

// Replacing every point of a graph's curve with points computed aside: the new list is built,
// sorted and normalised outside the curve's lock, swapped in under it in one step, and the
// graph then notifies the whole curve (so owners such as a generator's shape render again).

#include <cstdint>
#include <vector>

class MEnvelopeGraph;

struct MEnvelopeNewPoint
{
    double x = 0, y = 0;
};

// keepExisting: the new points join the present ones instead of replacing them.
void ReplaceEnvelopePoints(MEnvelopeGraph& graph, const std::vector<MEnvelopeNewPoint>& points,
                           bool keepExisting = false);
