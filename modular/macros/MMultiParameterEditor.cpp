// The operations behind a multiparameter's editor controls: enable and visibility, the bank
// display, button clicks (with the randomizer's one-shot pulse) and the order control.

#include "modular/macros/MMultiParameter.h"

#include "modular/macros/MMacroBankDisplay.h"
#include "modular/macros/MMacroEditorHost.h"
#include "modular/macros/MMacroEditorOps.h"
#include "modular/macros/MMacroOrderControl.h"

namespace
{
// Gives the position after the step count is taken into account. UpdateControls tests this, not
// the raw value, when a controlling multiparameter decides the enabled state.
double Quantized(const MMultiParameter& m)
{
    return MMacroEditorOps::QuantizedPosition(m.GetValue(), m.GetMinimum(), m.GetMaximum(),
                                              m.GetValueStepCount());
}
} // namespace

// Drops the pointers without deleting what they point to. The swap with an empty vector also gives
// up the capacity, which clear() would keep, and lockLink falls back to the own flag instead of
// null.
void MMultiParameter::ClearEditorObjects()
{
    std::vector<MParameterView*>().swap(editorControls);
    bankDisplay = nullptr;
    controlling = nullptr;
    xyPartner = nullptr;
    lockLink = &lockFlag;
    displayItemCount = 0;
}

void MMultiParameter::UpdateControls()
{
    // With no editor host an advanced multiparameter counts as hidden, and hidden here also means
    // disabled.
    const bool advancedHidden = GUIAdvanced && !(editorHost && editorHost->ShowsAdvanced());
    bool enabled = Enabled && !advancedHidden;
    if (enabled && controlling)
        enabled = Quantized(*controlling) >= 0.5;
    const bool visible =
        Visible && !advancedHidden && !(hideOnBypass && editorHost && editorHost->IsBypassed());
    bool changed = false;
    for (MParameterView* control : editorControls)
    {
        control->Enable(enabled);
        // The |= calls SetVisible for each control even after one has reported a change; the
        // layout is then redone once, after the loop.
        changed |= control->SetVisible(visible);
    }
    if (bankDisplay)
        bankDisplay->SetInteger(MMacroEditorOps::BankDisplayIndex(
            Mode == Banks, BankCount, CyclicMode, GetValue(), displayItemCount, Quantized(*this)));
    if (changed && editorHost)
        editorHost->RelayoutEditor();
}

void MMultiParameter::OnButtonClick()
{
    SetBoth(MParameterLink::Limit(MMacroEditorOps::ClickValue(Mode == Trigger, GetValue())));
    // Only a Speed of practically zero gives the pulse. At 0.2 a click takes the other branch,
    // which starts a transition in Switch and Trigger modes.
    const bool pulse = ((Randomizer && Mode == Trigger) || ActLikeRandomizer) && Speed < 1e-10;
    if (pulse)
    {
        // One rising edge through the links (a draw for a randomizer), then back to rest.
        if (editorHost)
            editorHost->BeginPulse();
        {
            // Held over the whole sequence, so code taking the same lock cannot see the value or
            // switch state midway. Both branches end with value 0 and switchPosition 0, and
            // EndPulse runs after the release.
            std::lock_guard<MTableLock> guard(lock);
            SetBoth(0);
            switchPosition = 1;
            lastTriggerPosition = 0;
            if (ActLikeRandomizer)
            {
                SetBoth(1);
                Apply(false, true, false);
                lastTriggerPosition = 1;
                switchPosition = 0;
                SetBoth(0);
                Apply(false, true, false);
            }
            else
            {
                Apply(false, true, false);
                lastTriggerPosition = 0;
                switchPosition = 0;
                SetBoth(0);
            }
        }
        if (editorHost)
            editorHost->EndPulse();
    }
    else
    {
        if (Mode == Switch || Mode == Trigger)
        {
            std::lock_guard<MTableLock> guard(lock);
            transitionActive = true;
            transitionDirection = GetValue() >= 0.5 ? 1 : -1;
        }
        Apply(false, true, false);
    }
    // This value can decide, through their controlling pointer, whether others in the list are
    // enabled, so the whole list is refreshed.
    if (list)
        for (MMultiParameter* m : *list)
            m->UpdateControls();
    else
        UpdateControls();
    if (editorHost)
        editorHost->ProcessPendingUpdates();
    if (!pulse)
        Value.Update(true, false, true);
}

void MMultiParameter::OnBankSelected()
{
    if (bankDisplay)
    {
        SetBoth(MMacroEditorOps::BankSelectionValue(Mode == Banks, BankCount, CyclicMode,
                                                    bankDisplay->GetInteger(), displayItemCount, GetMinimum(),
                                                    GetMaximum()));
        Apply(false, true, false);
    }
    Value.Update(true, false, true);
}

// Fails before touching the control when Info does not parse. References count from 1, so 3 picks
// (*list)[2]; one outside the list still adds a linked value, a null one, so each linked item has
// its entry.
bool MMultiParameter::BuildOrderControl(MMacroOrderControl& control)
{
    std::vector<MMacroOrderItem> items;
    MString help;
    if (!MMacroEditorOps::ParseOrderInfo(Info, items, help))
        return false;
    control.SetItemCount(int32_t(items.size()));
    const int32_t count = list ? int32_t(list->size()) : 0;
    for (const MMacroOrderItem& item : items)
    {
        if (item.linked)
            control.AddLinkedValue(item.reference >= 1 && item.reference <= count
                                       ? &(*list)[size_t(item.reference - 1)]->Value
                                       : nullptr);
        control.AddItem(item);
    }
    control.SetHelp(help);
    control.UpdateFromValue();
    return true;
}
