// Every table entry at every processor level against a double-precision reference, over
// short and long lengths, unaligned pointers and in-place calls. Each level is forced by
// capping vntfInitVectorOps (levels above the machine's are skipped).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vector/CpuFeatures.h"
#include "vector/VectorOps.h"
#include "vector/VectorOpsGeneric.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// 2^-23 is the spacing of floats in [1, 2); the tolerances scale it by the size of the values
// involved.
constexpr double kUlp = 1.0 / (1 << 23); // float epsilon

// The best level this processor reaches with no cap; test parameters above it are skipped.
int MachineLevel()
{
    return vnt::SelectLevel(vnt::ReadCpuFeatures(), 6);
}

// Every length from 0 to 67 covers empty input and every remainder for vector widths up to 64
// floats; 1000 and 4097 give long main loops with a tail.
std::vector<int> Lengths()
{
    std::vector<int> n;
    for (int i = 0; i <= 67; ++i)
        n.push_back(i);
    n.push_back(1000);
    n.push_back(4097);
    return n;
}

// An aligned block whose data() starts `offset` floats past a 32-byte boundary.
class Block
{
public:
    // Allocates n + offset + 8 floats at 32-byte alignment, so an offset start still has n floats
    // plus slack. For example, n 10 with offset 3 gives 84 bytes, and data() starts 12 bytes past
    // a 32-byte boundary.
    Block(int n, int offset) : raw_(static_cast<float*>(vntAllocate(4 * (n + offset + 8), 32))), p_(raw_ + offset), n_(n) {}
    ~Block() { vntDeallocate(raw_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    float* data() { return p_; }
    float& operator[](int i) { return p_[i]; }
    // copy takes the values as they are now, so they can be compared with results computed in
    // place later.
    std::vector<float> copy() const { return std::vector<float>(p_, p_ + n_); }
    void fill(std::mt19937& rng, float lo, float hi)
    {
        std::uniform_real_distribution<float> d(lo, hi);
        for (int i = 0; i < n_; ++i)
            p_[i] = d(rng);
    }

private:
    float* raw_;
    float* p_;
    int n_;
};

class VectorLevels : public ::testing::TestWithParam<int>
{
protected:
    // Skips levels above this machine's and asserts that the cap really installed the level under
    // test, so each test runs on the table it names.
    void SetUp() override
    {
        if (GetParam() > MachineLevel())
            GTEST_SKIP() << "level " << GetParam() << " is not available here";
        vntfInitVectorOps(GetParam());
        ASSERT_EQ(vntfGetCpuLevel(), GetParam());
    }
    // Reads the published table on each call; that is the one SetUp installed.
    const vntfVectorOps_t& ops() { return vntfVectorOps(); }
    // The seed depends on the level, so each level gets different data that repeats from run to
    // run.
    std::mt19937 rng{1234u + static_cast<unsigned>(GetParam())};
};

std::string Where(int n, int off, int i)
{
    return "n=" + std::to_string(n) + " offset=" + std::to_string(off) + " i=" + std::to_string(i);
}

// Runs `body` for every length and for aligned and odd-offset pointers.
void ForShapes(const std::function<void(int n, int off)>& body)
{
    // Offsets 0, 1 and 3 floats start on a 32-byte boundary, 4 bytes past it and 12 bytes past it.
    for (int n : Lengths())
        for (int off : {0, 1, 3})
            body(n, off);
}

// Element-wise entries with one rounding: equal to the double result rounded to float.
TEST_P(VectorLevels, ElementWiseEntriesRoundLikeOneOperation)
{
    // run applies one table entry to destination and source. ref is the entry's formula in double
    // precision on the original values. lo and hi give the fill range.
    struct Case
    {
        const char* name;
        std::function<void(const vntfVectorOps_t&, float*, const float*, int)> run;
        std::function<double(double, double)> ref;
        float lo, hi;
    };
    // Constants for the constant and threshold entries. Div draws from [0.5, 4] so that no divisor
    // is near zero, and Sqrt from [0, 9] so that no argument is negative.
    const float c = 0.37f, level = 0.25f, value = -7.5f;
    const std::vector<Case> cases = {
        {"SetZero", [](auto& t, float* d, const float*, int n) { t.vntfSetZero(d, n); }, [](double, double) { return 0.0; }, -1, 1},
        {"ElementMax", [](auto& t, float* d, const float* s, int n) { t.vntfElementMax(d, s, n); }, [](double x, double y) { return x < y ? y : x; }, -1, 1},
        {"Add", [](auto& t, float* d, const float* s, int n) { t.vntfAdd(d, s, n); }, [](double x, double y) { return x + y; }, -4, 4},
        {"Sub", [](auto& t, float* d, const float* s, int n) { t.vntfSub(d, s, n); }, [](double x, double y) { return x - y; }, -4, 4},
        {"Mul", [](auto& t, float* d, const float* s, int n) { t.vntfMul(d, s, n); }, [](double x, double y) { return x * y; }, -4, 4},
        {"Div", [](auto& t, float* d, const float* s, int n) { t.vntfDiv(d, s, n); }, [](double x, double y) { return x / y; }, 0.5f, 4},
        {"AddConst", [=](auto& t, float* d, const float*, int n) { t.vntfAddConst(d, c, n); }, [=](double x, double) { return x + c; }, -4, 4},
        {"MulConst", [=](auto& t, float* d, const float*, int n) { t.vntfMulConst(d, c, n); }, [=](double x, double) { return x * c; }, -4, 4},
        {"Abs", [](auto& t, float* d, const float*, int n) { t.vntfAbs(d, n); }, [](double x, double) { return std::fabs(x); }, -4, 4},
        {"Sqrt", [](auto& t, float* d, const float*, int n) { t.vntfSqrt(d, n); }, [](double x, double) { return std::sqrt(x); }, 0, 9},
        {"ThresholdBelow", [=](auto& t, float* d, const float*, int n) { t.vntfThresholdBelow(d, level, value, n); }, [=](double x, double) { return x < level ? value : x; }, -1, 1},
        {"ThresholdAbove", [=](auto& t, float* d, const float*, int n) { t.vntfThresholdAbove(d, level, value, n); }, [=](double x, double) { return x > level ? value : x; }, -1, 1},
    };
    for (const Case& k : cases)
        ForShapes([&](int n, int off) {
            // The source sits one float further from alignment than the destination, so the two
            // pointers never share alignment.
            Block d(n, off), s(n, off + 1);
            d.fill(rng, k.lo, k.hi);
            s.fill(rng, k.lo, k.hi);
            const auto d0 = d.copy(), s0 = s.copy();
            k.run(ops(), d.data(), s.data(), n);
            // Exact equality with the double result rounded once to float: for these entries that
            // is the correctly rounded float result, so any extra rounding fails.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(d[i], static_cast<float>(k.ref(d0[i], s0[i]))) << k.name << " " << Where(n, off, i);
            // In place (source = destination) for the two-operand entries.
            Block p(n, off);
            p.fill(rng, k.lo, k.hi);
            const auto p0 = p.copy();
            // Destination passed as the source too: Sub must give 0, Div 1, Mul x², while
            // one-operand entries ignore the source and simply run again on new data.
            k.run(ops(), p.data(), p.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(p[i], static_cast<float>(k.ref(p0[i], p0[i]))) << k.name << " in place " << Where(n, off, i);
        });
}

TEST_P(VectorLevels, MulAddAccumulatesProducts)
{
    ForShapes([&](int n, int off) {
        Block d(n, off), a(n, off + 1), b(n, 0);
        d.fill(rng, -4, 4);
        a.fill(rng, -4, 4);
        b.fill(rng, -4, 4);
        const auto d0 = d.copy();
        ops().vntfMulAdd(d.data(), a.data(), b.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // The tolerance is 2^-23 of |d| + |a·b|, which bounds the error of both a fused
            // multiply-add and a rounded product followed by a rounded sum.
            const double ref = d0[i] + double(a[i]) * b[i];
            ASSERT_NEAR(d[i], ref, kUlp * (std::fabs(d0[i]) + std::fabs(double(a[i]) * b[i]))) << Where(n, off, i);
        }
        Block p(n, off);
        p.fill(rng, -4, 4);
        const auto p0 = p.copy();
        ops().vntfMulAdd(p.data(), p.data(), p.data(), n); // in place
        for (int i = 0; i < n; ++i)
        {
            const double x = p0[i];
            // With all three pointers the same, each element becomes x + x·x; for example, 2
            // becomes 6.
            ASSERT_NEAR(p[i], x + x * x, kUlp * (std::fabs(x) + x * x)) << "in place " << Where(n, off, i);
        }
    });
}

// The envelope's raise step against the portable loop: both arrays bit for bit, the same
// largest excess (NaNs in either array skipped, -inf when there is nothing to compare).
TEST_P(VectorLevels, RaiseToEnvelopeMatchesThePortableLoop)
{
    // A scale of 1/1024 brings e's ±3000 to about ±2.93, the range p is drawn from, so p and the
    // scaled e compare both ways.
    const float scale = 1.0f / 1024.0f;
    ForShapes([&](int n, int off) {
        Block p(n, off), e(n, off + 2);
        p.fill(rng, -3, 3);
        e.fill(rng, -3000, 3000);
        // The NaNs and the exact tie are planted only when n exceeds 5, so that indices 1, n/3 and
        // n/2 are distinct and in range: n 6 gives 1, 2 and 3.
        if (n > 5)
        {
            p[n / 2] = NAN;
            e[n / 3] = NAN;
            p[1] = e[1] * scale; // no excess: a zero difference
        }
        std::vector<float> pRef = p.copy(), eRef = e.copy();
        float excess = 0.0f, excessRef = 0.0f;
        // The portable loop run on copies is the reference; both arrays are then compared bit for
        // bit, not only the excess.
        vnt::generic::RaiseToEnvelope(pRef.data(), eRef.data(), scale, &excessRef, n);
        ops().vntfRaiseToEnvelope(p.data(), e.data(), scale, &excess, n);
        ASSERT_EQ(excess, excessRef) << Where(n, off, 0);
        // With no elements, only the excess can be checked, and it must be -inf.
        if (n == 0)
        {
            ASSERT_EQ(excess, -INFINITY);
            return;
        }
        ASSERT_EQ(0, std::memcmp(p.data(), pRef.data(), sizeof(float) * n)) << Where(n, off, 0);
        ASSERT_EQ(0, std::memcmp(e.data(), eRef.data(), sizeof(float) * n)) << Where(n, off, 0);
    });
}

// Overlapping arrays with the destination a little ahead must give the portable result.
TEST_P(VectorLevels, OverlappingArraysMatchThePortableLoop)
{
    // The destination is 1 to 7 floats ahead of the source. The portable forward loop then reads
    // source elements it has already updated, and each level must give that same cumulative
    // result.
    for (int shift : {1, 2, 3, 5, 7})
    {
        std::vector<float> mine(200), portable(200);
        for (int i = 0; i < 200; ++i)
            mine[i] = portable[i] = 0.5f + static_cast<float>(i % 13);
        ops().vntfAdd(mine.data() + shift, mine.data(), 150);
        // The portable loop defines the expected values.
        vnt::generic::Add(portable.data() + shift, portable.data(), 150);
        EXPECT_EQ(mine, portable) << "shift " << shift;
    }
}
// Sums are single-precision in any order: allow n roundings of the sum of magnitudes.
TEST_P(VectorLevels, ReductionsMatchDoubleSums)
{
    ForShapes([&](int n, int off) {
        // Lengths below 2 are skipped because StdDev divides by n - 1.
        if (n < 2)
            return;
        Block a(n, off), b(n, off + 2);
        a.fill(rng, -3, 5);
        b.fill(rng, -3, 5);
        double sum = 0, sumAbs = 0, sq = 0, dot = 0, dotAbs = 0;
        for (int i = 0; i < n; ++i)
        {
            sum += a[i];
            sumAbs += std::fabs(a[i]);
            sq += double(a[i]) * a[i];
            dot += double(a[i]) * b[i];
            dotAbs += std::fabs(double(a[i]) * b[i]);
        }
        // Double-precision references computed from the same float inputs; StdDev's reference uses
        // the sample form with n - 1.
        const double mean = sum / n;
        double dev = 0, devAbs = 0;
        for (int i = 0; i < n; ++i)
        {
            dev += (a[i] - mean) * (a[i] - mean);
            devAbs += std::fabs(a[i]) + std::fabs(mean);
        }
        // The bound is 2(n + 2) ulps; for n 1000 it is about 2.4e-4 times the magnitude sum it
        // scales.
        const double bound = 2.0 * (n + 2) * kUlp;
        float got = 0;
        ops().vntfMean(a.data(), &got, n);
        // The 1e-30 keeps the tolerance above zero in case sumAbs is 0.
        ASSERT_NEAR(got, mean, bound * sumAbs / n + 1e-30) << "Mean " << Where(n, off, 0);
        ops().vntfDotProduct(a.data(), b.data(), &got, n);
        ASSERT_NEAR(got, dot, bound * dotAbs) << "Dot " << Where(n, off, 0);
        ops().vntfRms(a.data(), &got, n);
        ASSERT_NEAR(got, std::sqrt(sq / n), bound * std::sqrt(sq / n)) << "Rms " << Where(n, off, 0);
        ops().vntfStdDev(a.data(), &got, n);
        const double sd = std::sqrt(dev / (n - 1));
        ASSERT_NEAR(got, sd, bound * devAbs * devAbs / (n - 1) / sd + kUlp * sd) << "StdDev " << Where(n, off, 0);
    });
}

TEST_P(VectorLevels, MaxAndMinFindTheFirstExtreme)
{
    ForShapes([&](int n, int off) {
        if (n < 1)
            return;
        Block a(n, off);
        // Few distinct values, so the extremes repeat and the first occurrence matters.
        std::uniform_int_distribution<int> d(-6, 6);
        // Values are multiples of 0.5 in [-3, 3], 13 of them, all exact in float, so equal
        // extremes compare exactly equal.
        for (int i = 0; i < n; ++i)
            a[i] = static_cast<float>(d(rng)) * 0.5f;
        // The reference keeps the first index, because only a strictly larger or smaller value
        // moves it.
        int maxAt = 0, minAt = 0;
        for (int i = 1; i < n; ++i)
        {
            if (a[i] > a[maxAt])
                maxAt = i;
            if (a[i] < a[minAt])
                minAt = i;
        }
        float v = 0;
        int at = -1;
        ops().vntfMaxWithIndex(a.data(), &v, &at, n);
        ASSERT_EQ(at, maxAt) << Where(n, off, 0);
        // The value returned must be the element at the returned index.
        ASSERT_EQ(v, a[maxAt]);
        ops().vntfMinWithIndex(a.data(), &v, &at, n);
        ASSERT_EQ(at, minAt) << Where(n, off, 0);
        ASSERT_EQ(v, a[minAt]);
    });
}

// exp, log, sin, cos: within 2^-22 relative of the exact value, i.e. 2 to 4 units in the last
// place (the accelerated log is a 3.5-ulp function, the others 1-ulp ones; the C library's
// are under 1 ulp), plus 2^-24 absolute for sin/cos near zero.
TEST_P(VectorLevels, TranscendentalsWithinFourUlp)
{
    const double rel = 2 * kUlp;
    const float floor = 0.01f, replacement = 0.5f;
    ForShapes([&](int n, int off) {
        // Exp and LogFloor work in place on e and l; SinCos writes s and c from x, with all three
        // at different alignments.
        Block e(n, off), l(n, off), x(n, off), s(n, off + 1), c(n, 0);
        e.fill(rng, -20, 20);
        // l includes values below the floor of 0.01, negatives among them, which the reference
        // replaces by 0.5 before taking the log.
        l.fill(rng, -1, 1000);
        // Arguments up to ±60 radians span about 9.5 periods each side, so range reduction is
        // exercised well beyond one turn.
        x.fill(rng, -60, 60);
        const auto e0 = e.copy(), l0 = l.copy();
        ops().vntfExp(e.data(), n);
        ops().vntfLogFloor(l.data(), floor, replacement, n);
        ops().vntfSinCos(s.data(), c.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const double ex = std::exp(double(e0[i]));
            ASSERT_NEAR(e[i], ex, rel * ex) << "Exp " << Where(n, off, i);
            const double lx = std::log(double(l0[i] < floor ? replacement : l0[i]));
            // The 1e-37 keeps the tolerance non-zero where the log is 0, at an input of exactly 1.
            ASSERT_NEAR(l[i], lx, rel * std::fabs(lx) + 1e-37) << "LogFloor " << Where(n, off, i);
            // x is never written, so its current values serve as the reference input.
            ASSERT_NEAR(s[i], std::sin(double(x[i])), rel + kUlp / 2) << "Sin " << Where(n, off, i);
            ASSERT_NEAR(c[i], std::cos(double(x[i])), rel + kUlp / 2) << "Cos " << Where(n, off, i);
        }
    });
}

// Packed spectra of `bins` slots in 2·bins floats: slot 0 holds two real values, multiplied one by
// one, and every other slot is a complex pair.
TEST_P(VectorLevels, SpectrumProductsMatchComplexArithmetic)
{
    for (int bins : Lengths())
        for (int off : {0, 1})
        {
            if (bins < 1)
                continue;
            const int n = 2 * bins;
            Block d(n, off), a(n, off + 1), b(n, 0), acc(n, off);
            d.fill(rng, -2, 2);
            a.fill(rng, -2, 2);
            b.fill(rng, -2, 2);
            acc.fill(rng, -2, 2);
            const auto d0 = d.copy(), acc0 = acc.copy();
            ops().vntfMulSpectrum(d.data(), a.data(), bins);
            ops().vntfMulAddSpectrum(acc.data(), a.data(), b.data(), bins);
            // Slot 0 is checked exactly, because each of its values is one real multiplication or
            // multiply-add.
            ASSERT_EQ(d[0], d0[0] * a[0]);
            ASSERT_EQ(d[1], d0[1] * a[1]);
            ASSERT_EQ(acc[0], acc0[0] + a[0] * b[0]);
            ASSERT_EQ(acc[1], acc0[1] + a[1] * b[1]);
            for (int k = 1; k < bins; ++k)
            {
                const double xr = d0[2 * k], xi = d0[2 * k + 1], ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
                // The tolerance is 2 ulps of the product of the two factors' 1-norms, so it scales
                // with the size of both operands.
                const double tol = 2 * kUlp * (std::fabs(xr) + std::fabs(xi)) * (std::fabs(ar) + std::fabs(ai));
                ASSERT_NEAR(d[2 * k], xr * ar - xi * ai, tol) << Where(bins, off, k);
                ASSERT_NEAR(d[2 * k + 1], xr * ai + xi * ar, tol) << Where(bins, off, k);
                const double tolAcc = 2 * kUlp * ((std::fabs(ar) + std::fabs(ai)) * (std::fabs(br) + std::fabs(bi)) + std::fabs(acc0[2 * k]) + std::fabs(acc0[2 * k + 1]));
                ASSERT_NEAR(acc[2 * k], acc0[2 * k] + ar * br - ai * bi, tolAcc) << Where(bins, off, k);
                ASSERT_NEAR(acc[2 * k + 1], acc0[2 * k + 1] + ar * bi + ai * br, tolAcc) << Where(bins, off, k);
            }
            // Squared in place.
            Block p(n, off);
            // Squaring in place: the destination is also the factor.
            p.fill(rng, -2, 2);
            const auto p0 = p.copy();
            ops().vntfMulSpectrum(p.data(), p.data(), bins);
            for (int k = 1; k < bins; ++k)
            {
                const double r = p0[2 * k], i = p0[2 * k + 1];
                // For example, 3 + 4i squares to -7 + 24i, and the tolerance scales with |p|²,
                // here 25.
                ASSERT_NEAR(p[2 * k], r * r - i * i, 2 * kUlp * (r * r + i * i)) << Where(bins, off, k);
                ASSERT_NEAR(p[2 * k + 1], 2 * r * i, 2 * kUlp * (r * r + i * i)) << Where(bins, off, k);
            }
        }
}

// Magnitude and phase read their input only, also its Nyquist slot, and may write in place.
TEST_P(VectorLevels, MagnitudeAndPhaseLeaveTheirInputAlone)
{
    for (int bins : Lengths())
        for (int off : {0, 1})
        {
            if (bins < 1)
                continue;
            const int n = 2 * bins;
            Block in(n, off), mag(bins, off + 1), ph(bins, 0);
            in.fill(rng, -3, 3);
            // The second value of slot 0 gets a fixed 123.25. Slot 0's magnitude must be |in[0]|
            // alone, and its phase the float nearest pi whatever in[0] is.
            in[1] = 123.25f;
            const auto in0 = in.copy();
            ops().vntfMagnitude(mag.data(), in.data(), bins);
            ops().vntfPhase(ph.data(), in.data(), bins);
            // The input must be unchanged bit for bit after both calls.
            ASSERT_EQ(0, std::memcmp(in.data(), in0.data(), sizeof(float) * n)) << "input changed, bins=" << bins;
            ASSERT_EQ(mag[0], std::fabs(in0[0]));
            ASSERT_EQ(ph[0], 3.1415927f);
            for (int k = 1; k < bins; ++k)
            {
                const double re = in0[2 * k], im = in0[2 * k + 1];
                const double m = std::hypot(re, im), a = std::atan2(im, re);
                ASSERT_NEAR(mag[k], m, 2 * kUlp * m) << Where(bins, off, k);
                ASSERT_NEAR(ph[k], a, 2 * kUlp * std::fabs(a) + kUlp / 4) << Where(bins, off, k);
            }
            // The same input again, now with the output written over it; the results must equal
            // the out-of-place ones exactly.
            Block m2(n, off), p2(n, off);
            std::memcpy(m2.data(), in0.data(), sizeof(float) * n);
            std::memcpy(p2.data(), in0.data(), sizeof(float) * n);
            ops().vntfMagnitude(m2.data(), m2.data(), bins);
            ops().vntfPhase(p2.data(), p2.data(), bins);
            for (int k = 0; k < bins; ++k)
            {
                ASSERT_EQ(m2[k], mag[k]) << "in place " << Where(bins, off, k);
                ASSERT_EQ(p2[k], ph[k]) << "in place " << Where(bins, off, k);
            }
        }
}

// Wrapped into (-pi, pi] by the single-precision formula: accelerated levels reproduce it.
TEST_P(VectorLevels, WrapPhaseMatchesTheDefinition)
{
    ForShapes([&](int n, int off) {
        Block src(n, off), dst(n, off + 1);
        src.fill(rng, -100, 100);
        ops().vntfWrapPhase(dst.data(), src.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // This is the exact float formula in the same order of operations. It shifts by pi,
            // adds whole turns taken from floor(-x/2pi), and shifts back. For example, 4 gives x
            // 7.1416, floor(-1.137) = -2, and 7.1416 + 3.1416 - 12.5664 = -2.2832, which is 4 -
            // 2pi.
            const float x = src[i] + 3.1415927f;
            const float def = x + 3.1415927f + 6.2831855f * std::floor(-x * 0.15915494f);
            ASSERT_EQ(dst[i], def) << Where(n, off, i);
            // Inputs within 1e-4 of ±pi are left out of the double comparison, because a tiny
            // error there may land at either end of the interval.
            const double wrapped = std::remainder(double(src[i]), 2 * kPi);
            // Three roundings near 100 and 2*pi's own error: about 1.5e-5 at worst.
            if (std::fabs(std::fabs(wrapped) - kPi) > 1e-4)
            {
                ASSERT_NEAR(dst[i], wrapped, 2e-5) << Where(n, off, i);
            }
        }
        // In place the result must equal the out-of-place one.
        ops().vntfWrapPhase(src.data(), src.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(src[i], dst[i]) << "in place " << Where(n, off, i);
    });
}

// Special values (NaN, infinities, signed zeros, denormals) go through the exact entries bit
// for bit as through the portable loops; a NaN only has to stay a NaN (its payload is the
// instruction's business).
TEST_P(VectorLevels, SpecialValuesMatchThePortableLoopsBitForBit)
{
    // Picks 0 to 7 are the special values; picks 8 to 11 give the ordinary values -1, 0, 1 and 2
    // through ka - 9.
    const float specials[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-40f, -1e-40f};
    std::uniform_int_distribution<int> pick(0, 11);
    for (int n : {1, 5, 16, 37, 67})
        for (int trial = 0; trial < 20; ++trial)
        {
            std::vector<float> a(n), b(n);
            for (int i = 0; i < n; ++i)
            {
                const int ka = pick(rng), kb = pick(rng);
                a[i] = ka < 8 ? specials[ka] : static_cast<float>(ka - 9);
                b[i] = kb < 8 ? specials[kb] : static_cast<float>(kb - 9);
            }
            auto same = [&](const std::vector<float>& x, const std::vector<float>& y, const char* what) {
                for (int i = 0; i < n; ++i)
                {
                    // A NaN against a number still fails, because only a pair in which both values
                    // are NaN is skipped.
                    if (!(std::isnan(x[i]) && std::isnan(y[i])))
                    {
                        ASSERT_EQ(0, std::memcmp(&x[i], &y[i], sizeof(float))) << what << " n=" << n << " i=" << i;
                    }
                }
            };
            std::vector<float> x = a, y = a;
            ops().vntfElementMax(x.data(), b.data(), n);
            vnt::generic::ElementMax(y.data(), b.data(), n);
            same(x, y, "ElementMax");
            // Each entry starts from a fresh copy of a.
            x = a, y = a;
            ops().vntfThresholdBelow(x.data(), 0.5f, -2.0f, n);
            vnt::generic::ThresholdBelow(y.data(), 0.5f, -2.0f, n);
            same(x, y, "ThresholdBelow");
            x = a, y = a;
            ops().vntfThresholdAbove(x.data(), -0.5f, 2.0f, n);
            vnt::generic::ThresholdAbove(y.data(), -0.5f, 2.0f, n);
            same(x, y, "ThresholdAbove");
            x = a, y = a;
            ops().vntfAbs(x.data(), n);
            vnt::generic::Abs(y.data(), n);
            same(x, y, "Abs");
            x = a, y = a;
            ops().vntfWrapPhase(x.data(), a.data(), n);
            vnt::generic::WrapPhase(y.data(), a.data(), n);
            same(x, y, "WrapPhase");
            // With NaNs and infinities present, the index and the value's bits must equal the
            // portable loop's, so a level must order its comparisons the same way.
            float m1, m2;
            int i1, i2;
            ops().vntfMaxWithIndex(a.data(), &m1, &i1, n);
            vnt::generic::MaxWithIndex(a.data(), &m2, &i2, n);
            ASSERT_EQ(i1, i2) << "MaxWithIndex n=" << n;
            ASSERT_EQ(0, std::memcmp(&m1, &m2, sizeof m1)) << "MaxWithIndex n=" << n;
            ops().vntfMinWithIndex(a.data(), &m1, &i1, n);
            vnt::generic::MinWithIndex(a.data(), &m2, &i2, n);
            ASSERT_EQ(i1, i2) << "MinWithIndex n=" << n;
            ASSERT_EQ(0, std::memcmp(&m1, &m2, sizeof m1)) << "MinWithIndex n=" << n;
        }
}

TEST_P(VectorLevels, EdgeCases)
{
    // Nine equal values: index 0 must win for both max and min, whatever the vector width and
    // tail.
    const float same[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
    float v = 0;
    int at = -1;
    ops().vntfMaxWithIndex(same, &v, &at, 9);
    EXPECT_EQ(at, 0);
    ops().vntfMinWithIndex(same, &v, &at, 9);
    EXPECT_EQ(at, 0);

    // Slot 0 is {-1, 5}, slot 1 is 0 - 1i and the rest are zero, so phase[0] must be pi and
    // phase[1] must be -pi/2.
    float packed[20] = {-1, 5, 0, -1};
    float phase[10];
    ops().vntfPhase(phase, packed, 10);
    EXPECT_EQ(phase[0], 3.1415927f);
    EXPECT_NEAR(phase[1], -kPi / 2, 1e-7);

    // 3pi/2 wraps to -pi/2, and -pi becomes +pi because the range is (-pi, pi].
    const float in[10] = {float(3 * kPi / 2), float(-kPi), 0, 1, 2, 3, 4, 5, 6, 7};
    float out[10];
    ops().vntfWrapPhase(out, in, 10);
    EXPECT_NEAR(out[0], -kPi / 2, 1e-6);
    EXPECT_EQ(out[1], 3.1415927f);

    // Magnitude in place with 6 bins. Slot 0 gives |-3| and ignores the 9. Then 3 + 4i gives 5, 0
    // - 2i gives 2, 6 + 8i gives 10, 1 + 0i gives 1, and 0 gives 0.
    float m[12] = {-3, 9, 3, 4, 0, -2, 6, 8, 1, 0, 0, 0};
    ops().vntfMagnitude(m, m, 6);
    const float expect[6] = {3, 5, 2, 10, 1, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(m[k], expect[k]) << k;
}

// Entries the levels share with the portable code, and the level's alignment.
TEST_P(VectorLevels, SharedEntriesAndAlignment)
{
    const vntfVectorOps_t& t = ops();
    EXPECT_EQ(t.vntfFree, vnt::generic::Free);
    EXPECT_EQ(t.vntfSplitToPacked, vnt::generic::SplitToPacked);
    EXPECT_EQ(t.vntfPackedToSplit, vnt::generic::PackedToSplit);
    EXPECT_EQ(t.vntfAddComplex, vnt::generic::AddComplex);
    EXPECT_EQ(t.vntfNop, vnt::generic::Nop);
    EXPECT_EQ(t.vntfConjugate, vnt::generic::Conjugate);
    // Packed layout: slot k has its real part at 2k and its imaginary part at 2k + 1.
    EXPECT_EQ(t.vntfRealIndex(5), 10);
    EXPECT_EQ(t.vntfImagIndex(5), 11);
    ASSERT_NE(t.vntfCreateFFT, nullptr);
    ASSERT_NE(t.vntfDestroyFFT, nullptr);

    // Expected alignment: 32 bytes at level 6, 8 at the portable level 0, and 16 for levels 3 to
    // 5.
    const unsigned align = GetParam() == 6 ? 32 : GetParam() == 0 ? 8 : 16;
    for (int n : {1, 3, 1000})
    {
        float* p = t.vntfAllocate(n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << n;
        t.vntfSetZero(p, n);
        t.vntfFree(&p);
        EXPECT_EQ(p, nullptr);
        t.vntfFree(&p); // null is accepted
    }

    // Transform length 16: split form has 9 real values and 7 imaginary ones (slots 1 to 7),
    // packed into 16 floats with re[8] stored as slot 0's second value.
    const int n = 16;
    float re[9], im[7], packed[16], re2[9], im2[7];
    for (int k = 0; k < 9; ++k)
        re[k] = 1.5f * k - 3;
    for (int k = 0; k < 7; ++k)
        im[k] = 0.25f * k + 1;
    t.vntfSplitToPacked(packed, re, im, n);
    t.vntfPackedToSplit(re2, im2, packed, n);
    EXPECT_EQ(0, std::memcmp(re, re2, sizeof re));
    EXPECT_EQ(0, std::memcmp(im, im2, sizeof im));
    float zeros[7] = {};
    t.vntfSplitToPacked(packed, re, zeros, n);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(packed[2 * k + 1], 0.0f) << k;
    // Conjugate must leave slot 0's two real values unchanged.
    t.vntfConjugate(packed, n);
    EXPECT_EQ(packed[0], re[0]);
    EXPECT_EQ(packed[1], re[8]);
}

// Runs each level that has its own table; test names show as Level0, Level3 and so on.
INSTANTIATE_TEST_SUITE_P(AllLevels, VectorLevels, ::testing::Values(0, 3, 4, 5, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });
} // namespace
