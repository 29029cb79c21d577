#pragma once

// What the signal generator's tool windows (advanced settings, harmonics generator) share with
// each other and with the generator editor that opens them: the error box, the binding of a
// knob to a generator double, and the editor-side actions (the editor's "Random" harmonics
// button, the show/hide toggle of an existing window).

#include "core/text/MString.h"

#include <cstdint>

class MParameterView;
class MPresetClient;
class MXMLItem;
struct MStoreContext;
class MControl;
class MRealValue;
class MSignalGenerator;

// The error box over owner (through the GUI services).
void ShowGeneratorWindowError(MControl* owner, const MString& text);

// The first half of a window's preset save: the preset client's own save (name and info);
// false when that declined. Otherwise context is made a saving context on the preset.
bool BeginPresetSave(MPresetClient& client, MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                     const MString& name, MStoreContext& context);

enum class MGeneratorValueKind : uint8_t
{
    Percent,
    Phase,
};

// A real value bound to a generator double: a value outside min..max is pulled in and written
// back; step (max - min) * 0.00025 (1 when not positive), large step ten steps; origin is the
// normalised position the knob shows its value from, def what reset restores.
MRealValue* BindGeneratorValue(double* field, double min, double max, double def, double origin,
                               MGeneratorValueKind kind);

// The editor's "Random" harmonics button: amount 0.1 with Ctrl in keyState, else 1; the
// harmonic tables regenerated and committed, one render request posted, the editor told.
void RandomizeGeneratorHarmonics(MSignalGenerator& generator, MControl& editor, uint8_t keyState);

// A click on a window's button when the window exists: shown natively when it has no size yet
// or is hidden, hidden when it is visible.
void ToggleGeneratorWindow(MControl& window);
