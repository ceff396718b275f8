/*
 * Pitch and timbre move as a pair: timbre's processing value is the pitch factor divided by its
 * own factor, so pitch's factor must be final before timbre's is derived. setLink stores the link
 * state and offset and recomputes the allowed range, and each setter ends by publishing both
 * factors together.
 */
#include "processor/TessalineLinkedParameter.h"

#include <algorithm>
#include <cmath>

namespace TessalinePitchV2
{

namespace
{
float octaveFactor(float x) noexcept
{
    // Maps 0..1 onto 2^-1..2^1; for example, 0.75 gives 2^0.5 ≈ 1.414.
    return std::exp2(2.0f * x - 1.0f);
}
} // namespace

TessalineLinkedParameter::TessalineLinkedParameter(const ParameterDefinition& definition, ParameterHost& owner)
    : TessalineParameters(definition, owner),
      linked(dimensionLinkDefinition.defaultValue > 0.5f),
      linkOffset(linkOffsetDefinition.defaultValue)
{
}

void TessalineLinkedParameter::setLink(bool isNowLinked, float offset)
{
    linked.store(isNowLinked, std::memory_order_relaxed);
    linkOffset.store(offset, std::memory_order_relaxed);
    updateLinkedRange();
}

void TessalineLinkedParameter::setRange(float start, float end) noexcept
{
    // Lowering the start to the end when they cross keeps limitToRange's result between them.
    rangeStart.store(std::min(start, end), std::memory_order_relaxed);
    rangeEnd.store(end, std::memory_order_relaxed);
}

void TessalineLinkedParameter::storeLinkedValue(float x)
{
    // The partner's value minus the offset can round a step past 0 or 1.
    const auto v = limitToUnit(x);
    // Compared before storing, so an unchanged value sends the host nothing.
    const bool moved = v != getValue();
    storeValue(v);
    setProcessingValue(v);
    // The host holds its own copy of this value: it hears of the move from the message thread.
    if (moved)
        tellListenersLater();
}

float TessalineLinkedParameter::limitToRange(float x) const noexcept
{
    const auto start = getRangeStart();
    // NaN fails every comparison, so it goes to the start.
    if (!(x > start))
        return start;
    return std::min(x, getRangeEnd());
}

ParameterPitch::ParameterPitch(ParameterHost& owner) : TessalineLinkedParameter(pitchDefinition, owner)
{
    // Timbre's constructor divides this factor, so pitch must be built and set first.
    storeProcessingValue(octaveFactor(pitchDefinition.defaultValue));
    updateLinkedRange();
}

void ParameterPitch::setValue(float x)
{
    // partner stays null until setPartner runs after both parameters exist, and until then pitch
    // moves alone.
    if (isLinked() && partner != nullptr)
    {
        const auto c = limitToRange(x);
        storeValue(c);
        setProcessingValue(c);
        // The timbre factor is derived from the new pitch factor, so this order matters.
        const auto t = c - getLinkOffset();
        partner->storeLinkedValue(t);
    }
    else
    {
        // Values outside 0..1 (MIDI notes beyond an octave) are limited like every parameter.
        const auto v = limitToUnit(x);
        storeValue(v);
        setProcessingValue(v);
        if (partner != nullptr)
            partner->setValue(partner->getValue());
    }
    publishFactors();
    noteChanged();
}

void ParameterPitch::setValueAndNotify(float x)
{
    setValue(x);
    tellListeners();
}

void ParameterPitch::setProcessingValue(float x)
{
    storeProcessingValue(octaveFactor(x));
}

void ParameterPitch::updateLinkedRange()
{
    const auto o = getLinkOffset();
    // Pitch is timbre plus offset with timbre in 0..1, so offset -0.3 gives a range of 0..0.7.
    setRange(std::max(0.0f, o), std::min(1.0f, 1.0f + o));
}

void ParameterPitch::publishFactors() noexcept
{
    const auto formant = partner != nullptr ? partner->getProcessingValue() : getProcessingValue();
    host.getSharedValues().pitcher.setFactors(getProcessingValue(), formant);
}

ParameterTimbre::ParameterTimbre(ParameterHost& owner, ParameterPitch& pitchParameter)
    : TessalineLinkedParameter(timbreDefinition, owner), pitch(pitchParameter)
{
    storeProcessingValue(pitch.getProcessingValue() / octaveFactor(timbreDefinition.defaultValue));
    updateLinkedRange();
}

void ParameterTimbre::setValue(float x)
{
    if (!isLinked())
    {
        const auto t = limitToUnit(x);
        storeValue(t);
        setProcessingValue(t);
        pitch.publishFactors();
    }
    noteChanged();
}

void ParameterTimbre::setValueAndNotify(float x)
{
    float t;
    if (isLinked())
    {
        t = limitToRange(x);
        const auto p = t + getLinkOffset();
        // Pitch moves first, so that setProcessingValue below divides the new pitch factor.
        pitch.storeLinkedValue(p);
    }
    else
    {
        t = limitToUnit(x);
    }
    storeValue(t);
    setProcessingValue(t);
    pitch.publishFactors();
    noteChanged();
    tellListeners();
}

void ParameterTimbre::setProcessingValue(float x)
{
    storeProcessingValue(pitch.getProcessingValue() / octaveFactor(x));
}

void ParameterTimbre::updateLinkedRange()
{
    const auto o = getLinkOffset();
    // Timbre is pitch minus offset with pitch in 0..1: offset 0.2 gives 0..0.8, and offset -0.3
    // gives 0.3..1.
    if (o > 0.0f)
        setRange(0.0f, 1.0f - o);
    else
        setRange(-o, 1.0f);
}

} // namespace TessalinePitchV2
