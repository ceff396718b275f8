#pragma once
// Pitch-synchronous analysis: places pitch marks one local period apart.
//
// The channels are summed to mono. For each new mark the segment at the last mark is
// cross-correlated with the segment one nominal period later; the best-matching lag inside
// the search range makes the new segment one local period long. Each mark gets the segment's
// energy, an onset strength from a high-pass and a low-pass peak follower, and a voicing value
// (12 dB, 0 in quiet segments). Positions are absolute stream positions (64-bit).
//
// Latency: a mark is placed once 2h samples (h = correlation block) are buffered.
// Memory: everything is allocated at creation; Process allocates only through the mark list
// when the owner has not reserved it (see CPitchMarks). Not thread-safe: one thread drives it.

#include "psola/CKKF.h"
#include "psola/CPSOLAAnalysisBase.h"

class CPSOLAAnalysis final : public CPSOLAAnalysisBase
{
public:
    // Any thread; allocates. marks: not owned, must outlive the object. sampleRate: 0 <
    // rate < 512000. mode: -1 (block by rate), 0 (1.5 x that block) or n > 0 (block n x k).
    // type 1 builds this class (with tracking and mode > 0: CPSOLAAnalysisTracked), any other
    // type a CPSOLAAnalysisRT. capacity: mono buffer size, 0 for the default by rate; never
    // less than two correlation blocks.
    // 0; 5000003 for bad arguments; 1000001 on allocation failure. *out is null on failure.
    [[nodiscard]] static int CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                            float sampleRate, int mode, int channels,
                                            bool tracking, int type, int capacity);
    static int DestroyInstance(CPSOLAAnalysisIf** p);

    ~CPSOLAAnalysis() override = default;

private:
    CPSOLAAnalysis(CPitchMarksIf* marks, float sampleRate, int mode, int channels, int capacity);
    bool SizesValid() const noexcept;
    void Init();

    void PlaceMarks(bool inputGiven) noexcept override;

    vntOwned<vntSPAdapter::CKKF, &vntSPAdapter::CKKF::DestroyInstance> correlator;
};
