#pragma once

// The signal view of the generator editor: one period of the generator's signal as a filled
// curve around a zero line, a marker at the playback position, the custom sample depth as text
// when a sample is blended in, and the phase edited by an endless horizontal drag (every move is
// measured from the press point and the pointer is put back there), the wheel and a double click.
// A null phase pointer makes the view read-only. The owner wires its change event, its right
// click and its repaint on the generator's render event.

#include "core/containers/MArray.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MRect.h"
#include "gui/framework/control/MControl.h"
#include "modulation/generators/MSignalGenerator.h"

class MSignalViewer : public MControl
{
public:
    static constexpr int32_t kType = MControl::TypeNoBackground;

    MSignalViewer(MControl* parent, const MString& id, MSignalGenerator* generator, double* phase);
    ~MSignalViewer() override;

    MSize GetContentSize() override;
    uint8_t GetResizable() override { return 3; }
    void PaintContent(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;

    // The table of the last paint (entries -1 .. 8193), for owners and tests.
    const float* GetTable() const { return m_table + 1; }
    const MPointFArray& GetCurve() const { return m_curve; }
    // The samples the curve was drawn from: one period read at the view's width.
    const MArray<float>& GetSamples() const { return m_samples; }
    // The shape the period is read through (0: the plain read, 1..29 the oscillator shapes;
    // any other type reads plainly, since the oscillator would write nothing) and its amount;
    // the editor shows the plain signal.
    void SetLookup(int32_t type, double amount)
    {
        m_lookupType = type >= 0 && type <= 29 ? type : 0;
        m_lookupAmount = amount;
    }
    bool IsDragging() const { return m_dragging; }
    void SetPhase(double* phase) { m_phase = phase; }

    // Repaint on the generator's render event.
    void OnRendered(MEventPayload*) { Invalidate(); }

private:
    void ChangePhase(double delta);
    void RaiseChange();

    MSignalGenerator* m_generator;
    MPoint m_press;
    bool m_dragging = false;
    MPointFArray m_curve;
    MArray<float> m_samples;
    int32_t m_lookupType = 0;
    double m_lookupAmount = 0;
    double* m_phase;
    float m_table[1 + MSignalGenerator::kSize + 2] = {};
};
