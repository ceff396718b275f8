// The iterated cepstral envelope: it rests on the spectral peaks, fills the packed layout,
// stops within its pass limit and survives non-finite spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "formant/SpectralEnvelopeV3.h"
#include "vntResult.h"

namespace
{
struct Envelope
{
    explicit Envelope(int n) { EXPECT_EQ(CSpectralEnvelopeV3::CreateInstance(&object, n), kVntOk); }
    ~Envelope() { CSpectralEnvelopeV3::DestroyInstance(&object); }
    CSpectralEnvelopeV3* operator->() const { return object; }
    CSpectralEnvelopeV3* object = nullptr;
};

// Harmonic comb: peaks every `spacing` bins under a smooth slope, deep valleys between.
std::vector<float> Comb(int n, int spacing)
{
    std::vector<float> m(n, 0.0f);
    for (int k = 0; k < n / 2; ++k)
    {
        const float slope = std::exp(-static_cast<float>(k) / (n / 8.0f));
        m[k] = (k % spacing == 0 ? 1.0f : 1e-3f) * slope;
    }
    return m;
}
} // namespace

TEST(FormantEnvelope, CreationAndOrder)
{
    CSpectralEnvelopeV3* e = nullptr;
    EXPECT_EQ(CSpectralEnvelopeV3::CreateInstance(&e, 12), kVntInvalidArgument);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(CSpectralEnvelopeV3::DestroyInstance(&e), kVntInvalidArgument);
    Envelope env(1024);
    EXPECT_EQ(env->GetOrder(), 128);
    env->SetOrder(-5);
    EXPECT_EQ(env->GetOrder(), 0);
    env->SetOrder(100000);
    EXPECT_EQ(env->GetOrder(), 512);
}

TEST(FormantEnvelope, FlatSpectrumGivesItsOwnLevel)
{
    Envelope env(512);
    std::vector<float> m(512, 0.25f), e(512);
    env->Compute(m.data(), e.data());
    for (int s = 0; s < 512; ++s)
        ASSERT_NEAR(e[s], 0.25f, 1e-4f) << s;
}

TEST(FormantEnvelope, RestsOnThePeaksInPackedLayout)
{
    for (int order : {16, 40, 100})
    {
        const int n = 1024;
        Envelope env(n);
        env->SetOrder(order);
        const auto comb = Comb(n, 12);
        std::vector<float> m = comb, e(n);
        env->Compute(m.data(), e.data());
        ASSERT_LT(env->GetIterations(), CSpectralEnvelopeV3::kMaxIterations) << "order " << order;
        EXPECT_EQ(e[1], e[0]);
        for (int k = 0; k < n / 2; ++k)
        {
            ASSERT_EQ(e[2 * k + 1], e[2 * k]) << "bin " << k;
            // No bin sticks out more than the threshold (1 neper) above the envelope.
            ASSERT_LE(std::log(comb[k]) - std::log(e[2 * k]), 1.0f + 1e-3f) << "order " << order << " bin " << k;
        }
        // A smooth curve: the valleys between the harmonics are bridged, not followed.
        for (int k = 12; k + 12 < n / 2 && order <= 40; k += 12)
            EXPECT_GT(e[2 * (k + 6)], comb[k + 6] * 30.0f) << "order " << order << " bin " << k + 6;
    }
}

TEST(FormantEnvelope, PassesAreCappedAndNonFiniteInputDoesNotSpin)
{
    const int n = 2048;
    Envelope env(n);
    env->SetOrder(16);
    // A lone huge bin over the floor: a short lifter lifts the curve towards it only slowly,
    // far beyond any sensible audio-thread budget without the cap.
    std::vector<float> m(n, 1e-24f), e(n);
    m[500] = 1e30f;
    env->Compute(m.data(), e.data());
    EXPECT_EQ(env->GetIterations(), CSpectralEnvelopeV3::kMaxIterations);
    for (float v : e)
        ASSERT_TRUE(std::isfinite(v));

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        for (int at : {0, 37, n / 2 - 1})
        {
            std::vector<float> p(n, 1.0f);
            p[at] = bad;
            env->Compute(p.data(), e.data());
            EXPECT_EQ(env->GetIterations(), 0);
            for (float v : e)
                ASSERT_EQ(v, 1.0f);
            // The next spectrum is unaffected.
            std::vector<float> flat(n, 0.5f);
            env->Compute(flat.data(), e.data());
            EXPECT_NEAR(e[100], 0.5f, 1e-4f);
        }
}

// An envelope depends only on the spectrum and the order in effect: after passes at a longer
// lifter (whose coefficients a shorter one no longer clears) or a shorter one, it has a fresh
// object's bits.
TEST(FormantEnvelope, OrderChangesLeaveNoCoefficientBehind)
{
    const int n = 1024;
    const auto comb = Comb(n, 9);
    auto envelopeOf = [&](CSpectralEnvelopeV3* env) {
        std::vector<float> m = comb, e(n);
        env->Compute(m.data(), e.data());
        return e;
    };
    for (const auto& [before, after] : {std::pair{200, 40}, std::pair{40, 200}, std::pair{128, 128}})
    {
        Envelope fresh(n), used(n);
        fresh->SetOrder(after);
        used->SetOrder(before);
        envelopeOf(used.object);
        used->SetOrder(after);
        const auto expected = envelopeOf(fresh.object);
        const auto got = envelopeOf(used.object);
        ASSERT_GT(fresh->GetIterations(), 1);
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(float) * n), 0) << before << " -> " << after;
    }
}
