#pragma once
// The inner parameters of a parameter's modulation: the source amounts, whose position curve
// gives fine control near the centre, and the depth, which remembers the parameter it moves.

#include "params/kinds/MParameterKinds.h"

class MParameterModulation;

class MModulationAmountValue : public MPercentValue
{
public:
    bool StepFine(int32_t count) override { return StepPosition(count); }
    // y = 2x - 1; 0.5 + 0.5 sign(y) sqrt(|y|)
    double ShapeForward(double x) const override;
    // y = 2p - 1; 0.5 + 0.5 y |y|
    double ShapeInverse(double p) const override;
    void ShapeInverseBlock(double* x, int32_t count) const override;
    void ShapeInverseBlock(float* x, int32_t count) const override;
};

// Its text shows the depth in percent and where it carries the modulated parameter:
// "50.00% , max 2.5 kHz". Typed text is read as the depth in percent.
class MModulationDepthValue : public MRealValue
{
public:
    MString ValueToText() const override { return NormalizedToText(GetNormalized()); }
    bool SetText(const MString& text) override { return SetNormalized(TextToNormalized(text)); }
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

    MParameter* Target = nullptr;
    MParameterModulation* Modulation = nullptr;
};

extern template class MRealKind<MModulationAmountValue>;
extern template class MRealKind<MModulationDepthValue>;
extern template class MRealKind<MCurvedPercentValue>;

class MModulationAmountParameter : public MRealKind<MModulationAmountValue>
{};

class MModulationDepthParameter : public MRealKind<MModulationDepthValue>
{};
