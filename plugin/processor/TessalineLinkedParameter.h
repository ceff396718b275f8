#pragma once
// Pitch and timbre, which can be linked: while linked, pitch minus timbre (normalised) is
// held at linkOffset, moving one moves the other, and each stays inside the range that keeps
// the other inside 0..1. Pitch 0..1 gives the pitch factor 0.5..2; the formant factor is the
// pitch factor divided by the timbre's factor, so timbre 0.5 keeps the formants with the
// pitch.
//
// Threads: any. Every setter hands the pitch and formant factors to the pitcher requests as
// one pair when it is done, so a block never takes a half-made change.

#include <atomic>

#include "processor/TessalineParameters.h"

namespace TessalinePitchV2
{

class TessalineLinkedParameter : public TessalineParameters
{
public:
    TessalineLinkedParameter(const ParameterDefinition& definition, ParameterHost& host);

    virtual void updateLinkedRange() = 0;

    // Called by the link parameter: sets the link state and offset and recomputes the range.
    void setLink(bool linked, float offset);

    // Moves this parameter with its partner: stores the value and derives the processing
    // value, without limits, change messages or requests; a moved value is told to the
    // listeners (the host) at the processor's next timer tick.
    void storeLinkedValue(float x);

    bool isLinked() const noexcept { return linked.load(std::memory_order_relaxed); }
    float getLinkOffset() const noexcept { return linkOffset.load(std::memory_order_relaxed); }
    float getRangeStart() const noexcept { return rangeStart.load(std::memory_order_relaxed); }
    float getRangeEnd() const noexcept { return rangeEnd.load(std::memory_order_relaxed); }

protected:
    void setRange(float start, float end) noexcept;
    // x limited to the linked range; NaN becomes its start.
    float limitToRange(float x) const noexcept;

private:
    std::atomic<bool> linked;
    std::atomic<float> linkOffset;
    std::atomic<float> rangeStart{ 0.0f };
    std::atomic<float> rangeEnd{ 1.0f };
};

class ParameterTimbre;

class ParameterPitch : public TessalineLinkedParameter
{
public:
    explicit ParameterPitch(ParameterHost& host);

    void setPartner(ParameterTimbre* timbre) noexcept { partner = timbre; }

    void setValue(float x) override;
    void setValueAndNotify(float x) override;
    // Pitch factor 2^(2x - 1): 0.5 at 0, 1 at 0.5, 2 at 1.
    void setProcessingValue(float x) override;
    void updateLinkedRange() override;

    // Hands the current pitch and formant factors to the pitcher requests as one pair.
    void publishFactors() noexcept;

private:
    ParameterTimbre* partner = nullptr;
};

class ParameterTimbre : public TessalineLinkedParameter
{
public:
    ParameterTimbre(ParameterHost& host, ParameterPitch& pitch);

    // Not linked: stores x limited to 0..1. Linked: stores nothing (timbre follows pitch).
    void setValue(float x) override;
    // Unlike setValue, moves pitch while linked.
    void setValueAndNotify(float x) override;
    // Formant factor: the pitch factor divided by 2^(2x - 1).
    void setProcessingValue(float x) override;
    void updateLinkedRange() override;

private:
    ParameterPitch& pitch;
};

} // namespace TessalinePitchV2
