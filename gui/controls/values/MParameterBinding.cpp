#include "gui/controls/values/MParameterBinding.h"

#include "gui/controls/values/MValueControl.h"
#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"

MParameterBinding* MParameterBinding::Attach(MValueControl* control, MParameter* parameter)
{
    return new MParameterBinding(control, parameter);
}

MParameterBinding::MParameterBinding(MValueControl* control, MParameter* parameter)
    : m_control(control), m_parameter(parameter)
{
    control->SetValue(parameter->GetValueObject(), false);
    control->textParameter = parameter;
    control->changeEvent.Connect(this, &MParameterBinding::OnChange);
    control->gestureEvent.Connect(this, &MParameterBinding::OnGesture);
    control->destroyEvent.Connect(this, &MParameterBinding::OnControlDestroyed);
    parameter->hostNotifyEvent().Connect(this, &MParameterBinding::OnHostNotify);
}

MParameterBinding::~MParameterBinding() = default;

void MParameterBinding::Edit(int64_t kind)
{
    m_parameter->RaiseEdit(kind);
}

void MParameterBinding::CloseUndoGroup()
{
    if (auto* plugin = dynamic_cast<MAudioPluginBase*>(m_parameter->owner))
        plugin->CloseUndoGroup();
}

void MParameterBinding::OnGesture(MValueEventPayload* payload)
{
    Edit(payload->value == MValueControl::GestureBegin ? MValueControl::GestureBegin
                                                       : MValueControl::GestureEnd);
    if (payload->value != MValueControl::GestureBegin)
        CloseUndoGroup();
}

void MParameterBinding::OnChange(MEventPayload*)
{
    const bool single = !m_control->IsInGesture();
    if (single)
        Edit(MValueControl::GestureBegin);
    m_parameter->Update(true, false, true);
    if (single)
    {
        Edit(MValueControl::GestureEnd);
        CloseUndoGroup();
    }
}

void MParameterBinding::OnHostNotify(MEventPayload*)
{
    m_control->Actualise();
}

void MParameterBinding::OnControlDestroyed(MEventPayload*)
{
    // A running gesture was ended by the value control's own destructor, before this event.
    delete this;
}
