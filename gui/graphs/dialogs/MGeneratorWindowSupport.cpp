/*
 * Helpers that tie generator windows to a signal generator: they prepare a preset for saving, bind
 * a double to a knob value and run editor actions. Actions that change the generator finish by
 * repainting the editor and firing its change event.
 */
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"

#include "core/text/MUnitText.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/services/MGUIServices.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/values/MPercentValues.h"
#include "params/values/MValue.h"
#include "plugin/presets/MPresetClient.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// Degrees with the percentage of a turn; typed text is taken as degrees.
class MGeneratorPhaseValue : public MRealValue
{
public:
    using MRealValue::MRealValue;

protected:
    MString TextOfValue(double v) const override { return FormatPhase(v); }
    bool ParseUnit(const MString& text, double& v) const override
    {
        // The value is stored in turns, so a typed 90 becomes 0.25.
        v = text.ToDouble() / 360.0;
        return std::isfinite(v);
    }
};

void TellEditor(MControl& editor)
{
    editor.Invalidate();
    MEventPayload payload;
    payload.sender = &editor;
    editor.changeEvent.ExecuteImmediately(&payload);
}
} // namespace

bool BeginPresetSave(MPresetClient& client, MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                     const MString& name, MStoreContext& context)
{
    // The qualified name bypasses virtual dispatch, so an override of SavePreset can call this
    // helper without recursing.
    if (!client.MPresetClient::SavePreset(preset, index, parent, quiet, name))
        return false;
    context.Flags = MStoreContext::Save;
    context.Item = &preset;
    return true;
}

void ShowGeneratorWindowError(MControl* owner, const MString& text)
{
    owner->GetServices().ShowError(owner, text);
}

MRealValue* BindGeneratorValue(double* field, double min, double max, double def, double origin,
                               MGeneratorValueKind kind)
{
    // This must come before the range tests, because a NaN compares false with both limits and
    // would pass through them. The default is then limited like any other value.
    if (!std::isfinite(*field))
        *field = def;
    if (*field > max)
        *field = max;
    if (*field < min)
        *field = min;
    MRealValue* value = kind == MGeneratorValueKind::Phase
                            ? static_cast<MRealValue*>(new MGeneratorPhaseValue(MValueBinding<double>::At(field), min, max))
                            : new MPercentValue(MValueBinding<double>::At(field), min, max);
    // A range of 0..1 gives steps of 0.00025 and 0.0025; an empty range falls back to 1 so that
    // the step is never zero.
    const double step = (max - min) * 0.00025;
    value->inc = step > 0.0 ? step : 1.0;
    value->maxinc = value->inc * 10.0;
    value->centre = origin;
    value->SetDefault(def);
    return value;
}

void RandomizeGeneratorHarmonics(MSignalGenerator& generator, MControl& editor, uint8_t keyState)
{
    // The harmonics are generated from the randomized settings, then committed and marked as
    // changed; the editor is told last, when the new state is in place.
    generator.Randomize((keyState & MInputEvent::Ctrl) ? 0.1 : 1.0);
    generator.GenerateHarmonics(generator.editedHarmonics);
    generator.CommitSettings();
    generator.MarkChanged(true, true);
    TellEditor(editor);
}

void ToggleGeneratorWindow(MControl& window)
{
    if (window.size.width <= 0 || window.size.height <= 0 || !window.IsVisibleInTree())
        window.ShowNative();
    else
        window.OnHide();
}
