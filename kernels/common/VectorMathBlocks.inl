// Body of the whole-array vector maths, compiled once per build.
#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{
template <typename Vector, typename Scalar>
inline void Blocks(float* dst, const float* x, int32_t count, Vector vector, Scalar scalar)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(dst + i, vector(Load<VF>(x + i)));
    for (; i < count; ++i)
        dst[i] = scalar(x[i]);
}
} // namespace

void VectorExpBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(
        dst, x, count, [](VF v) { return VectorExp(v); }, [](float v) { return ::expf(v); });
}

void VectorLogBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(
        dst, x, count, [](VF v) { return VectorLog(v); }, [](float v) { return ::logf(v); });
}

void VectorPowBlocks(float* dst, const float* x, const float* y, int32_t count)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(dst + i, VectorPow(Load<VF>(x + i), Load<VF>(y + i)));
    for (; i < count; ++i)
        dst[i] = ::powf(x[i], y[i]);
}

void VectorSinBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(
        dst, x, count, [](VF v) { return VectorSin(v); }, [](float v) { return ::sinf(v); });
}

void VectorCosBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(
        dst, x, count, [](VF v) { return VectorCos(v); }, [](float v) { return ::cosf(v); });
}

void VectorFloorBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(
        dst, x, count, [](VF v) { return VectorFloor(v); }, [](float v) { return ::floorf(v); });
}

#include "kernels/common/BuildEnd.inl"
