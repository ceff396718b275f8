/*
 * Gives the phase-vocoder tests direct access to the private buffers, fields and internal steps of
 * CPhaseVocoderV3, and drives a vocoder through whole hops. The inspector's static functions hand
 * back live row pointers and field references, so tests can both read and overwrite state between
 * calls. MakeVocoder sets a vocoder up in a fixed order of Init-time calls. Stream then feeds
 * zero-padded input one hop at a time through RunHop, which issues every ProcessStep index of the
 * hop. A per-hop callback may change the hops, and Stream reads the hop sizes only after that
 * callback has run.
 */
#pragma once
// White-box access and a streaming driver for the phase-vocoder tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vocoder/PhaseVocoderV3.h"
#include "vntResult.h"

// Each accessor returns a row of the named vocoder buffer through V::Row, or a reference to a
// scalar field. Writes through these pointers and references change the vocoder's live state,
// which lets a test seed an internal step before calling it.
struct CPhaseVocoderV3Inspector
{
    using V = CPhaseVocoderV3;
    static float* AnalysisWindow(V& v) { return V::Row(v.analysisWindow, 0); }
    static float* SynthesisWindow(V& v) { return V::Row(v.synthesisWindow, 0); }
    static float* ProductWindow(V& v) { return V::Row(v.productWindow, 0); }
    // Gain and WindowSum are rows 0 and 1 of the same normalisation buffer, not separate arrays.
    static float* Gain(V& v) { return V::Row(v.normalisation, 0); }
    static float* WindowSum(V& v) { return V::Row(v.normalisation, 1); }
    static float* CosineTable(V& v) { return V::Row(v.cosineTable, 0); }
    static float* SecondInputWindow(V& v) { return V::Row(v.secondInputWindow, 0); }
    static float* Spectrum(V& v, int c) { return V::Row(v.spectra, c); }
    static float* Magnitudes(V& v, int c) { return V::Row(v.magnitudes, c); }
    static float* AnalysisPhases(V& v, int c) { return V::Row(v.analysisPhases, c); }
    static float* SynthesisPhases(V& v, int c) { return V::Row(v.synthesisPhases, c); }
    static float* InputFrame(V& v, int c) { return V::Row(v.inputFrames, c); }
    static float* SynthesisFrame(V& v) { return V::Row(v.synthesisFrame, 0); }
    static float* PhaseAdvance(V& v) { return V::Row(v.phaseAdvance, 0); }
    static float* PeakIncrements(V& v) { return V::Row(v.peakIncrements, 0); }
    static float* MainMask(V& v) { return V::Row(v.mainMask, 0); }
    static float* SecondInputMask(V& v) { return V::Row(v.secondInputMask, 0); }
    static float* HeldMagnitudes(V& v, int c) { return V::Row(v.heldMagnitudes, c); }
    static float* PeakCos(V& v) { return V::Row(v.peakCos, 0); }
    static float* PeakSin(V& v) { return V::Row(v.peakSin, 0); }
    static float* PeakCentroids(V& v) { return V::Row(v.peakCentroids, 0); }
    static int& TransientOffsetRef(V& v) { return v.transientOffset; }
    // Goes through the vocoder's own HistoryRow, so the vocoder maps an age to a row of the
    // history buffer.
    static float* History(V& v, int age) { return v.HistoryRow(age); }
    static float* Reassignment(V& v) { return V::Row(v.reassignment, 0); }
    static float* WorkFrame(V& v, int row) { return V::Row(v.workFrames, row); }
    static float* SecondInputFrame(V& v, int c) { return V::Row(v.secondInputFrames, c); }
    static void LocateOnset(V& v, bool onsetOccurred) { v.LocateOnset(onsetOccurred); }
    static float* TimeRamp(V& v) { return V::Row(v.timeRamp, 0); }
    static void AnalyseReassignment(V& v) { v.AnalyseReassignment(); }
    // pos is passed by reference here, so AcceptMidBandPeaks can move the caller's position.
    // AcceptLocalMaxima below takes it by value.
    static int AcceptMidBandPeaks(V& v, const int* cand, int numCandidates, int& pos, int* accepted, int n)
    {
        return v.AcceptMidBandPeaks(cand, numCandidates, pos, accepted, n);
    }
    static int AcceptLocalMaxima(V& v, const int* cand, int numCandidates, int pos, int* accepted, int n,
                                 const VntTransientState_t* previous)
    {
        return v.AcceptLocalMaxima(cand, numCandidates, pos, accepted, n, previous);
    }
    static float* RegionFlux(V& v) { return V::Row(v.regionFlux, 0); }
    static float* RegionEnergy(V& v) { return V::Row(v.regionEnergy, 0); }
    static void DetectTransients(V& v) { v.DetectTransients(); }
    static void PropagatePhases(V& v, int channel, bool markSecondInput) { v.PropagatePhases(channel, markSecondInput); }
    static void FindFrequencyBins(V& v) { v.FindFrequencyBins(); }
    static int CollectCandidates(V& v) { return v.CollectCandidates(); }
    static float& OnsetGainRef(V& v) { return v.onsetGain; }
    static int BuildSynthesisSpectrum(V& v, int channel, bool markSecondInput, float shift)
    {
        return v.BuildSynthesisSpectrum(channel, markSecondInput, shift);
    }
    static int* PeakList(V& v) { return V::Row(v.peakList, 0); }
    static int* BinTargets(V& v) { return V::Row(v.binTargets, 0); }
    static VntTransientState_t* States(V& v) { return V::Row(v.transientStates, 0); }
    static VntTransientState_t* PreviousStates(V& v) { return V::Row(v.previousStates, 0); }
    static int& NumPeaks(V& v) { return v.numPeaks; }
    static int& NumBins(V& v) { return v.numBins; }
    static int& HopCount(V& v) { return v.hopCount; }
    static int Countdown(const V& v) { return v.windowSumCountdown; }
    static int TransientOffset(const V& v) { return v.transientOffset; }
    static int SyncOffset(const V& v) { return v.syncOffset; }
    static int SyncPosition(const V& v) { return v.syncPosition; }
    static int StepKind(const V& v) { return v.stepKind; }
    static int PreviousStepKind(const V& v) { return v.previousStepKind; }
    static bool PassThrough(const V& v) { return v.passThrough; }
    static float Factor(const V& v) { return v.factor; }
    static float RequestedFactor(const V& v) { return v.requestedFactor; }
    static float OnsetGain(const V& v) { return v.onsetGain; }
    static int PickPeaks(V& v) { return v.PickPeaks(); }
    static void LockBinsToPeaks(V& v) { v.LockBinsToPeaks(); }
    static void LockBinsWithin(V& v, int restartBack) { v.LockBinsWithin(restartBack); }

    // One contiguous run of state: a label, its first element and its element count.
    struct Span
    {
        std::string name;
        const float* data;
        int length;
    };
    // Every array whose content is state (not a table that Init computes).
    static std::vector<Span> StateArrays(V& v)
    {
        std::vector<Span> spans;
        // Adds one span per channel, labelled with the channel index, for example "spectra[1]" for
        // channel 1.
        auto addF = [&](const char* name, CTBuffer<float>& b) {
            for (int c = 0; c < b.numChannels; ++c)
                spans.push_back({name + std::string("[") + std::to_string(c) + "]", b.data[c], b.length});
        };
        // Serves the int and VntTransientState_t buffers, reinterpreting their rows as float
        // pointers so they fit Span. Entries keep the buffer name without a channel suffix, and
        // length stays the buffer's element count rather than a float count.
        auto addI = [&](const char* name, auto& b) {
            for (int c = 0; c < b.numChannels; ++c)
                spans.push_back({name, reinterpret_cast<const float*>(b.data[c]), b.length});
        };
        addF("inputFrames", v.inputFrames);
        addF("spectra", v.spectra);
        addF("secondInputFrames", v.secondInputFrames);
        addF("outputAccumulators", v.outputAccumulators);
        addF("analysisPhases", v.analysisPhases);
        addF("synthesisPhases", v.synthesisPhases);
        addF("heldMagnitudes", v.heldMagnitudes);
        addF("secondOutputAccumulators", v.secondOutputAccumulators);
        addF("magnitudes", v.magnitudes);
        addF("magnitudeHistory", v.magnitudeHistory);
        addF("synthesisFrame", v.synthesisFrame);
        addI("transientStates", v.transientStates);
        addI("previousStates", v.previousStates);
        addF("currentPhase", v.currentPhase);
        addF("regionFlux", v.regionFlux);
        addF("peakCentroids", v.peakCentroids);
        addF("peakIncrements", v.peakIncrements);
        addF("peakCos", v.peakCos);
        addF("peakSin", v.peakSin);
        addF("phaseAdvance", v.phaseAdvance);
        addF("reassignment", v.reassignment);
        addF("regionEnergy", v.regionEnergy);
        addF("workFrames", v.workFrames);
        addF("expectedAdvance", v.expectedAdvance);
        addF("analysisWindow", v.analysisWindow);
        addF("synthesisWindow", v.synthesisWindow);
        addF("productWindow", v.productWindow);
        addF("normalisation", v.normalisation);
        addF("sinCosScratch", v.sinCosScratch);
        addF("peakPhases", v.peakPhases);
        addF("secondInputMask", v.secondInputMask);
        addF("mainMask", v.mainMask);
        addI("peakList", v.peakList);
        addI("binTargets", v.binTargets);
        addI("peakScratch", v.peakScratch);
        return spans;
    }
};

namespace vnttest
{
using Channels = std::vector<std::vector<float>>;

// Builds a vocoder the way the engine core does: Init, Reset, the second-input window built
// for the hop at factor 1, then the requested hops and factor.
inline std::unique_ptr<CPhaseVocoderV3> MakeVocoder(int N, int ha, int hs, int channels)
{
    // CreateInstance is given ha as both hops with factor 1, so the vocoder first exists at factor
    // 1 whatever hs is.
    CPhaseVocoderV3* raw = nullptr;
    EXPECT_EQ(CPhaseVocoderV3::CreateInstance(&raw, N, ha, ha, 1.0f, channels), kVntOk);
    std::unique_ptr<CPhaseVocoderV3> v(raw);
    v->Reset();
    // The second input is switched on only around this SetHopSizes call, so the second-input
    // window is built for hop ha at factor 1. It is then switched off again.
    v->EnableSecondInput(true);
    v->SetHopSizes(N, ha, ha, 1.0f);
    v->EnableSecondInput(false);
    // Only a differing hs re-sets the hops. The factor is hs / ha, for example ha = 256 and hs =
    // 512 give 2.0.
    if (hs != ha)
        v->SetHopSizes(N, ha, hs, static_cast<float>(hs) / static_cast<float>(ha));
    return v;
}

// Runs all 5C steps of one hop. in: Ha samples per channel; out: Hs samples per channel.
inline void RunHop(CPhaseVocoderV3& v, float** in, float** second, float** out, int channels)
{
    // A hop takes GetNumOfSteps() steps per channel. Here s runs upward from 0 through all of
    // them, and ProcessStep decides from s which step and channel to perform.
    for (int s = 0; s < v.GetNumOfSteps() * channels; ++s)
        v.ProcessStep(in, second, out, s);
}

struct StreamOptions
{
    // With 0 hops, Stream returns one empty vector per channel.
    int numHops = 0;
    // Called before each hop with its index (to change hops, freeze, sync ...).
    std::function<void(CPhaseVocoderV3&, int)> beforeHop;
    const Channels* second = nullptr; // second input, consumed Hs samples per hop
};

// Streams input through the vocoder hop by hop (the hops may change between hops); input past
// its end is silence. Returns the concatenated output per channel.
inline Channels Stream(CPhaseVocoderV3& v, const Channels& input, const StreamOptions& opt)
{
    // The channel count comes from the input, so the second input, if given, must have at least as
    // many channels.
    const int C = static_cast<int>(input.size());
    Channels out(static_cast<size_t>(C));
    std::vector<std::vector<float>> inHop(static_cast<size_t>(C)), outHop(static_cast<size_t>(C)),
        secondHop(static_cast<size_t>(C));
    std::vector<float*> inPtr(static_cast<size_t>(C)), outPtr(static_cast<size_t>(C)),
        secondPtr(static_cast<size_t>(C));
    size_t readPos = 0, secondPos = 0;
    for (int hop = 0; hop < opt.numHops; ++hop)
    {
        if (opt.beforeHop)
            opt.beforeHop(v, hop);
        // Both hop sizes are read after beforeHop, so a change made there takes effect in this
        // same hop.
        const int ha = v.GetAnalysisHopSize();
        const int hs = v.GetSynthesisHopSize();
        for (int c = 0; c < C; ++c)
        {
            const auto& x = input[static_cast<size_t>(c)];
            // Zero-filled first and then overwritten only where the input still has samples, so
            // reading past the end yields silence.
            inHop[c].assign(static_cast<size_t>(ha), 0.0f);
            for (int i = 0; i < ha; ++i)
                if (readPos + i < x.size())
                    inHop[c][i] = x[readPos + i];
            outHop[c].assign(static_cast<size_t>(hs), 0.0f);
            // The second input is consumed at the synthesis rate, so its hop buffer has hs
            // samples, the same as the output.
            secondHop[c].assign(static_cast<size_t>(hs), 0.0f);
            if (opt.second)
            {
                const auto& y = (*opt.second)[static_cast<size_t>(c)];
                for (int i = 0; i < hs; ++i)
                    if (secondPos + i < y.size())
                        secondHop[c][i] = y[secondPos + i];
            }
            inPtr[c] = inHop[c].data();
            outPtr[c] = outHop[c].data();
            secondPtr[c] = secondHop[c].data();
        }
        // A null second-input pointer tells the vocoder that no second input is attached.
        RunHop(v, inPtr.data(), opt.second ? secondPtr.data() : nullptr, outPtr.data(), C);
        // Input advances by ha and the second input by hs, while the output grows by hs per hop.
        // For example, ha = 256, hs = 384 and 10 hops read 2560 input samples and yield 3840
        // output samples per channel.
        readPos += static_cast<size_t>(ha);
        secondPos += static_cast<size_t>(hs);
        for (int c = 0; c < C; ++c)
            out[c].insert(out[c].end(), outHop[c].begin(), outHop[c].end());
    }
    return out;
}
} // namespace vnttest
