#pragma once

// The expression evaluator of the envelope menu: the curve's points replaced by points sampled
// from a formula in x (the point's X in the curve's units) at equal steps across the X range.
// A formula that does not compile changes nothing and says nothing (it is usually still being
// typed); values outside the Y range are clamped, and a value that is not a number becomes the
// range's minimum.

#include "core/text/MString.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>

class MEnvelopeGraph;
class MKnob;

// True when the points were replaced (count: 2..256).
bool ApplyGraphExpression(MEnvelopeGraph& graph, const MString& text, int32_t count);

// The window: the formula's edit field ("Editor"), the "Number of points" knob ("Count") and
// "Ok"; every change of the text or of the knob regenerates the points at once, and OK
// regenerates once more with the accepted text. The number of points is the dialog's own value
// (2..256, 16 at the start).
class MGraphExpressionDialog : public MControl
{
public:
    static constexpr int32_t kMinPoints = 2, kMaxPoints = 256, kDefaultPoints = 16;

    MGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph);
    ~MGraphExpressionDialog() override;
    void SetText(const MString& text);
    void SetCount(int32_t count);
    void Accept() { OnExpressionChange(); }
    void OnExpressionChange();

    const MString& GetText() const { return m_text; }
    int32_t GetCount() const { return m_count; }
    MEdit* GetEditor() const { return m_edit; }
    MKnob* GetCountKnob() const { return m_countKnob; }

private:
    void OnEditChanged(MEventPayload* payload);
    void OnOk(MPointEventPayload* payload);
    void OnCountChanged(MEventPayload* payload);

    MEnvelopeGraph& m_graph;
    MEdit* m_edit = nullptr;
    MKnob* m_countKnob = nullptr;
    MString m_text;
    int32_t m_count = kDefaultPoints;
};

// The menu's "Expression evaluator": the window, shown modally over owner; returns at once.
void RunGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph);
