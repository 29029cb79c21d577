#pragma once
// An envelope graph on a borrowed curve in a graph editor without zoomers and axes, the curve
// guarded by a lock that knows whether it is held, and a listener that records each change
// notification with whether the lock was held when it came.

#include "GraphFixture.h"

#include "core/threads/MLock.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace thrumwell::test
{
class HeldLock : public MLock
{
public:
    bool Acquire(bool wait, int32_t mode, bool patient) override
    {
        const bool got = m_lock.Acquire(wait, mode, patient);
        if (got)
        {
            ++depth;
            if (mode != 0)
                ++exclusiveAcquisitions;
        }
        return got;
    }
    void Release(int32_t mode) override
    {
        --depth;
        m_lock.Release(mode);
    }
    int32_t depth = 0;
    int32_t exclusiveAcquisitions = 0;

private:
    MCriticalSection m_lock;
};

struct WatchEvents : MEventTarget
{
    WatchEvents(MEnvelope& watched, HeldLock& held) : curve(watched), lock(held)
    {
        curve.changeEvent.Connect(this, &WatchEvents::OnChange);
    }
    ~WatchEvents() override = default;
    void OnChange(MEventPayload* payload)
    {
        indexes.push_back(static_cast<MEnvelopeChangePayload*>(payload)->pointIndex);
        heldAtNotification += lock.depth > 0 ? 1 : 0;
    }
    MEnvelope& curve;
    HeldLock& lock;
    std::vector<int32_t> indexes;
    int32_t heldAtNotification = 0;
};

class EnvelopeTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MakeEditor(MSize{404, 206});
        editor->HideZoomersAndAxes();
        Layout();
        curve.lock = &lock;
        layer = std::make_unique<MEnvelopeGraph>();
        layer->SetEnvelope(&curve, false);
        editor->AddGraph(layer.get(), true);
        layer->UpdateView(*editor);
    }
    void TearDown() override
    {
        layer.reset();
        curve.lock = nullptr;
        GraphTest::TearDown();
    }
    // The pixel nearest to a value, and the value of that pixel computed from the graph area.
    int32_t Px(double x) const { return int32_t(std::lround(layer->XToPixel(x))); }
    int32_t Py(double y) const { return int32_t(std::lround(layer->YToPixel(y))); }
    double QuantX(double x) const
    {
        const MRect& g = editor->GetGraphArea();
        return curve.MinX + (Px(x) - g.left) * (curve.MaxX - curve.MinX) / double(g.right - g.left);
    }
    double QuantY(double y) const
    {
        const MRect& g = editor->GetGraphArea();
        return curve.MinY + (g.bottom - Py(y)) * (curve.MaxY - curve.MinY) / double(g.bottom - g.top);
    }
    void Points(std::initializer_list<std::pair<double, double>> points)
    {
        while (curve.GetPointCount() > 0)
            curve.RemovePoint(0, false, false);
        for (const auto& [x, y] : points)
            curve.AddPoint(MEnvelopePoint(x, y, 0));
        curve.Update();
        layer->UpdateView(*editor);
    }
    // Points that came from pointer positions sit on the pixels nearest to the given values.
    void ExpectPoints(std::initializer_list<std::pair<double, double>> points)
    {
        ASSERT_EQ(curve.GetPointCount(), int32_t(points.size()));
        int32_t i = 0;
        for (const auto& [x, y] : points)
        {
            const MEnvelopePoint& p = curve.GetPoint(i);
            EXPECT_TRUE(std::fabs(p.x - x) < 1e-12 || std::fabs(p.x - QuantX(x)) < 1e-12) << i << ": " << p.x;
            EXPECT_TRUE(std::fabs(p.y - y) < 1e-12 || std::fabs(p.y - QuantY(y)) < 1e-12) << i << ": " << p.y;
            ++i;
        }
    }
    void PaintOnce() { (void)Paint(); }
    MBitmap PaintWithoutLayer()
    {
        const uint8_t flags = layer->layerFlags;
        layer->layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
        MBitmap image = Paint();
        layer->layerFlags = flags;
        return image;
    }

    MEnvelope curve;
    HeldLock lock;
    std::unique_ptr<MEnvelopeGraph> layer;
};
} // namespace thrumwell::test
