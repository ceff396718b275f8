// The vocoder's synthesis spectrum, eight bins a step (vocoder/SynthesisBlocks.h). Built for
// the AVX level only; the other levels keep the vocoder's own four-bin blocks.

#include <math.h>

#include "vector/levels/LevelKernels.h"
#include "vocoder/SynthesisBlocks.h"

#ifdef __AVX__
namespace vnt::VNT_LEVEL_NS
{
namespace
{
void Deinterleave(const float* p, __m256* re, __m256* im)
{
    const __m256 lo = _mm256_loadu_ps(p), hi = _mm256_loadu_ps(p + 8);
    const __m256 a = _mm256_permute2f128_ps(lo, hi, 0x20);
    const __m256 b = _mm256_permute2f128_ps(lo, hi, 0x31);
    *re = _mm256_shuffle_ps(a, b, 0x88);
    *im = _mm256_shuffle_ps(a, b, 0xDD);
}

void Interleave(float* p, __m256 re, __m256 im)
{
    const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// Eight small ints as floats (exact), so that the float compares of AVX can test them; the
// ints' own bit patterns would be denormals, which flush-to-zero modes read as zero.
__m256 IntsAsFloats(const int* p)
{
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// a where mask is set, else b. Bitwise, so that the compiler keeps it a vector operation
// (it may split a blend whose mask it cannot trace to a compare into per-lane branches).
__m256 Select(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

__m256 Equal(__m256 a, float b)
{
    return _mm256_cmp_ps(a, _mm256_set1_ps(b), _CMP_EQ_OQ);
}

// Lanes where eight ints equal v, as a float mask.
__m256 EqualInts(__m128i lo, __m128i hi, int v)
{
    const __m128i b = _mm_set1_epi32(v);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castsi128_ps(_mm_cmpeq_epi32(lo, b))),
                                _mm_castsi128_ps(_mm_cmpeq_epi32(hi, b)), 1);
}

__m256 Gather(const float* a, const int* k)
{
    return _mm256_setr_ps(a[k[0]], a[k[1]], a[k[2]], a[k[3]], a[k[4]], a[k[5]], a[k[6]], a[k[7]]);
}

// Values of two peaks: the first where `first` is set, the second elsewhere.
__m256 Pick(const float* a, int k0, int k1, __m256 first)
{
    return Select(first, _mm256_broadcast_ss(a + k0), _mm256_broadcast_ss(a + k1));
}

// Turned bins that follow no onset keep their magnitude; of them, those above the second
// input's start whose peak's centroid is low and that are not past an onset are marked.
// keep: the bins that were turned and follow no onset. Returns the number of marked bins.
int KeepAndMark(const SynthesisBlockArgs& a, int i, __m256 keep, __m256 centroid)
{
    _mm256_storeu_ps(a.held + i, Select(keep, _mm256_loadu_ps(a.mag + i), _mm256_loadu_ps(a.held + i)));
    if (!a.markSecondInput || i + 7 < a.secondInputStartBin)
        return 0;
    const __m256 bin = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 from = _mm256_cmp_ps(bin, _mm256_set1_ps(static_cast<float>(a.secondInputStartBin)), _CMP_GE_OQ);
    const __m256 low = _mm256_cmp_ps(centroid, _mm256_set1_ps(kSecondInputCentroid), _CMP_LT_OQ);
    const __m256 ownState = IntsAsFloats(reinterpret_cast<const int*>(a.states + i));
    const __m256 notPost = _mm256_cmp_ps(ownState, _mm256_set1_ps(static_cast<float>(kVntPostOnset)), _CMP_NEQ_OQ);
    const __m256 mark = _mm256_and_ps(_mm256_and_ps(keep, from), _mm256_and_ps(low, notPost));
    const int markBits = _mm256_movemask_ps(mark);
    if (markBits == 0)
        return 0;
    // The marked bins' slots: 1 in the second input's mask, 0 in the main one.
    const __m256 lo = _mm256_unpacklo_ps(mark, mark), hi = _mm256_unpackhi_ps(mark, mark);
    const __m256 mark0 = _mm256_permute2f128_ps(lo, hi, 0x20);
    const __m256 mark1 = _mm256_permute2f128_ps(lo, hi, 0x31);
    const __m256 ones = _mm256_set1_ps(1.0f), zeros = _mm256_setzero_ps();
    float* second = a.secondMask + 2 * i;
    float* main = a.mainMask + 2 * i;
    _mm256_storeu_ps(second, Select(mark0, ones, _mm256_loadu_ps(second)));
    _mm256_storeu_ps(second + 8, Select(mark1, ones, _mm256_loadu_ps(second + 8)));
    _mm256_storeu_ps(main, Select(mark0, zeros, _mm256_loadu_ps(main)));
    _mm256_storeu_ps(main + 8, Select(mark1, zeros, _mm256_loadu_ps(main + 8)));
    return __builtin_popcount(static_cast<unsigned>(markBits));
}

// Bins that follow no onset, as a float mask.
__m256 AfterNoOnset(const SynthesisBlockArgs& a, int i)
{
    return _mm256_cmp_ps(IntsAsFloats(reinterpret_cast<const int*>(a.previous + i)),
                         _mm256_set1_ps(static_cast<float>(kVntOnset)), _CMP_NEQ_OQ);
}

// The turned spectrum: each bin times its peak's cos + i sin.
void Turn(const SynthesisBlockArgs& a, int i, __m256 c, __m256 s, __m256* outRe, __m256* outIm)
{
    __m256 re, im;
    Deinterleave(a.spectrum + 2 * i, &re, &im);
    *outRe = _mm256_sub_ps(_mm256_mul_ps(re, c), _mm256_mul_ps(im, s));
    *outIm = _mm256_add_ps(_mm256_mul_ps(re, s), _mm256_mul_ps(im, c));
}

// Sine and cosine of the lanes in bits (the others stay 0).
void OwnSinCos(__m256 phase, int bits, __m256* c, __m256* s)
{
    alignas(32) float p[8], oc[8] = {}, os[8] = {};
    _mm256_store_ps(p, phase);
    for (; bits != 0; bits &= bits - 1)
    {
        const int j = __builtin_ctz(static_cast<unsigned>(bits));
        sincosf(p[j], &os[j], &oc[j]);
    }
    *c = _mm256_load_ps(oc);
    *s = _mm256_load_ps(os);
}

__m256 BinIndex(int i)
{
    return _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
}
} // namespace

int SynthesisBlocks(const SynthesisBlockArgs& a, int* counted)
{
    const __m256 onsetScale = _mm256_set1_ps(a.onsetScale);
    const __m256 slope = _mm256_set1_ps(a.slope);
    int marked = 0;
    int i = 1;
    for (; i + 8 <= a.numBins; i += 8)
    {
        const int* k = a.targets + i;
        float* out = a.frame + 2 * i;
        const __m128i kLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
        const __m128i kHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 4));
        const __m256 first = EqualInts(kLo, kHi, k[0]);
        const int firstBits = _mm256_movemask_ps(first);
        if (firstBits == 0xFF)
        {
            // The whole block in one peak's region: its state decides for all eight bins.
            const int k0 = k[0];
            const VntTransientState_t state = a.states[k0];
            __m256 phase = _mm256_add_ps(_mm256_loadu_ps(a.analysis + i), _mm256_broadcast_ss(a.increments + k0));
            if (state == kVntHeld || (state == kVntOnset && a.onsetsShifted))
            {
                // Each bin's own sine and cosine: held magnitudes, or onset magnitudes at the
                // phase moved along the frame by the shift.
                const bool held = state == kVntHeld;
                if (!held)
                    phase = _mm256_add_ps(phase, _mm256_mul_ps(BinIndex(i), slope));
                _mm256_storeu_ps(a.phases + i, phase);
                __m256 c, s;
                OwnSinCos(phase, 0xFF, &c, &s);
                const __m256 m = _mm256_loadu_ps(held ? a.held + i : a.mag + i);
                __m256 outRe = _mm256_mul_ps(m, c), outIm = _mm256_mul_ps(m, s);
                if (!held)
                {
                    outRe = _mm256_mul_ps(outRe, onsetScale);
                    outIm = _mm256_mul_ps(outIm, onsetScale);
                }
                Interleave(out, outRe, outIm);
                continue;
            }
            _mm256_storeu_ps(a.phases + i, phase);
            __m256 outRe, outIm;
            Turn(a, i, _mm256_broadcast_ss(a.cosines + k0), _mm256_broadcast_ss(a.sines + k0), &outRe, &outIm);
            if (state == kVntOnset)
            {
                Interleave(out, _mm256_mul_ps(outRe, onsetScale), _mm256_mul_ps(outIm, onsetScale));
                continue;
            }
            Interleave(out, outRe, outIm);
            marked += KeepAndMark(a, i, AfterNoOnset(a, i), _mm256_broadcast_ss(a.centroids + k0));
            continue;
        }

        // Two peaks or more: per-lane states.
        const int k7 = k[7];
        const bool two = _mm256_movemask_ps(_mm256_or_ps(first, EqualInts(kLo, kHi, k7))) == 0xFF;
        __m256 state, increment, c, s;
        if (two)
        {
            const int k0 = k[0];
            state = Select(first, _mm256_set1_ps(static_cast<float>(a.states[k0])),
                           _mm256_set1_ps(static_cast<float>(a.states[k7])));
            increment = Pick(a.increments, k0, k7, first);
            c = Pick(a.cosines, k0, k7, first);
            s = Pick(a.sines, k0, k7, first);
        }
        else
        {
            const VntTransientState_t* st = a.states;
            state = _mm256_cvtepi32_ps(
                _mm256_setr_epi32(st[k[0]], st[k[1]], st[k[2]], st[k[3]], st[k[4]], st[k[5]], st[k[6]], st[k[7]]));
            increment = Gather(a.increments, k);
            c = Gather(a.cosines, k);
            s = Gather(a.sines, k);
        }
        const __m256 held = Equal(state, static_cast<float>(kVntHeld));
        const __m256 onset = Equal(state, static_cast<float>(kVntOnset));
        const __m256 own = a.onsetsShifted ? _mm256_or_ps(held, onset) : held;
        const int ownBits = _mm256_movemask_ps(own);
        __m256 phase = _mm256_add_ps(_mm256_loadu_ps(a.analysis + i), increment);
        __m256 outRe, outIm;
        Turn(a, i, c, s, &outRe, &outIm);
        if (ownBits != 0)
        {
            if (a.onsetsShifted)
                phase = Select(onset, _mm256_add_ps(phase, _mm256_mul_ps(BinIndex(i), slope)), phase);
            __m256 oc, os;
            OwnSinCos(phase, ownBits, &oc, &os);
            const __m256 m = Select(held, _mm256_loadu_ps(a.held + i), _mm256_loadu_ps(a.mag + i));
            outRe = Select(own, _mm256_mul_ps(m, oc), outRe);
            outIm = Select(own, _mm256_mul_ps(m, os), outIm);
        }
        _mm256_storeu_ps(a.phases + i, phase);
        if (_mm256_movemask_ps(onset) != 0)
        {
            outRe = Select(onset, _mm256_mul_ps(outRe, onsetScale), outRe);
            outIm = Select(onset, _mm256_mul_ps(outIm, onsetScale), outIm);
        }
        Interleave(out, outRe, outIm);
        const __m256 keep = _mm256_andnot_ps(_mm256_or_ps(held, onset), AfterNoOnset(a, i));
        if (_mm256_movemask_ps(keep) == 0)
            continue;
        const __m256 centroid = !a.markSecondInput ? _mm256_setzero_ps()
                                : two              ? Pick(a.centroids, k[0], k7, first)
                                                   : Gather(a.centroids, k);
        marked += KeepAndMark(a, i, keep, centroid);
    }
    *counted += marked;
    return i;
}

int OwnPhaseBins(const int* targets, const VntTransientState_t* states, const float* spectrum, int numBins,
                 bool onsetsShifted, int* bins, float* packed)
{
    const __m256 held = _mm256_set1_ps(static_cast<float>(kVntHeld));
    const __m256 onset = onsetsShifted ? _mm256_set1_ps(static_cast<float>(kVntOnset)) : held;
    int count = 0;
    int i = 1;
    for (; i + 8 <= numBins; i += 8)
    {
        // Every lane's state, without a branch on how many peaks the block meets: which way
        // such a branch goes changes from block to block.
        const int* k = targets + i;
        const VntTransientState_t* st = states;
        const __m256 state = _mm256_cvtepi32_ps(
            _mm256_setr_epi32(st[k[0]], st[k[1]], st[k[2]], st[k[3]], st[k[4]], st[k[5]], st[k[6]], st[k[7]]));
        const __m256 own =
            _mm256_or_ps(_mm256_cmp_ps(state, held, _CMP_EQ_OQ), _mm256_cmp_ps(state, onset, _CMP_EQ_OQ));
        int bits = _mm256_movemask_ps(own);
        if (bits == 0)
            continue;
        if (bits == 0xFF)
        {
            // The whole block: its indices and its eight pairs at once.
            const __m128i at = _mm_set1_epi32(i);
            __m128i* to4 = reinterpret_cast<__m128i*>(bins + count);
            _mm_storeu_si128(to4, _mm_add_epi32(at, _mm_setr_epi32(0, 1, 2, 3)));
            _mm_storeu_si128(to4 + 1, _mm_add_epi32(at, _mm_setr_epi32(4, 5, 6, 7)));
            float* to = packed + 2 * (count + 1);
            _mm256_storeu_ps(to, _mm256_loadu_ps(spectrum + 2 * i));
            _mm256_storeu_ps(to + 8, _mm256_loadu_ps(spectrum + 2 * i + 8));
            count += 8;
            continue;
        }
        for (; bits != 0; bits &= bits - 1)
        {
            const int b = i + __builtin_ctz(static_cast<unsigned>(bits));
            bins[count++] = b;
            packed[2 * count] = spectrum[2 * b];
            packed[2 * count + 1] = spectrum[2 * b + 1];
        }
    }
    for (; i < numBins; ++i)
    {
        const VntTransientState_t state = states[targets[i]];
        if (state == kVntHeld || (state == kVntOnset && onsetsShifted))
        {
            bins[count++] = i;
            packed[2 * count] = spectrum[2 * i];
            packed[2 * count + 1] = spectrum[2 * i + 1];
        }
    }
    return count;
}
} // namespace vnt::VNT_LEVEL_NS
#endif
