#pragma once

// Block level meters. The audio thread feeds blocks of samples per channel; the meter takes
// the peak of every history step, keeps the level, a maximum since the last reset and one
// history value per step, which the GUI reads for time graphs. Meters take no lock: owners
// order set-up, feeding and reading. Once buffers have reached the largest block and step,
// feeding allocates nothing.

#include "core/containers/MArray.h"

#include <cstdint>

class MMeterHost;
template <int N> class MStringN;
using MString = MStringN<60>;
struct MStoreContext;

using MFloatBuffer = MArray<float, 0, true>;

// One level record: the level, its ballistics, the maximum and a history ring.
class MLevelMeterChannel
{
public:
    MLevelMeterChannel() = default;
    MLevelMeterChannel(const MLevelMeterChannel&) = delete;
    MLevelMeterChannel& operator=(const MLevelMeterChannel&) = delete;
    virtual ~MLevelMeterChannel();

    // Release coefficient exp(-10 / t) (0 for a time constant of about 0) and a hold of 2 t
    // samples; a history that has been written to is discarded.
    void SetTimeConstant(double t);
    // The ballistic update of meters that apply one: x is the peak of the last n samples.
    void Update(double x, int32_t n);
    // A new maximum starts at floor; level and hold start from nothing.
    void Reset(float floor);
    // Every history value becomes floor and writing starts over at index 0.
    void ClearHistory(float floor);
    // Rotates the ring so that the value at the write position lands at position; a
    // position at or beyond the length discards the history. Negative: only pending is reset.
    void SetHistoryPosition(int32_t position);
    // New history length; linear histories keep their oldest values at index 0, rings are
    // brought into time order first. New values take fill.
    void ResizeHistory(int32_t length, bool linear, float fill);
    void DiscardHistory();

    int32_t GetHistoryLength() const { return history.GetCount(); }

    double squaredLevel = 0.0;
    double releaseStep = 0.0038986305298824853;     // 1 - exp(-1/256)
    double releaseCoefficient = 0.9961013694701175; // exp(-1/256)
    double temporaryMaximum = 0.0;
    int32_t holdCounter = 0;
    int32_t holdLength = 256;
    double maximum = 0.0;
    MFloatBuffer history;
    int32_t writePosition = 0; // the next value goes here; in a ring the oldest sits here
    int32_t pending = 0;
};

class MLevelMeter
{
public:
    MLevelMeter() = default;
    MLevelMeter(const MLevelMeter&) = delete;
    MLevelMeter& operator=(const MLevelMeter&) = delete;
    virtual ~MLevelMeter();

    virtual bool HasSourceSettings() { return false; }
    virtual void StoreSourceSettings(MStoreContext& context);
    // Channel count (negative counts as 0) and time constant in samples.
    virtual void Setup(int32_t channels, double t);
    virtual void Reset();
    virtual void ClearHistory();
    virtual void SetHistoryPosition(int32_t position);
    // Channel 0 to channel count - 1 in order for every block; samples may be null (floor
    // values). The last channel processes the block.
    virtual void Input(int32_t channel, const float* samples, int32_t count);
    // blocks (or null): one pointer per channel, each null or count samples long.
    virtual void Process(float** blocks, int32_t count, int32_t channels);
    virtual void FormatValue(MString& out, double value, bool silenceWord);
    virtual void SetHistoryLength(int32_t length);
    virtual double ToDisplayValue(double value) { return value; }
    virtual double ToHistoryValue(double value) { return value; }
    virtual double GetLevel();
    virtual double GetTemporaryMaximum();
    virtual double GetCurrentMaximum() { return GetTemporaryMaximum(); }
    virtual bool SupportsMaximum() { return true; }
    virtual double GetMaximum() { return m_overall.maximum; }
    // The ring as stored and the write position (0 for a linear history, whose position
    // goes to the host instead).
    virtual void GetHistory(MFloatBuffer& out, int32_t& position);
    virtual double GetChannelLevel(int32_t channel);
    virtual double GetChannelTemporaryMaximum(int32_t channel);
    virtual double GetChannelCurrentMaximum(int32_t channel) { return GetChannelTemporaryMaximum(channel); }
    virtual double GetChannelMaximum(int32_t channel);
    virtual void Notify() {}
    // Sets the overall level; returns its square.
    virtual double SetLevel(double x);
    virtual void Analyze(float** blocks, int32_t count, int32_t channels);
    virtual void PushHistory();

    // Set by MMeterHost::Register.
    void SetHost(MMeterHost* host) { m_host = host; }
    MMeterHost* GetHost() const { return m_host; }
    void SetDisplayRows(int32_t rows) { m_displayRows = rows; }
    int32_t GetDisplayRows() const { return m_displayRows; }
    void SetFloorValue(float value) { m_floorValue = value; }
    float GetFloorValue() const { return m_floorValue; }
    int32_t GetChannelCount() const { return m_channelCount; }
    double GetTimeConstant() const { return m_timeConstant; }
    int32_t GetHistoryLength() const { return m_overall.GetHistoryLength(); }
    int32_t GetLastStep() const { return m_lastStep; }
    const MLevelMeterChannel& GetOverall() const { return m_overall; }

protected:
    // For meters that apply ballistics to the records.
    MLevelMeterChannel& GetOverallRecord() { return m_overall; }
    MMeterHost& RequireHost(const char* where) const;

    MMeterHost* m_host = nullptr;
    int32_t m_displayRows = 0;
    float m_floorValue = 0.0f;
    int32_t m_channelCount = 0;
    double m_timeConstant = 0.0;
    MLevelMeterChannel m_overall;
    MArray<float*> m_readPointers;
    MArray<MFloatBuffer> m_staging;
    MArray<float*> m_blockPointers;
    MArray<MFloatBuffer> m_accumulation;
    int32_t m_accumulationPosition = 0;
    int32_t m_lastStep = 0;
};

// A level meter with one record per channel besides the overall one.
class MMultiChannelLevelMeter : public MLevelMeter
{
public:
    MMultiChannelLevelMeter() = default;
    ~MMultiChannelLevelMeter() override;

    void Setup(int32_t channels, double t) override;
    void Reset() override;
    void ClearHistory() override;
    void SetHistoryPosition(int32_t position) override;
    // The largest channel temporary maximum, never below 0.
    double GetTemporaryMaximum() override;
    double GetChannelLevel(int32_t channel) override;
    double GetChannelTemporaryMaximum(int32_t channel) override;
    double GetChannelMaximum(int32_t channel) override;
    // Every channel's peak to its record, the largest to the overall level.
    void Analyze(float** blocks, int32_t count, int32_t channels) override;

    // Floor value without a block, 0 for an empty one, else the largest sample (signed).
    virtual float GetBlockPeak(int32_t channel, const float* block, int32_t count);
    // Sets the channel's level; returns its square.
    virtual double SetChannelLevel(int32_t channel, double x);

    const MLevelMeterChannel& GetChannel(int32_t channel) const { return m_channels.At(channel); }
    int32_t GetChannelRecordCapacity() const { return m_channels.GetCapacity(); }

protected:
    MLevelMeterChannel& GetChannelRecord(int32_t channel) { return m_channels.At(channel); }

private:
    MArray<MLevelMeterChannel, 2> m_channels;
};
