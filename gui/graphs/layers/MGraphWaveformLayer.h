#pragma once

// A graph layer that shows an audio sample: the samples inside the editor's X view drawn
// across the graph area, the amplitude range given by its Y view, one colour per channel,
// optionally the sample's length in the upper right corner; or, in the spectrogram mode, the
// sample's spectra over time. The picture is rendered into a bitmap of the graph area's size
// and kept: it is rendered again only when the view or the size changes or the owner marks it
// dirty; other paints only stretch the cached bitmap.

#include "audio/analysis/MSpectrogramImage.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/graph/MGraphLayer.h"

#include <cstdint>

class MAudioSample;

class MGraphWaveformLayer : public MGraphLayer
{
public:
    enum Option : uint8_t
    {
        Vertical = 0x01,   // samples along Y, amplitude along X
        Dirty = 0x02,      // render again at the next paint
        RenderPooled = 0x04,
        ShowLength = 0x08, // the length in seconds in the upper right corner
        // The spectrogram instead of the waveform: time along the samples' axis, the editor's
        // other view as the part of the 20 Hz .. 20 kHz axis shown, levels levelLow..levelHigh dB.
        Spectrogram = 0x10,
    };

    MGraphWaveformLayer();
    ~MGraphWaveformLayer() override;

    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    void UpdateView(MGraphEditor& editor) override;
    void Render(MGraphEditor& editor, MDrawer& drawer);
    // "{s}.{ms}" of the sample's length; empty without a finite positive length.
    static MString FormatLength(const MAudioSample& sample);

    const MAudioSample* sample = nullptr; // not owned; null shows nothing
    MBitmap image;
    MBitmap* target = &image;
    uint8_t options = Dirty;
    double levelLow = -140.0, levelHigh = 0.0;
    int32_t fontIndex = 4;
    int32_t scale = 0;               // 0 signed samples, 1..4 the magnitude scales
    int32_t channel = -1;            // -1 every channel
    int32_t renders = 0;             // how many times the picture was rendered
    SpectrogramImageJob spectrogram; // its render tasks stay for the next picture
};
