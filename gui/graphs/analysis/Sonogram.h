#pragma once

// The sonogram: the recent history of an analyzer channel's spectrum as a scrolling image, one
// spectrum a row (frequency left to right, level by the owner's five-colour gradient), new rows
// at the bottom. Spectra arrive on the analysis thread (OnChannelFrame, possibly the audio
// thread: it only tries the lock and drops a spectrum that meets a paint) and wait in a queue
// of kMaxQueued sized with the ring; painting on the GUI thread moves them into the row ring, renders only
// the new rows into strips of 64 lines and blits the strips. The whole image is rendered again only when the
// size, the range, the processing values or the colours change.

#include "core/threads/MLock.h"
#include "dsp/spectral/MSpectrumAnalyzerBase.h"
#include "graphics/raster/MBitmap.h"
#include "gui/graphs/analysis/MSpectrumDisplay.h"

#include <memory>
#include <vector>

class Sonogram : public MSpectrumDisplay, public MSpectrumChannelListener
{
public:
    static constexpr int32_t kMaxQueued = 256;
    static constexpr int32_t kStripRows = 64;

    Sonogram();
    ~Sonogram() override;

    // Links the channel whose frames are shown (kind 0 of the owner's GetSpectrum).
    void Link(MSpectrumChannel* channel);

    void OnChannelFrame(MSpectrumChannel& channel) override;
    void OnChannelDestroyed(MSpectrumChannel& channel) override;
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    void ProcessSpectrum() override {}
    void Normalize() override {}
    void GetSpectrum(float* destination) override;
    // GetSpectrum for the analysis thread: false when the analyzer's readers hold it.
    virtual bool TryGetSpectrum(float* destination);
    float Update() override { return 0.0f; }

    void CreateBitmap(MGraphEditor& editor, int32_t row);
    void Reset();

    int32_t GetRowCount() const { return m_rows; }
    int32_t GetWriteIndex() const { return m_write; }
    const std::vector<std::unique_ptr<MBitmap>>& GetStrips() const { return m_strips; }
    // The stored spectrum of a ring row (1024 values).
    const float* GetRow(int32_t row) const { return m_ring[size_t(row)].get(); }
    int32_t rendered = 0; // rows rendered so far (tests and diagnostics)

private:
    MColor Colour(int32_t i) const;

    MSpectrumChannel* m_channel = nullptr;
    std::vector<std::unique_ptr<float[]>> m_ring;
    std::vector<std::unique_ptr<MBitmap>> m_strips;
    int32_t m_rows = 0, m_write = 0, m_rendered = 0;
    MCriticalSection m_viewLock;
    std::vector<std::unique_ptr<float[]>> m_queue;
    int32_t m_queued = 0;
    // What the image was last rendered with.
    double m_slope = 0, m_gain = 0, m_minWidth = 0, m_maxWidth = 0, m_x0 = 0, m_x1 = 0, m_range = 0;
    int32_t m_width = 0;
    MColor m_colours[5];
};
