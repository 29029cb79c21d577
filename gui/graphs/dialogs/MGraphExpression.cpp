/*
 * Samples a formula in x into the points of an envelope graph. The dialog keeps the text and the
 * count, and each edit, knob turn or OK ends in OnExpressionChange, which runs
 * ApplyGraphExpression on the graph directly. Nothing is kept for undoing here: the graph changes
 * while the user types.
 */
#include "gui/graphs/dialogs/MGraphExpression.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/envelope/MEnvelopeReplace.h"
#include "params/curves/MExpression.h"
#include "params/values/MIntegerValues.h"

#include <algorithm>
#include <cmath>
#include <memory>

bool ApplyGraphExpression(MEnvelopeGraph& graph, const MString& text, int32_t count)
{
    MExpressionVariables variables;
    // The loop below feeds the formula by writing through this pointer, so variables must live as
    // long as the evaluation.
    double* x = variables.Add(MString("x"), 0.0);
    std::unique_ptr<MExpression> expression;
    try
    {
        expression.reset(MExpression::Compile(text, variables));
    }
    catch (const MException&)
    {
        // Both failure exits come before the graph is touched, so its points stay as they were.
        return false;
    }
    if (!expression)
        return false;
    // At least two points also keep the division by n - 1 valid.
    const int32_t n = std::clamp(count, MGraphExpressionDialog::kMinPoints, MGraphExpressionDialog::kMaxPoints);
    double minX, maxX, minY, maxY;
    {
        // The lock covers only the reading of the range and is released before the formula is
        // evaluated.
        MLockGuard guard(graph.GetEnvelopeLock(), true, MLockGuard::Shared);
        graph.GetRange(minX, maxX, minY, maxY);
    }
    std::vector<MEnvelopeNewPoint> points(static_cast<size_t>(n));
    const double r = 1.0 / (n - 1);
    // The first point lies on minX and the last on maxX: five points over 0..1 give 0, 0.25, 0.5,
    // 0.75 and 1.
    for (int32_t i = 0; i < n; ++i)
    {
        *x = i * (maxX - minX) * r + minX;
        const double y = expression->Evaluate(variables);
        // The NaN test is needed because std::min(maxY, y) would return maxY for a NaN; infinities
        // are clamped to the nearer end.
        points[size_t(i)] = {*x, std::isnan(y) ? minY : std::max(minY, std::min(maxY, y))};
    }
    ReplaceEnvelopePoints(graph, points);
    return true;
}

MGraphExpressionDialog::MGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph)
    : MControl(MGuiRoot(owner->guiModule), MString("GraphExpression")), m_graph(graph)
{
    CreateWindow(owner, MString("Expression evaluator"), 1, MPoint{}, MSize{1, 1}, false);
    m_edit = new MEdit(this, MString("Editor"), MString(), false);
    m_edit->changeEvent.Connect(this, &MGraphExpressionDialog::OnEditChanged);
    SetClientControl(m_edit);
    // The count below the formula, turned like any knob; each step regenerates the points.
    MSideLayout::AddTo(this, MSideLayout::Bottom);
    // The knob's value is bound to m_count itself, so the change handler only has to regenerate.
    auto* count = new MInt32Value(MValueBinding<int32_t>::At(&m_count), kMinPoints, kMaxPoints);
    count->inc = 1;
    count->maxinc = 10;
    count->defaultValue = kDefaultPoints;
    m_countKnob = MControl::AddKnob(this, MString("Number of points"), MString("Count"), count, true);
    m_countKnob->changeEvent.Connect(this, &MGraphExpressionDialog::OnCountChanged);
    auto* ok = new MButton(this, MString("Ok"), MCaptionRef(MString("Ok"), 24));
    ok->modalValue = 1;
    ok->onClick.Connect(this, &MGraphExpressionDialog::OnOk);
}

MGraphExpressionDialog::~MGraphExpressionDialog() = default;

void MGraphExpressionDialog::OnCountChanged(MEventPayload*)
{
    OnExpressionChange();
}

void MGraphExpressionDialog::OnEditChanged(MEventPayload*)
{
    SetText(m_edit->GetText());
}

void MGraphExpressionDialog::OnOk(MPointEventPayload*)
{
    // The text is read again so that Accept works on exactly what the field shows.
    m_text = m_edit->GetText();
    Accept();
}

void RunGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph)
{
    // Shown without a loop of its own; it deletes itself when it ends (or when owner goes).
    (new MGraphExpressionDialog(owner, graph))->ShowAsync(nullptr, true);
}

void MGraphExpressionDialog::SetText(const MString& text)
{
    m_text = text;
    OnExpressionChange();
}

void MGraphExpressionDialog::SetCount(int32_t count)
{
    // m_count is changed behind the knob's back here, so the knob is refreshed before the points
    // are regenerated.
    m_count = std::clamp(count, kMinPoints, kMaxPoints);
    m_countKnob->Actualise();
    OnExpressionChange();
}

void MGraphExpressionDialog::OnExpressionChange()
{
    try
    {
        // A compile error only returns false; the catch is for an MException from evaluating or
        // replacing, which must not leave the event handler. The result is ignored because
        // unfinished text is normal.
        ApplyGraphExpression(m_graph, m_text, m_count);
    }
    catch (const MException&)
    {
    }
}
