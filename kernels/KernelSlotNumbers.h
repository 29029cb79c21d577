#pragma once
// The numbers of the kernel slots (kCount of them). Every vector kernel is called through its
// own slot (kernels/KernelSlot.h); the number is the kernel's place in the process-wide slot
// table and is stored in the slot. Slots 0 to 66 form group A (wavetables and small vector
// operations), 67 to 153 group B (mixing, curve shapes and filters), the vector library's hot
// operations start at 154, and later slots follow in the order they were added, each under a
// heading that names its family. All bind alike: on the first call the stub takes the AVX-512
// build above level 8, the AVX2 build at level 8 and the SSE2 build below.
//
// A family's table (kernels/KernelSlot.h) names each slot and says in its binding column which
// build each level takes; the definitions look the number up here by name, so a kernel without
// an entry does not compile. New slots go at the end.

#include <cstdint>

namespace kernel_slot
{

enum Number : int32_t
{
    // Wavetable reading, phase ramp and table oscillators
    WavetableReadLinear = 0,
    WavetableReadCubic = 1,
    PhaseRamp = 2,
    WavetableOscillatorLinear = 3,
    WavetableOscillatorCubic = 4,

    // Oscillator shape types 1 to 29 (slot = type + 4)
    OscShapeBend = 5,
    OscShapePower = 6,
    OscShapeSqueeze = 7,
    OscShapeMultiply = 8,
    OscShapeMultiplyTaper = 9,
    OscShapeMultiplyHann = 10,
    OscShapeSineRing = 11,
    OscShapeChirp = 12,
    OscShapeChirpTaper = 13,
    OscShapeChirpHann = 14,
    OscShapeSymmetricPower = 15,
    OscShapeOffset = 16,
    OscShapeTwoCycle = 17,
    OscShapeMirrorBend = 18,
    OscShapeMirrorPower = 19,
    OscShapeReverseTail = 20,
    OscShapeReverseBlend = 21,
    OscShapeInvertTail = 22,
    OscShapeFoldTop = 23,
    OscShapeClipBelow = 24,
    OscShapeDeadZone = 25,
    OscShapePowerShaper = 26,
    OscShapeQuantize = 27,
    OscShapeRingOffset = 28,
    OscShapeReverseRing = 29,
    OscShapeSelfIndexBlend = 30,
    OscShapeSelfIndexBlendTwice = 31,
    OscShapeSelfIndexScaled = 32,
    OscShapeSelfIndexScaledTwice = 33,

    // Small float vector operations, decimation by stride
    AnyAbsAtLeast = 34,
    NegateInPlace = 35,
    FillRamp = 36,
    FractionalPart = 37,
    SubtractFromConstant = 38,
    ClampBlock = 39,
    DeinterleavePairs = 40,
    DecimateStride = 41,
    DecimateStrideAdd = 42,
    MultiplyGainRamp = 43,
    AddScaled = 44,
    AddScaledGainRamp = 45,
    OffsetScale = 46,
    OffsetScaleClamp = 47,
    ScaleOffset = 48,
    ScaleToTwo = 49,
    AddScaledToTwo = 50,
    MultiplyToTwo = 51,
    AddProductToTwo = 52,
    MultiplyScaled = 53,
    AddMultiplyScaled = 54,
    MixTwo = 55,
    MixInto = 56,
    MixIntoPerSample = 57,
    MixTwoGainRamps = 58,
    InterpolatePerSample = 59,
    MultiplyConjugate = 60,
    FourthPower = 61,
    SumOfSquares = 62,
    SumOfSquaresScaled = 63,
    AddBlock = 64,
    HalfSumDifference = 65,
    SumDifference = 66,

    // Pan and mix
    PanMix = 67,
    PanMixRamped = 68,
    PanMixEdgeGain = 69,
    PanMixEdgeGainRamped = 70,
    PanMixWidth = 71,

    // Swap, moving average, power weighting
    SwapVectors = 72,
    MovingAverage = 73,
    WeightByPowers = 74,

    // Blend operators of parameter modulation
    BlendAddConstant = 75,
    BlendSubtractConstant = 76,
    BlendMaxConstant = 77,
    BlendMinConstant = 78,
    BlendMultiplyVector = 79,
    BlendAddVector = 80,
    BlendSubtractVector = 81,
    BlendMaxVector = 82,
    BlendMinVector = 83,

    // Float curve-shape evaluators
    EvaluateLinearRamp = 84,
    EvaluateLinear = 85,
    EvaluateQuadraticRamp = 86,
    EvaluateQuadratic = 87,
    EvaluateQuadraticBezierRamp = 88,
    EvaluateQuadraticBezier = 89,
    EvaluateCubicRamp = 90,
    EvaluateCubic = 91,
    EvaluateQuarticRamp = 92,
    EvaluateQuartic = 93,
    EvaluateSplitQuartic = 94,
    EvaluatePowerCurveRamp = 95,
    EvaluatePowerCurve = 96,
    EvaluateSplitPowerCurve = 97,
    EvaluateStairRamp = 98,
    EvaluateStair = 99,
    EvaluatePulseRamp = 100,
    EvaluatePulse = 101,
    EvaluateSawtoothRamp = 102,
    EvaluateSawtooth = 103,
    EvaluateTriangleRamp = 104,
    EvaluateTriangle = 105,
    EvaluateSineRamp = 106,
    EvaluateSine = 107,

    // Double-precision vector operations
    FillRampDouble = 108,
    ClampDouble = 109,
    OffsetScaleDouble = 110,
    ScaleOffsetDouble = 111,
    NormalizeVectors2D = 112,
    RotateQuarterTurn2D = 113,
    CubeDouble = 114,
    FourthPowerDouble = 115,

    // Double curve-shape evaluators
    EvaluateLinearRampDouble = 116,
    EvaluateLinearDouble = 117,
    EvaluateQuadraticRampDouble = 118,
    EvaluateQuadraticDouble = 119,
    EvaluateQuadraticBezierRampDouble = 120,
    EvaluateQuadraticBezierDouble = 121,
    EvaluateCubicRampDouble = 122,
    EvaluateCubicDouble = 123,
    EvaluateQuarticRampDouble = 124,
    EvaluateQuarticDouble = 125,
    EvaluateSplitQuarticDouble = 126,
    EvaluatePowerCurveRampDouble = 127,
    EvaluatePowerCurveDouble = 128,
    EvaluateSplitPowerCurveDouble = 129,
    EvaluateStairRampDouble = 130,
    EvaluateStairDouble = 131,
    EvaluatePulseRampDouble = 132,
    EvaluatePulseDouble = 133,
    EvaluateSawtoothRampDouble = 134,
    EvaluateSawtoothDouble = 135,
    EvaluateTriangleRampDouble = 136,
    EvaluateTriangleDouble = 137,
    EvaluateSineRampDouble = 138,
    EvaluateSineDouble = 139,

    // Fixed-point ramp and cubic resampling
    FixedPointRamp = 140,
    ResampleCubic = 141,

    // Spectral tilt, byte-stream scrambler, saturation kernel selector
    SpectralTilt = 142,
    ScrambleBytes = 143,
    SelectSaturationKernel = 144,

    // Double IIR sections
    ProcessBiquadDouble = 145,
    ProcessBiquadFloat = 146,
    ProcessOnePoleFloat = 147,
    ProcessFourthOrderDouble = 148,

    // Cascade coefficients and block matrices
    MergeBiquadPair = 149,
    BuildBiquadBlockMatrix = 150,
    BuildFourthOrderBlockMatrix = 151,

    // Second-order filter chains
    ProcessBiquadCascade = 152,
    ProcessBiquadCascadeIndirect = 153,

    // Vector library operations
    VectorLibAdd = 154,
    VectorLibMultiply = 155,
    VectorLibMultiplyConstant = 156,
    VectorLibFloatToDouble = 157,
    VectorLibDoubleToFloat = 158,
    VectorLibExponential = 159,

    // Ramped dry/wet mix of shaped samples
    ShapedMixRamped = 160,

    // Vector library operations (continued)
    VectorLibNaturalLog = 161,

    // Small float vector operations (continued)
    PeakAbs = 162,

    // A colour blended into pixels through coverage
    BlendColourByCoverage = 163,

    // Small float vector operations (continued)
    PeakAbsChannels = 164,

    // Vector library operations (continued)
    VectorLibComplexMultiply = 165,

    // Audio sample conversion and stepped reading
    ConvertInt16Frames = 166,
    ConvertInt24Frames = 167,
    ReadStepped = 168,

    // Vector library operations (continued)
    VectorLibComplexMultiplyAddPair = 169,
    VectorLibComplexConjugateReverse = 170,
    VectorLibSubtract = 171,
    VectorLibComplexPower = 172,
    VectorLibThresholdBelow = 173,
    VectorLibAddConstant = 174,
    VectorLibElementMaximum = 175,
    VectorLibMaximum = 176,
    VectorLibComplexMultiplyConjugate = 177,
    VectorLibComplexMagnitude = 178,

    // Double IIR sections (continued)
    ProcessBiquadLanes = 179,

    // Small float vector operations (continued)
    MultiplyByDoubleRamp = 180,

    // Vector library operations (continued)
    VectorLibSet = 181,

    // Small float vector operations (continued)
    MixIntoUnfused = 182,

    // Audio sample conversion (continued)
    ConvertBigEndianInt24Frames = 183,
    ConvertBigEndianInt16Frames = 184,

    // Bilinear rows of 32-bit pixels
    BilinearRowPixels = 185,

    // Pixels blended over pixels
    BlendPixelsOver = 186,

    // The spectrum analyzer's frame: bin levels and accumulator updates
    SpectrumHalfLogPowers = 187,
    SpectrumHalfLog = 188,
    SpectrumMovingSum = 189,
    SpectrumFallingPeak = 190,
};

inline constexpr int32_t kCount = 191;

} // namespace kernel_slot
