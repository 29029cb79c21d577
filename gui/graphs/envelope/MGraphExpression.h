#pragma once

// The expression evaluator of the envelope menu: the curve's points replaced by points sampled
// from a formula in x (the point's X in the curve's units) at equal steps across the X range.
// A formula that does not compile changes nothing and says nothing (it is usually still being
// typed); values outside the Y range are clamped, and a value that is not a number becomes the
// range's minimum.

#include "core/text/MString.h"

#include <cstdint>

class MEnvelopeGraph;

// True when the points were replaced (count: 2..256).
bool ApplyGraphExpression(MEnvelopeGraph& graph, const MString& text, int32_t count);

// The window's state: the formula and the number of points, each change regenerating the
// points at once.
class MGraphExpressionDialog
{
public:
    static constexpr int32_t kMinPoints = 2, kMaxPoints = 256, kDefaultPoints = 16;

    explicit MGraphExpressionDialog(MEnvelopeGraph& graph) : m_graph(graph) {}
    void SetText(const MString& text);
    void SetCount(int32_t count);
    // The window closed with OK: the last regeneration once more.
    void Accept() { OnExpressionChange(); }
    void OnExpressionChange();

    const MString& GetText() const { return m_text; }
    int32_t GetCount() const { return m_count; }

private:
    MEnvelopeGraph& m_graph;
    MString m_text;
    int32_t m_count = kDefaultPoints;
};
