#pragma once
// The pitch and timbre sliders beside the field: one parameter each, travel limited by the
// pitch/timbre link, Shift snapping to semitones, Ctrl moving finely with a hidden pointer, a
// double click centring. Their tracks line up with the field's inner area. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/MinSizedComponent.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;
class SliderV2;

class SliderV2Thumb : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SliderV2Thumb(SliderV2& slider);

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    SliderV2& slider;
};

class SliderV2 : public MinSizedScalable, public juce::ChangeListener, public juce::SettableTooltipClient
{
public:
    enum Orientation
    {
        horizontal = 0,
        vertical = 1
    };

    SliderV2(TessalinePluginEditorV2& editor, const ParameterDefinition& definition, int orientation);
    ~SliderV2() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void setTooltip(const juce::String& text) override;

    // Sets the length along the axis to the track length plus the thumb's margins.
    void setLength(int length);
    void setLinkState(bool linked, float offset);
    void updateAllowedRange();

    // For the centre panel and tests: positions along the axis (p grows upwards when vertical).
    int getTrackStart() const noexcept { return trackStart; }
    int getTrackEnd() const noexcept { return trackEnd; }
    juce::Range<int> getAllowedRange() const noexcept { return { rangeStart, rangeEnd }; }
    float getValue() const noexcept { return value; }
    int getThumbPosition() const noexcept;
    juce::Rectangle<int> getThumbBounds() const noexcept { return thumbBounds; }
    int getOrientation() const noexcept { return orientation; }
    SliderV2Thumb& getThumb() noexcept { return thumb; }

private:
    int snapToStep(int c) const noexcept;
    void placeThumbFromValue();
    void updateThumbBounds();
    void applyPointer(const juce::MouseEvent& e);
    void fineDragStep(const juce::MouseEvent& e);
    void sendValueFromThumb();
    void endFineDrag();
    void showThumb();
    int thumbCentreAlongAxis() const noexcept;
    void setThumbCentreAlongAxis(int c) noexcept;

    TessalinePluginEditorV2& editor;
    SliderV2Thumb thumb;
    int orientation;
    TessalineParameters* parameter = nullptr;
    TessalineParameters* linkedParameter = nullptr;
    TessalineParameters* linkOffsetParameter = nullptr;
    float value = 0.0f;
    int trackStart = 5;
    int trackEnd = 6;
    int rangeStart = 5;
    int rangeEnd = 6;
    int fineDragLast = 0;
    juce::Rectangle<int> thumbBounds;
    bool isDragging = false;
    bool isLinked = dimensionLinkDefinition.defaultValue > 0.5f;
    bool fineDragActive = false;
    float shownLinkOffset = linkOffsetDefinition.defaultValue;
    double semitoneStep = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliderV2)
};

} // namespace TessalinePitchV2
