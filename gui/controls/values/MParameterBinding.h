#pragma once

// Binds a value control to a parameter. The control shows and edits the parameter's own value
// object, so every text, step and position goes through the parameter's conversions. Each
// edit is applied through the parameter (MParameter::Update: the value applied, the editor
// told, the host sent the value, undo recording it); each gesture of the control is one
// begin/end edit pair for the host, and an edit made outside a gesture (wheel, keys, the
// default value, a menu) gets a pair of its own. The undo group closes when an edit ends, so a
// drag is one undo step. Host-side changes repaint the control through the parameter's posted
// notification.
//
// Attach makes a binding that lives as long as the control; the parameter must outlive both
// (editors close before their plug-in goes).

#include "core/events/MEvent.h"

class MParameter;
class MValueControl;

class MParameterBinding : public MEventTarget
{
public:
    static MParameterBinding* Attach(MValueControl* control, MParameter* parameter);
    ~MParameterBinding() override;

    MParameter* GetParameter() const { return m_parameter; }
    MValueControl* GetControl() const { return m_control; }

private:
    MParameterBinding(MValueControl* control, MParameter* parameter);
    void OnChange(MEventPayload* payload);
    void OnGesture(MValueEventPayload* payload);
    void OnControlDestroyed(MEventPayload* payload);
    void OnHostNotify(MEventPayload* payload);
    void Edit(int64_t kind);
    void CloseUndoGroup();

    MValueControl* m_control;
    MParameter* m_parameter;
};
