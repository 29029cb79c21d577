/*
 * Carries a macro's value between an editor control and the plug-in. Edits go out through Begin,
 * Perform and End, with the row's edit events around them; changes made elsewhere come in through
 * Refresh, which compares the current value with m_seen. Perform updates m_seen too, so Refresh
 * doesn't report a control's own edit back.
 */
#include "gui/editor/MControlLink.h"

#include "gui/framework/control/MControl.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cmath>

double MControlLink::GetValue() const
{
    // A meter's level is set by the audio thread on the macro's own value (an atomic); its
    // host row never follows, so the timer reads the level where the audio thread left it.
    if (m_multi && (!m_row || m_multi->Mode == MMultiParameter::Meter))
        return m_multi->GetValue();
    return m_row ? m_row->GetNormalized() : 0.0;
}

int32_t MControlLink::GetStepCount() const
{
    return m_row ? m_row->GetStepCount() : 0;
}

double MControlLink::GetDefault() const
{
    return m_multi ? m_multi->GetDefault() : 0.0;
}

void MControlLink::Touch(int64_t kind)
{
    if (!m_row)
        return;
    m_row->RaiseEdit(kind);
}

void MControlLink::Begin()
{
    // A repeated Begin raises no second event. Set inside an open gesture therefore joins it, and
    // its End closes that gesture.
    if (m_gesture)
        return;
    m_gesture = true;
    Touch(0);
}

void MControlLink::Perform(double value)
{
    // NaN would pass through the clamp, so it is dropped here.
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (m_row && m_plugin && m_row->hostIndex >= 0 && m_row->hostIndex < m_plugin->GetRowCount() &&
        m_plugin->GetRow(m_row->hostIndex).param == m_row)
        m_plugin->ApplyEdit(m_row->hostIndex, value, MEditRoad::Editor, 0);
    else if (m_multi)
        m_multi->SetValue(value);
    m_seen = GetValue();
}

void MControlLink::End()
{
    if (!m_gesture)
        return;
    m_gesture = false;
    Touch(3);
}

void MControlLink::Set(double value)
{
    Begin();
    Perform(value);
    End();
}

bool MControlLink::Refresh()
{
    const double now = GetValue();
    // m_seen starts at -1, outside 0..1, so the first Refresh reports a change unless a Perform
    // came before it.
    if (now == m_seen)
        return false;
    m_seen = now;
    return true;
}

void MEditorControlView::Enable(bool enabled)
{
    control->Enable(enabled);
}

bool MEditorControlView::SetVisible(bool visible)
{
    return control->SetVisible(visible) != 0;
}
