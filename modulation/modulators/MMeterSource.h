#pragma once

// A meter source: how a modulator section publishes one measured signal to its meter set. It
// creates a level meter and its display items, hands them to the set (which owns them from
// Attach on) and feeds the meter only while a display of the set wants it. The decibel source
// shows a detected level, the linear source the modulator's output mapped to 0..1, the range
// source the analysed audio.
//
// THREADS. The feeds run on the audio thread and allocate nothing (FeedConstant repeats its
// value from a 64-float stack buffer); Create, Attach, Detach, names and colours run on the
// GUI thread or under the plug-in's set-up locks.

#include "core/events/MEvent.h"
#include "modulation/modulators/MLevelMeterSet.h"

class MMeterSource : public MEventTarget
{
public:
    // Meter and items not yet handed to a set are the source's own.
    ~MMeterSource() override;
    virtual void Create(const MString& first, const MString& second) = 0;
    virtual void Attach(MLevelMeterSet& set) = 0;
    virtual void Detach();
    virtual void SetVisible(bool flag);
    virtual void SetColor(uint32_t colour);
    virtual void SetColorStored(bool value);
    virtual void SetText1(const MString& text);
    virtual void SetText2(const MString& text);
    virtual void SetEnabled(bool value);
    void FeedSamples(int32_t channel, const float* samples, int32_t count);
    void FeedConstant(int32_t channel, float value, int32_t count);
    void FeedBlock(const float* const* buffers, int32_t count, int32_t channels);
    // Whether a feed reaches the meter now.
    virtual bool IsLive() const = 0;
    // 1000: toggles the meter bar's "DisplayMaximum"; true when handled.
    bool ExecuteMenuCommand(int32_t command);

    bool attached = false;
    MMeterLevel* meter = nullptr;
    MMeterDisplay* item1 = nullptr;
    MMeterDisplay* item2 = nullptr;
    MLevelMeterSet* set = nullptr;
    bool handedOver = false;

protected:
    // The items the name, colour and visibility calls reach.
    virtual MMeterDisplay* ColourItem() const { return item2; }
};

// Gate A: the meter bar wants values or the trace wants samples.
class MPeakMeterSource : public MMeterSource
{
public:
    void Attach(MLevelMeterSet& set) override;
    bool IsLive() const override;

protected:
    template <class Meter> void CreateWith(const MString& first, const MString& second);
};

class MDecibelMeterSource : public MPeakMeterSource
{
public:
    void Create(const MString& first, const MString& second) override;
};

class MLinearMeterSource : public MPeakMeterSource
{
public:
    void Create(const MString& first, const MString& second) override;
};

// Gate B: its one trace wants samples.
class MRangeMeterSource : public MMeterSource
{
public:
    void Create(const MString& first, const MString& second) override;
    void Attach(MLevelMeterSet& set) override;
    bool IsLive() const override;

protected:
    MMeterDisplay* ColourItem() const override { return item1; }
};
