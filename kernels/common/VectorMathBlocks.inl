// Body of the whole-array vector maths, compiled once per build.
#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{
// The elements behind the last full vector go through the vector approximation too, in a
// padded vector: each element's result then depends only on its value, never on where a
// block boundary put it (block-split processing gives the same bits as one block).
template <typename Vector> inline void Blocks(float* dst, const float* x, int32_t count, Vector vector)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(dst + i, vector(Load<VF>(x + i)));
    if (i < count)
    {
        alignas(64) float in[kFloatLanes], out[kFloatLanes];
        for (int32_t k = 0; k < kFloatLanes; ++k)
            in[k] = i + k < count ? x[i + k] : 1.0f;
        Store(out, vector(Load<VF>(in)));
        for (int32_t k = 0; i + k < count; ++k)
            dst[i + k] = out[k];
    }
}
} // namespace

void VectorExpBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(dst, x, count, [](VF v) { return VectorExp(v); });
}

void VectorLogBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(dst, x, count, [](VF v) { return VectorLog(v); });
}

void VectorPowBlocks(float* dst, const float* x, const float* y, int32_t count)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(dst + i, VectorPow(Load<VF>(x + i), Load<VF>(y + i)));
    if (i < count)
    {
        alignas(64) float a[kFloatLanes], b[kFloatLanes], out[kFloatLanes];
        for (int32_t k = 0; k < kFloatLanes; ++k)
        {
            a[k] = i + k < count ? x[i + k] : 1.0f;
            b[k] = i + k < count ? y[i + k] : 1.0f;
        }
        Store(out, VectorPow(Load<VF>(a), Load<VF>(b)));
        for (int32_t k = 0; i + k < count; ++k)
            dst[i + k] = out[k];
    }
}

void VectorSinBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(dst, x, count, [](VF v) { return VectorSin(v); });
}

void VectorCosBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(dst, x, count, [](VF v) { return VectorCos(v); });
}

void VectorFloorBlocks(float* dst, const float* x, int32_t count)
{
    Blocks(dst, x, count, [](VF v) { return VectorFloor(v); });
}

#include "kernels/common/BuildEnd.inl"
