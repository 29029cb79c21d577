#pragma once
// The group that exposes a curve's control points to the host as parameters ("Point 1 X",
// ...). Attaching marks the curve as driven by point parameters, so audio evaluation reads the
// curve's evaluation copies, which this group writes. Every access takes the curve's lock.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "params/MParameter.h"

#include <memory>
#include <vector>

class MEnvelope;

class MGraphPointParameters : public MEventTarget
{
public:
    explicit MGraphPointParameters(MEnvelope* curve);
    ~MGraphPointParameters() override;
    MGraphPointParameters(const MGraphPointParameters&) = delete;
    MGraphPointParameters& operator=(const MGraphPointParameters&) = delete;

    // Copies the first 32 points into the curve's evaluation copies; nothing without points.
    void SnapshotPoints();

    MEnvelope* curve; // not owned
    std::vector<std::unique_ptr<MParameter>> parameters;
    MString4 name;
};
