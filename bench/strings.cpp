// Text costs against std::u16string doing the same work: copying short and long texts,
// comparing ignoring case and accents, and the key hash.

#include "core/text/MString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// Cycles through 26 consecutive code units from first: length 28 from 'a' gives a to z, then "ab".
// A length of zero gives an empty text.
std::u16string MakeText(int length, char16_t first)
{
    std::u16string s;
    for (int i = 0; i < length; ++i)
        s.push_back(char16_t(first + i % 26));
    return s;
}

MString ToMString(const std::u16string& s)
{
    return MString::FromUTF16(s.data(), int32_t(s.size()));
}

// The same fold-and-lower walk on plain std::u16string storage.
int32_t CompareNoCaseStd(const std::u16string& a, const std::u16string& b)
{
    // The loop runs to i == n inclusive, one step past the shorter text, where a missing character
    // reads as 0. For "ab" against "abc", step 2 compares 0 with 'c' (99) and returns -99, so a
    // prefix sorts first.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i <= n; ++i)
    {
        const char16_t ra = i < a.size() ? a[i] : 0;
        const char16_t rb = i < b.size() ? b[i] : 0;
        if (ra == rb)
        {
            // Two equal zeros mean both texts have ended, or both hold a zero at the same place;
            // either way the walk stops as equal.
            if (ra == 0)
                return 0;
            continue;
        }
        // Characters below 192 (U+00C0, the first accented Latin-1 letter) skip the fold call,
        // which keeps plain ASCII cheap.
        int32_t ca = ra < 192 ? ra : FoldAccentChar(ra);
        int32_t cb = rb < 192 ? rb : FoldAccentChar(rb);
        // Lowering follows folding, so a capital that comes out of the fold is lowered too: 'A'
        // (65) becomes 97.
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        // Only the sign gives the order; the size of the result is the distance between the first
        // two characters that differ.
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

// A one-at-a-time hash over UTF-16 units, with A to Z lowered first, so "Key" and "KEY" hash
// alike. The sums and shifts wrap at 32 bits. An empty text hashes to 0.
uint32_t HashNoCaseStd(const std::u16string& s)
{
    uint32_t h = 0;
    for (char16_t c16 : s)
    {
        uint32_t c = c16;
        if (c >= 'A' && c <= 'Z')
            c += 32;
        h += c;
        h += h << 10;
        h ^= h >> 6;
    }
    // The closing mix spreads the last characters over the whole word; without it they would reach
    // few of the high bits.
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

void BM_CopyMString(benchmark::State& state)
{
    const MString source = ToMString(MakeText(int(state.range(0)), u'a'));
    for (auto _ : state)
    {
        // The copy dies at the end of each pass, so its destruction is timed along with its
        // construction.
        MString copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyStdU16(benchmark::State& state)
{
    const std::u16string source = MakeText(int(state.range(0)), u'a');
    for (auto _ : state)
    {
        std::u16string copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyMStringLiteral(benchmark::State& state)
{
    const MString source = "a literal text that is borrowed, never copied, whatever its length happens to be";
    for (auto _ : state)
    {
        MString copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

// Equal texts up to the last character, upper against lower case: the whole walk runs.
void BM_CompareNoCaseMString(benchmark::State& state)
{
    const MString a = ToMString(MakeText(int(state.range(0)), u'a'));
    const MString b = ToMString(MakeText(int(state.range(0)), u'A'));
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareNoCase(a, b));
}

void BM_CompareNoCaseStdU16(benchmark::State& state)
{
    // No letter of the first text equals its partner in the second, so the early equality test in
    // CompareNoCaseStd succeeds only at the end of both texts.
    const std::u16string a = MakeText(int(state.range(0)), u'a');
    const std::u16string b = MakeText(int(state.range(0)), u'A');
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareNoCaseStd(a, b));
}

void BM_CompareNoCaseAccented(benchmark::State& state)
{
    // Upper-case accented letters against lower-case ones: every pair is folded.
    std::u16string upper, lower;
    // Each pair is the same letter 32 code points apart, such as U+00C0 and U+00E0, and all lie at
    // or above 192.
    for (int i = 0; i < state.range(0); ++i)
    {
        upper.push_back(u"\u00C0\u00C9\u00CE\u00D5\u00DC"[i % 5]);
        lower.push_back(u"\u00E0\u00E9\u00EE\u00F5\u00FC"[i % 5]);
    }
    const MString a = ToMString(upper);
    const MString b = ToMString(lower);
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareNoCase(a, b));
}

void BM_HashMString(benchmark::State& state)
{
    const MString a = ToMString(MakeText(int(state.range(0)), u'A'));
    for (auto _ : state)
        benchmark::DoNotOptimize(HashNoCase(a));
}

void BM_HashStdU16SameWork(benchmark::State& state)
{
    // Starting from 'A' makes every character take the lowering branch.
    const std::u16string a = MakeText(int(state.range(0)), u'A');
    for (auto _ : state)
        benchmark::DoNotOptimize(HashNoCaseStd(a));
}

// Hashes the raw characters with no lowering, so it does different work from the two benchmarks
// above and serves as a reference point.
void BM_HashStdU16StdHash(benchmark::State& state)
{
    const std::u16string a = MakeText(int(state.range(0)), u'A');
    const std::hash<std::u16string> hasher;
    for (auto _ : state)
        benchmark::DoNotOptimize(hasher(a));
}

// Appending one character at a time: amortised growth of a sole owner's block.
void BM_AppendMString(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Starts empty on each pass, so all the growth from nothing to the full length is timed.
        MString s;
        for (int i = 0; i < state.range(0); ++i)
            s.Append("x");
        benchmark::DoNotOptimize(s);
    }
}

void BM_AppendStdU16(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::u16string s;
        for (int i = 0; i < state.range(0); ++i)
            s += u'x';
        benchmark::DoNotOptimize(s);
    }
}
} // namespace

// The arguments are lengths in UTF-16 units; the literal benchmark takes none because its text is
// fixed.
BENCHMARK(BM_CopyMString)->Arg(8)->Arg(40)->Arg(200)->Arg(4000);
BENCHMARK(BM_CopyStdU16)->Arg(8)->Arg(40)->Arg(200)->Arg(4000);
BENCHMARK(BM_CopyMStringLiteral);
BENCHMARK(BM_CompareNoCaseMString)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_CompareNoCaseStdU16)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_CompareNoCaseAccented)->Arg(64);
BENCHMARK(BM_HashMString)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_HashStdU16SameWork)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_HashStdU16StdHash)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_AppendMString)->Arg(1000);
BENCHMARK(BM_AppendStdU16)->Arg(1000);
