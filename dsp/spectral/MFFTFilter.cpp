/*
 * Designs FIR kernels and filters streams with them by overlap-add in the frequency domain. A
 * design or copied kernel takes effect once PrepareResponse has transformed it, and a filter
 * channel must then be reset to the new size before Process gives sound. Both Process overloads
 * cut their input into half-transform hops and hand them to FilterHop, which keeps the overlap in
 * the caller's channel but shares one work block. Calls on one filter therefore must not overlap.
 */
#include "dsp/spectral/MFFTFilter.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// 180 / (this x transition width) taps give the Kaiser design's transition.
constexpr double kTransitionTaps = 14.357078426905355;
constexpr int32_t kKaiserWindow = 8;

// Clears the entire array even when its size stays the same, which is what lets ResetChannel use
// it to wipe a channel's history.
void SizeZeroed(MArray<float, 0, true>& array, int32_t n)
{
    array.SetCount(n);
    VectorZero(array.GetData(), n);
}
} // namespace

MFFTFilter::MFFTFilter()
{
    window.type = 2;
    window.kaiserAttenuation = 170.0;
    // The response carries the inverse's 1/N, so a hop's inverse need not divide.
    fft.divideInverse = false;
    fft.scale = 1.0f;
}

void MFFTFilter::DesignLowPass(double cutoff, double sampleRate, int32_t length, double transitionWidth,
                               bool windowOn)
{
    // An odd count gives the kernel a middle tap to be symmetric about: 64 becomes 65, and 0 or
    // less becomes 1.
    const int32_t taps = std::max(length, 0) | 1;
    SizeZeroed(kernel, taps);
    effectiveLength = taps;
    // Example: at 48000 Hz a transition of 1000 Hz gives 601 taps; in a kernel of 4097 that leaves
    // 1748 zeros on each side.
    if (transitionWidth > 0)
        effectiveLength =
            std::min(taps, int32_t(180.0 * sampleRate / (transitionWidth * kTransitionTaps)) | 1);
    const int32_t centre = taps / 2;
    const double w = cutoff / sampleRate;
    float* k = kernel.GetData();
    // The sinc formula would divide by zero at the centre, so its limit is written directly.
    k[centre] = float(2.0 * w);
    for (int32_t i = 1; i <= effectiveLength / 2; ++i)
    {
        const float tap = float(std::sin(2.0 * std::numbers::pi * w * i) / (std::numbers::pi * i));
        k[centre - i] = tap;
        k[centre + i] = tap;
    }
    if (windowOn)
        ApplyKernelWindow(kKaiserWindow);
}

void MFFTFilter::ApplyKernelWindow(int32_t windowType)
{
    window.Setup(effectiveLength, windowType, false);
    // The non-zero taps sit in the middle of the kernel, so the window has to start at the first
    // of them, not at tap 0.
    const int32_t first = (kernel.GetCount() - effectiveLength) / 2;
    VectorMultiplyInPlace(kernel.GetData() + first, window.data, effectiveLength);
}

void MFFTFilter::SetImpulseLength(int32_t n)
{
    n = std::max(n, 0);
    const int32_t old = kernel.GetCount();
    kernel.SetCount(n);
    if (n > old)
        VectorZero(kernel.GetData() + old, n - old);
    // Keeps effectiveLength within the kernel; otherwise the start offset computed in
    // ApplyKernelWindow and InvertToHighPass would turn negative.
    effectiveLength = std::min(effectiveLength, n);
}

float MFFTFilter::InvertToHighPass()
{
    const int32_t count = kernel.GetCount();
    if (count == 0)
        return 0.0f;
    float* k = kernel.GetData();
    const int32_t first = (count - effectiveLength) / 2;
    for (int32_t i = first; i < first + effectiveLength; ++i)
        k[i] = -k[i];
    // A unit impulse minus the low-pass leaves what the low-pass removes. With a cutoff of 1000 Hz
    // at 48000 Hz the centre tap goes from 0.0417 to 0.9583.
    k[count / 2] += 1.0f;
    return k[count / 2];
}

void MFFTFilter::MultiplyByComplement(const MFFTFilter& other)
{
    const int32_t n = std::min(other.kernel.GetCount(), fftSize);
    if (fftSize < 2 || n == 0)
        return;
    MArray<float, 0, true> block;
    SizeZeroed(block, fftSize);
    float* b = block.GetData();
    VectorMultiplyConstant(b, other.kernel.GetData(), -1.0f, n);
    b[n / 2] += 1.0f;
    // This spectrum is left unscaled because the response already contains the factor 1/N; a
    // second one would make the band N times too quiet.
    fft.Forward(b);
    float* r = response.GetData();
    r[0] *= b[0]; // DC and Nyquist are two reals
    r[1] *= b[1];
    VectorComplexMultiply(r + 2, r + 2, b + 2, fftSize / 2 - 1);
}

void MFFTFilter::CopyDesign(const MFFTFilter& other)
{
    const int32_t n = other.kernel.GetCount();
    // The prepared response is not touched, so Process goes on filtering with the previous one
    // until PrepareResponse is called.
    kernel.SetCount(n);
    VectorCopy(kernel.GetData(), other.kernel.GetData(), n);
    effectiveLength = other.effectiveLength;
    window.kaiserAttenuation = other.window.kaiserAttenuation;
    if (other.window.size > 0)
        window.Setup(other.window.requestedSize, other.window.type, false);
}

void MFFTFilter::SetKernel(const float* taps, int32_t count)
{
    // At least one tap is read, so taps must point to a valid float even for a count of 0.
    count = std::max(count, 1);
    SizeZeroed(kernel, count);
    VectorCopy(kernel.GetData(), taps, count);
    effectiveLength = count;
}

void MFFTFilter::PrepareResponse(int32_t minimumSize)
{
    const int32_t taps = kernel.GetCount();
    // A hop of N/2 samples through L taps yields N/2 + L - 1 samples, which fit into N without
    // wrapping when L is at most N/2 + 1. For example, 65 taps give N = 128, and 64 + 65 - 1 =
    // 128.
    const int32_t wanted = std::max({2 * taps - 2, minimumSize, 2});
    int32_t n = 2;
    while (n < wanted)
        n <<= 1;
    fft.SetSize(n);
    SizeZeroed(response, n);
    VectorCopy(response.GetData(), kernel.GetData(), taps);
    fft.Forward(response.GetData());
    VectorMultiplyConstantInPlace(response.GetData(), 1.0f / float(n), n);
    // The transform block, one hop of queued input, then the bins (n + 2 floats).
    SizeZeroed(m_work, n + n / 2 + n + 2);
    fftSize = n;
}

void MFFTFilter::ResetChannel(MFFTFilterChannel& channel) const
{
    const int32_t half = fftSize / 2;
    SizeZeroed(channel.input, half);
    SizeZeroed(channel.output, half); // the first half block out is the prefill of zeros
    SizeZeroed(channel.tail, half);
    channel.position = 0;
}

bool MFFTFilter::ReadyToFilter(float* output, int32_t n) const
{
    if (n <= 0)
        return false;
    if (fftSize < 2)
    {
        VectorZero(output, n);
        return false;
    }
    return true;
}

void MFFTFilter::Process(MFFTFilterChannel& channel, const float* input, float* output, int32_t n)
{
    if (!ReadyToFilter(output, n))
        return;
    const int32_t half = fftSize / 2;
    // Sizing the channel here would allocate on the audio thread: its owner resets it at
    // set-up and whenever the response changes size; until then it stays silent.
    if (channel.input.GetCount() != half || channel.output.GetCount() != half ||
        channel.tail.GetCount() != half)
    {
        VectorZero(output, n);
        return;
    }
    for (int32_t done = 0; done < n;)
    {
        // m equals half only when nothing is gathered yet and a full hop is left. With half = 64,
        // a call of 100 samples filters 64 directly and gathers 36.
        const int32_t m = std::min(n - done, half - channel.position);
        // The input is taken before the output overwrites it (they may be one buffer). A
        // whole hop goes straight into the transform block.
        if (m == half)
        {
            VectorCopy(m_work.GetData(), input + done, half);
            // The previous hop's result must be handed out before FilterHop replaces it; this
            // gives the direct route the same N/2 delay as the gathered one.
            VectorCopy(output + done, channel.output.GetData(), half);
            FilterHop(m_work.GetData(), channel.output.GetData(), channel.tail.GetData());
            done += half;
            continue;
        }
        VectorCopy(channel.input.GetData() + channel.position, input + done, m);
        VectorCopy(output + done, channel.output.GetData() + channel.position, m);
        channel.position += m;
        done += m;
        if (channel.position == half)
        {
            // The gathered block is full and its old output fully read at the same moment, since
            // one position counts both.
            FilterHop(channel.input.GetData(), channel.output.GetData(), channel.tail.GetData());
            channel.position = 0;
        }
    }
}

void MFFTFilter::Process(MBandBuffer& buffer, const float* input, float* output, int32_t n)
{
    if (!ReadyToFilter(output, n))
        return;
    const int32_t half = fftSize / 2;
    if (buffer.overlap.GetCount() != half)
        SizeZeroed(buffer.overlap, half);
    if (buffer.firstUse)
    {
        // With this prefill, the samples waiting in the input and output queues add up to half
        // after each call while N stays the same, so the read at the end finds its n samples. With
        // half = 64, a first call of 10 leaves 10 queued and 54 to read.
        buffer.output.WriteValue(0.0f, half);
        buffer.firstUse = false;
    }
    // The input is queued before the output overwrites it (they may be one buffer).
    buffer.input.Write(input, n);
    float* hop = m_work.GetData() + fftSize; // the hop after the transform block
    while (buffer.input.GetCount() >= half)
    {
        buffer.input.Read(hop, half);
        FilterHop(hop, hop, buffer.overlap.GetData());
        buffer.output.Write(hop, half);
    }
    buffer.output.Read(output, n);
}

void MFFTFilter::FilterHop(const float* in, float* out, float* tail)
{
    const int32_t half = fftSize / 2;
    float* work = m_work.GetData();
    float* bins = work + fftSize + half;
    const float* r = response.GetData(); // packed: the Nyquist value at 1
    if (in != work)
        VectorCopy(work, in, half);
    // The empty second half makes room for the kernel's ringing, which would otherwise wrap onto
    // the start of the hop.
    VectorZero(work + half, half);
    fft.ForwardToBins(work, bins);
    bins[0] *= r[0]; // DC and Nyquist are two reals
    // The two layouts differ: the unpacked bins hold the Nyquist value at index fftSize, the
    // packed response holds it at 1.
    bins[fftSize] *= r[1];
    VectorComplexMultiply(bins + 2, bins + 2, r + 2, half - 1);
    fft.InverseFromBins(bins, work);
    if (std::fabs(fft.scale - 1.0f) >= 1e-10f)
        VectorMultiplyConstantInPlace(work, fft.scale, fftSize);
    // The old tail must be added before the next line replaces it. Writing to out is fine even
    // when it is the input, which was copied into the work block at the start.
    VectorAdd(out, work, tail, half);
    VectorCopy(tail, work + half, half);
}

int32_t MFFTFilter::GetLatency() const
{
    // Example: 601 taps with N = 2048 give 1024 + 300 = 1324 samples.
    return fftSize / 2 + kernel.GetCount() / 2;
}

void MFFTFilter::Release()
{
    fft = MRealFFT();
    fft.divideInverse = false;
    response.Free();
    auxiliary.Free();
    window = MSignalWindow();
    window.type = 2;
    window.kaiserAttenuation = 170.0;
    kernel.Free();
    m_work.Free();
    effectiveLength = 0;
    // A size of 0 makes both Process overloads output silence until PrepareResponse runs again.
    fftSize = 0;
}
