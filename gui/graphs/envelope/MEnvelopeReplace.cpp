/*
 * Reads the live curve under a shared lock, builds the new list in a private staging curve, then
 * swaps the lists under the exclusive lock. Others therefore wait only for the swap and the
 * refresh, not for the adding and sorting of points.
 */
#include "gui/graphs/envelope/MEnvelopeReplace.h"

#include "core/threads/MLock.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"

void ReplaceEnvelopePoints(MEnvelopeGraph& graph, const std::vector<MEnvelopeNewPoint>& points, bool keepExisting)
{
    MEnvelope& live = *graph.GetEnvelope();
    MEnvelope staging;
    {
        MLockGuard guard(live.lock, true, MLockGuard::Shared);
        if (keepExisting)
            staging.CopyFrom(live);
        staging.MinX = live.MinX, staging.MaxX = live.MaxX, staging.MinY = live.MinY, staging.MaxY = live.MaxY;
    }
    staging.ReservePoints(staging.GetPointCount() + int32_t(points.size()));
    for (const MEnvelopeNewPoint& p : points)
        staging.AddPoint(MEnvelopePoint(p.x, p.y, 0));
    staging.SortPoints();
    staging.Normalize();
    {
        MLockGuard guard(live.lock, true, MLockGuard::Exclusive);
        // The evaluation copies and the counter change under the same lock as the points, so no
        // other holder of the lock meets new points with old copies.
        live.SwapPoints(staging);
        live.RefreshEvaluationCopies();
        live.AdvanceCounter();
    }
    // The old points leave with the staging curve, after the lock was released.
    graph.NotifyChanged();
    if (MGraphEditor* editor = graph.GetOwner())
        editor->Invalidate();
}
