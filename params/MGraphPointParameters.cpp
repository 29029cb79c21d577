/*
 * Marks a curve as driven on construction and, under its lock, has it refresh its evaluation
 * copies; without a curve both do nothing.
 */
#include "params/MGraphPointParameters.h"

#include "core/threads/MLock.h"
#include "params/MEnvelope.h"

MGraphPointParameters::MGraphPointParameters(MEnvelope* target) : curve(target)
{
    if (curve)
        curve->curveFlags |= MEnvelope::CurveDrivenByParameters;
}

MGraphPointParameters::~MGraphPointParameters() = default;

void MGraphPointParameters::SnapshotPoints()
{
    if (!curve)
        return;
    MLockGuard guard(curve->lock);
    curve->RefreshEvaluationCopies();
}
