#pragma once
// The group that exposes a curve's control points to the host as parameters: four per point
// ("Point 1 X", "Point 1 Y", "Point 1 curvature", "Point 1 smoothness", ...), parameter index
// i standing for point i / 4 and field i % 4. Attaching marks the curve as driven by point
// parameters, so audio evaluation reads the curve's evaluation copies. Two roads write a
// point: the real-time one (ApplyNormalized: modulation and automation) writes only the
// evaluation copy; the full one (SetNormalized: GUI and host) writes the point itself and
// posts the curve's change event. Every access takes the curve's lock. An index whose point
// lies beyond the curve's points reads 0, shows no text and writes nothing.
// On a thread that must not wait (MNoWaitScope) the lock is only tried: a write that finds it
// busy waits in its parameter's deferred slot for the next holder (any access here, or the
// change event it owes, delivered on the GUI side), and a busy event lock leaves the change
// event owed.

#include "core/events/MEvent.h"
#include "core/events/MOwedPost.h"
#include "core/text/MString.h"
#include "params/MDeferredWrite.h"
#include "params/MHostParameterList.h"
#include "params/MParameter.h"

#include <atomic>
#include <memory>
#include <vector>

class MEnvelope;
class MGraphPointParameters;

// One coordinate of one curve point: owns no value and answers every value operation through
// its group with its index.
class MGraphPointParameter : public MParameter
{
public:
    MGraphPointParameter(MGraphPointParameters* group, int32_t index);

    void ApplyNormalized(double x) override;
    bool SetNormalized(double x) override;
    double GetProcessingNormalized() const override;
    double GetNormalized() const override;
    void SyncProcessingValue() override;
    MString GetName(bool alternate) const override;
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

    MGraphPointParameters* group; // not owned
    int32_t index;
    MDeferredWrite deferred; // a write that met the curve's lock busy
};

class MGraphPointParameters : public MEventTarget, public MParameterGroup
{
public:
    enum Field : int32_t
    {
        FieldX = 0,
        FieldY = 1,
        FieldCurvature = 2,
        FieldSmoothness = 3,
        kFields = 4,
    };

    explicit MGraphPointParameters(MEnvelope* curve);
    ~MGraphPointParameters() override;
    MGraphPointParameters(const MGraphPointParameters&) = delete;
    MGraphPointParameters& operator=(const MGraphPointParameters&) = delete;

    // Takes the curve and the name its parameters are registered under, follows the curve's
    // changes and, with registerGroup, joins the owner's groups (registered with the owner's
    // host list whenever it is built; left again when the group goes). Then Update.
    void Attach(MHostParameterList* owner, MEnvelope* curve, const MString& name, bool registerGroup,
                bool globalOption = false);
    // Marks the curve's points as registered and adds every point parameter under the name.
    void RegisterParameters(MHostParameterList& list) override;
    // The curve changed: every point parameter of an existing point tells the editor and the
    // host its value again, then the evaluation copies follow the points (unless the curve
    // keeps them itself).
    void OnCurveChanged(MEventPayload* payload);
    // Creates the point parameters while the curve is assignable or the process-wide option
    // asks for them (kFields x maximumPoints of them, the first automatablePoints points
    // automatable when the group is), deletes them otherwise. False only when they are off and
    // there were none.
    bool Update(bool globalOption);
    // Copies the first 32 points into the curve's evaluation copies; nothing without points.
    void SnapshotPoints();

    // Normalized values of parameter index: Realtime reads and writes the evaluation copy,
    // the others the point itself. SetValue returns whether the point exists.
    virtual void SetValueRealtime(int32_t index, double x);
    bool SetValue(int32_t index, double x);
    double GetValueRealtime(int32_t index) const;
    double GetValue(int32_t index) const;
    MString GetName(int32_t index) const;
    MString GetValueText(int32_t index) const;
    MString NormalizedToText(int32_t index, double x) const;
    double TextToNormalized(int32_t index, const MString& text) const;
    // Writes what waits in the deferred slots, with the curve's lock held; true when a point
    // changed (the caller posts the change event after letting the lock go).
    bool TakeDeferredWrites_Locked();
    bool HasDeferredWrites() const { return deferredWrites.load(std::memory_order_acquire); }

    MEnvelope* curve;                    // not owned
    MHostParameterList* owner = nullptr; // the list the group joined (not owned)
    bool registered = false;
    std::vector<std::unique_ptr<MGraphPointParameter>> parameters;
    MString4 name;
    int32_t groupNumber = 0;
    bool automatable = false;
    int32_t maximumPoints = 32;
    int32_t automatablePoints = 5;

private:
    void PostChange_Locked();
    // The change event: waits for the event lock, or only tries it inside MNoWaitScope.
    void PostChange();
    void Defer(int32_t index, uint8_t kind, double x);
    bool WritePoint_Locked(int32_t index, double x);
    void WriteCopy_Locked(int32_t index, double x);

    std::atomic<bool> deferredWrites{false};
    // Last, so it leaves the owed list before anything it posts about goes.
    struct OwedChange final : MOwedPost
    {
        MGraphPointParameters* group = nullptr;
        void PostOwed_Locked() override { group->PostChange_Locked(); }
    } owedChange;
};
