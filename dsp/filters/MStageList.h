#pragma once
// MStageList: one group of seven parameters per band of an EQ shape ("Enable", "Frequency",
// "Gain", "Q", "Type", "Harmonics", "Harmonics semitones", each followed by the band number),
// bound to the fields of the band objects so that editing a parameter edits the band. Every
// edit also marks the shape changed and posts its change event, so the response is redesigned
// and the displays refresh.

#include "params/MDeferredWrite.h"
#include "params/MHostParameterList.h"
#include "params/kinds/MParameterKinds.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MEqShape;
class MEqBandSet;

// Marks the shape changed and posts its change event with the parameter as sender; on a
// thread that must not wait, a busy event lock leaves the event owed (MEqShape::OweChange).
void MarkEqShapeChanged(MEqShape* shape, void* parameter);

// A real band parameter: the bound number is the band's target, the processing copy its
// smoothed value. Applying (the host's shared value) snaps every band.
class MEqBandRealParameter : public MRealParameter
{
public:
    bool SetNormalized(double x) override;
    void ApplyNormalized(double x) override;
    // With the shape's lock held (no shape: no lock).
    virtual bool SetNormalized_Locked(double x);
    void ApplyNormalized_Locked(double x);

    MEqShape* shape = nullptr;
    MDeferredWrite deferred; // a band write that met the shape's lock busy
};

// "Q": a position 0..1 shown as Q = 20 - 19.95 x^(1/4); a change below 1e-10 is none.
class MEqBandQParameter : public MEqBandRealParameter
{
public:
    bool SetNormalized_Locked(double x) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

    MEqBandSet* band = nullptr;
};

class MEqBandEnableParameter : public MBoolParameter
{
public:
    bool SetNormalized(double x) override;
    bool SetNormalized_Locked(double x);

    MEqShape* shape = nullptr;
    MDeferredWrite deferred; // a band write that met the shape's lock busy
};

// "Type": index = count x - 0.5 rounded half to even, within the list.
class MEqBandTypeParameter : public MListParameter
{
public:
    bool SetNormalized(double x) override;
    bool SetNormalized_Locked(double x);

    MEqShape* shape = nullptr;
    MDeferredWrite deferred; // a band write that met the shape's lock busy
};

struct MEqBandParameters
{
    MEqBandEnableParameter enable;
    MEqBandRealParameter frequency;
    MEqBandRealParameter gain;
    MEqBandQParameter q;
    MEqBandTypeParameter type;
    MEqBandRealParameter harmonics;
    MEqBandRealParameter semitones;
    MParameter* All() { return &enable; }
};

// Registered with the plug-in as a parameter group: band n's seven parameters go to the host
// under the group "EQ n", behind the prefix ("Equalizer 1 - EQ 3 - Frequency 3").
class MStageList : public MParameterGroup
{
public:
    virtual ~MStageList() = default;
    void RegisterParameters(MHostParameterList& list) override;

    static constexpr const char* kBaseNames[7] = {"Enable", "Frequency", "Gain",     "Q",
                                                  "Type",   "Harmonics", "Semitones"};

    // Appends one group per band of the shape's band count.
    void Build(MEqShape& shape, const MString& prefix);
    // Points group i's parameters at band object i.
    void BindToBands();
    // With the shape's lock held: applies every write that waited in a parameter's slot.
    void TakeDeferredWrites_Locked();

    int32_t GetGroupCount() const { return int32_t(groups.size()); }
    MEqBandParameters& GetGroup(int32_t i) { return *groups[size_t(i)]; }

    int32_t groupNumber = 0;
    enum : uint8_t
    {
        PublishAutomatable = 1 << 0, // the parameters are offered to the host for automation
    };
    uint8_t flags = 0;
    MEqShape* shape = nullptr;
    MString prefix;

private:
    std::vector<std::unique_ptr<MEqBandParameters>> groups;
};
