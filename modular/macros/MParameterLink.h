#pragma once
// A parameter link ties one owner (a multiparameter) to one target parameter and turns the
// owner's 0..1 value into a target value: range, inversion, an optional shape curve and an
// optional expression. The link never evaluates itself; its owner does.
//
// Targets are reached through MLinkTargets, so that owners need only the plug-in's host
// parameter list (count, read, set, find by name) and tests can stand in for it.

#include "core/text/MString.h"
#include "core/threads/MSRWLock.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct MStoreContext;
class MExpression;
class MExpressionVariables;
class MParameter;

// The host parameter list as the link owners see it. Values are normalized.
class MLinkTargets
{
public:
    virtual ~MLinkTargets() = default;
    virtual int32_t GetTargetCount() const = 0;
    virtual double GetTarget(int32_t index) const = 0;
    // Sets and notifies; false when the value did not change.
    virtual bool SetTarget(int32_t index, double value) = 0;
    // Index of a full name (an older name may be rewritten into name); negative when none.
    virtual int32_t FindTarget(MString& name) = 0;
    // The target parameter's flag byte 0 (bit 1: discrete); 0 when there is none.
    virtual uint8_t GetTargetFlags(int32_t index) const
    {
        (void)index;
        return 0;
    }
    // The target parameter itself (its texts), when the list has one; none by default.
    virtual MParameter* GetTargetParameter(int32_t index) const
    {
        (void)index;
        return nullptr;
    }
    // The target's own text of a normalized value, and back; plain numbers by default.
    virtual MString TargetToText(int32_t index, double value) const;
    virtual double TextToTarget(int32_t index, const MString& text) const;
    // An undo step is being restored: random triggers draw nothing.
    virtual bool IsUndoRestoring() const { return false; }
};

// The compiled form of a link expression: "x" plus short references pN (the target of the
// owner's N-th link) and mpN (the N-th multiparameter).
class MParameterExpression
{
public:
    struct Reference
    {
        int32_t start = 0;
        int32_t length = 0;
        int32_t index = -1; // zero-based; -1 without a number
        int32_t isMultiParameter = 0;
        double* value = nullptr; // the variable cell this reference fills
    };

    MParameterExpression();
    ~MParameterExpression();
    MParameterExpression(const MParameterExpression&) = delete;
    MParameterExpression& operator=(const MParameterExpression&) = delete;

    // Rebuilds references and variables from the text and compiles it. Throws MException on a
    // malformed text and is then left invalid.
    void Compile(const MString& text);
    void Reset();
    // Allocates nothing; the caller fills the reference cells first.
    double Evaluate(double x) const;

    bool IsValid() const { return !invalid; }
    const MString& GetSource() const { return source; }
    const std::vector<Reference>& GetReferences() const { return references; }
    const MExpressionVariables& GetVariables() const { return *variables; }

private:
    std::unique_ptr<MExpressionVariables> variables;
    std::vector<Reference> references;
    double* xCell = nullptr;
    MString source;
    std::unique_ptr<MExpression> node;
    bool invalid = true;
};

// A link's value for each bank, which the bank and meter modes read on the audio thread. Every
// bank reads 0.5 until the first write (a load in those modes, the editor) makes the table, off
// the audio thread: most links never leave that. A read never makes it; a table once made
// stays until the link goes, so a reader on any thread finds none or the whole table.
class MLinkBankValues
{
public:
    static constexpr int32_t Count = 129;
    static constexpr double Unset = 0.5;

    // A writable bank: assigning makes the table, reading does not.
    class Bank
    {
    public:
        Bank(MLinkBankValues& table, int32_t k) : table(table), k(k) {}
        Bank& operator=(double v)
        {
            table.Made()[k] = v;
            return *this;
        }
        Bank& operator=(const Bank& other) { return *this = double(other); }
        operator double() const { return std::as_const(table)[k]; }

    private:
        MLinkBankValues& table;
        int32_t k;
    };

    MLinkBankValues() = default;
    ~MLinkBankValues() { delete[] values.load(std::memory_order_relaxed); }
    MLinkBankValues(const MLinkBankValues&) = delete;
    MLinkBankValues& operator=(const MLinkBankValues&) = delete;

    double operator[](int32_t k) const
    {
        const double* v = values.load(std::memory_order_acquire);
        return v ? v[k] : Unset;
    }
    Bank operator[](int32_t k) { return Bank(*this, k); }
    // Every bank back to 0.5 (a made table stays made).
    void Reset();
    bool IsMade() const { return values.load(std::memory_order_acquire) != nullptr; }

private:
    double* Made();
    std::atomic<double*> values{nullptr};
};

class MParameterLink
{
public:
    static constexpr int32_t MaxBanks = MLinkBankValues::Count;

    MParameterLink();
    ~MParameterLink();
    MParameterLink(const MParameterLink&) = delete;
    MParameterLink& operator=(const MParameterLink&) = delete;

    // The range mapping of w in 0..1 for one range mode, limited to 0..1.
    static double MapRange(int32_t fullRange, double v, double r, double m, bool invert, double w);
    // Limits to 0..1; NaN gives 0.
    static double Limit(double x) { return x >= 1 ? 1.0 : (x > 0 ? x : 0.0); }

    // The link's ends (Value, MaxValue) in the target's units while the target exists, else as
    // plain numbers. The owner's lock is held by the caller.
    MString EndToText(MLinkTargets* targets, double v) const { return EndToText(targets, targetIndex, v); }
    double TextToEnd(MLinkTargets* targets, const MString& text) const
    {
        return TextToEnd(targets, targetIndex, text);
    }
    // The same for a target read earlier under the owner's lock, asked without it.
    static MString EndToText(MLinkTargets* targets, int32_t target, double v);
    static double TextToEnd(MLinkTargets* targets, int32_t target, const MString& text);
    // Finds the target index from ParameterName; false for an empty name.
    bool ResolveTarget(MLinkTargets* targets);
    // Throws MException (the expression's compile error) on a bad stored link; a load that
    // throws leaves the link partly read, so owners load into a fresh link.
    void StoreLoad(const MStoreContext& context, MLinkTargets* targets);
    // Makes Expression match ParameterExpression; throws the compile error, leaving the link
    // without a usable expression (values then pass unchanged).
    void UpdateExpression(bool locked);
    // The shape curve changed: rebuild its evaluated form.
    void UpdateShape();
    // The shape curve, made (a straight line 0..1) on first use: most links never have one.
    MEnvelope& GetShape();
    // The expression when enabled and valid, else w; then limited. The caller holds the lock.
    double ApplyExpression_Locked(double w);
    double ApplyShape(double w) { return ShapeEnabled && segments.IsBuilt() ? segments.Value(w) : w; }

    int32_t targetIndex = 0;
    MString ParameterName;
    MString Name;
    double Value = 0;
    double MaxValue = 1;
    double Range = 1;
    int32_t FullRange = 4;
    bool Invert = false;
    bool UseFirstRange = false;
    bool ParameterEnabled = true;
    bool ShapeEnabled = false;
    std::unique_ptr<MEnvelope> Shape; // null: the straight line, never evaluated
    MEnvelopeSegments segments;
    std::unique_ptr<MParameterExpression> Expression;
    MString ParameterExpression;
    MSRWLock lock;
    bool ParameterExpressionEnabled = false;
    bool ParameterExpressionPostProcess = false;
    MLinkBankValues bankValues;
    bool Interpolate = true;
    // The target's normalized value when a modulator that restores its targets was switched
    // on; negative: none saved.
    double ValueBackup = -1;
};
