#pragma once
// The evaluable form of a control-point curve: an ordered row of segments (MCurveSegment),
// each covering the X values from the previous segment's end X (inclusive) up to its own end
// X (exclusive); the last one ends at 1.7e308 and also takes every X beyond, infinity
// included. Build brings the list up to date with its curve and costs one comparison while
// the curve is unchanged. A build that throws leaves the previous list in force.
//
// Evaluation takes no lock: the owner keeps builds and evaluations of one list on one thread.

#include "params/curves/MCurveSegment.h"
#include "params/curves/MEnvelope.h"

#include <vector>

class MEnvelopeSegments
{
public:
    MEnvelopeSegments() = default;
    MEnvelopeSegments(const MEnvelopeSegments&) = delete;
    MEnvelopeSegments& operator=(const MEnvelopeSegments&) = delete;

    // live: read the points even when point parameters drive the curve (editors); force:
    // rebuild even when the curve looks unchanged. True when it rebuilt. Throws "Invalid
    // control point type." for a point type outside 0..12; the list then stays as it was.
    bool Build(const MEnvelope& curve, bool live, bool force);
    // out[i] = the curve at x[i]; needs a built list. Inputs may come in any order.
    void EvaluateBlock(float* out, const float* x, int32_t count);
    // out[i] = the curve at x0 + i dx (dx > 0), each segment filling its run of points at
    // once; lastX becomes the x after the last point. Needs a built list.
    void EvaluateRamp(float* out, double x0, double dx, int32_t count);
    // The curve at x, searching from the segment of the last call; needs a built list.
    double Value(double x);
    // An evaluation-only copy of the other list's segments; the next build rebuilds.
    void CopyFrom(const MEnvelopeSegments& other);
    // Forgets the curve and frees the storage.
    void Clear();
    // Room for curves of up to n points, so that building one allocates nothing (owners
    // that build on the audio thread call it at set-up).
    void Reserve(int32_t n);
    // The corner interval of point copy f of the last build.
    void GetSmoothingRange(int32_t f, double& left, double& right) const;

    bool IsBuilt() const { return !segments.empty(); }
    int32_t GetSegmentCount() const { return int32_t(segments.size()); }
    const MCurveSegment& GetSegment(int32_t i) const { return segments[size_t(i)]; }
    // The segment that holds x, stepping from the index of the last search.
    int32_t FindSegment(double x);

    double lastX = 0;
    int32_t currentIndex = 0;

private:
    struct Pending
    {
        int32_t index;
        int32_t type;
        double ax, ay, bx, by, cx, cy, dx, dy;
    };

    void CopyPoints(const MEnvelope& curve, bool live);
    void AppendPair(const MEnvelopePoint& p, const MEnvelopePoint& q, int32_t pairIndex);
    void FillPending();
    void SmoothCorners();

    std::vector<MEnvelopePoint> copies;
    std::vector<Pending> pending;
    std::vector<MCurveSegment> segments;
    std::vector<MCurveSegment> building;
    int32_t cachedCounter = -1;
    const MEnvelope* cachedCurve = nullptr;
};
