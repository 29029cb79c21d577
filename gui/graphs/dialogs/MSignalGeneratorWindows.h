#pragma once

// The custom shape window of the signal generator editor: the envelope editor window over the
// generator's drawn shape, with a preset store of its own and, for a generator that does not
// interpolate shape changes, a horizontal axis read as bars 1.00 to 5.00 over a four-bar grid.

#include "gui/graphs/dialogs/MEnvelopeEditorWindow.h"
#include "gui/graphs/grid/MGraphGrid.h"

#include <memory>

class MSignalGenerator;

// The preset store name of custom shapes.
inline constexpr const char* kCustomShapePresetName = "SignalGeneratorCustomShape";

class MSignalGeneratorCustomShapeWindow : public MEnvelopeEditorWindow
{
public:
    MSignalGeneratorCustomShapeWindow(MControl* editor, MSignalGenerator* generator);
    ~MSignalGeneratorCustomShapeWindow() override;

    MSignalGenerator* GetGenerator() const { return m_generator; }
    MGraphGrid* GetBarGrid() const { return m_barGrid.get(); }

private:
    MSignalGenerator* m_generator;
    std::unique_ptr<MGraphGrid> m_barGrid;
};
