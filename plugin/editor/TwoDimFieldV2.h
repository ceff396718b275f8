#pragma once
// The square pitch/timbre field of the normal and advanced views: Timbre across, Pitch up,
// a balloon at the point (Timbre, Pitch) that the user drags or clicks to (Shift snaps to
// semitones, Ctrl drags finely with a hidden pointer, a double click centres), held on the
// link line while pitch and timbre are linked, and swelling with the output level.
// Message thread only; the balloon reads the processor's peak level, a relaxed atomic.

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/MinSizedComponent.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;
class TessalineParameters;
class TwoDimFieldV2;

// Rounding used by the field and the sliders: a half goes up, or to the even neighbour.
int roundHalfUp(double x) noexcept;
int roundHalfEven(double x) noexcept;

class BalloonV2 : public juce::Component, public juce::Timer, public juce::SettableTooltipClient
{
public:
    BalloonV2(TessalinePluginEditorV2& editor, TwoDimFieldV2& field);

    // The ellipse covers minSize / maxSize of the balloon at and below -60 dB; the balloon is
    // maxSize square, kept about its centre.
    void setSizeRange(int minSize, int maxSize);

    // Takes a new peak level; true (and a repaint) only when it moved by 0.0001 or more.
    bool updateLevel(float peak);
    float getLevel() const noexcept { return level; }
    // The part of the balloon's side the ellipse covers at the current level.
    float getEllipseFraction() const noexcept;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    TessalinePluginEditorV2& editor;
    TwoDimFieldV2& field;
    int minSize = 50;
    int maxSize = 10;
    float level = 0.0f;
};

class TwoDimFieldV2 : public MinSizedScalable, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    explicit TwoDimFieldV2(TessalinePluginEditorV2& editor);
    ~TwoDimFieldV2() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // For the centre panel, the sliders and tests.
    juce::Rectangle<int> getInnerArea() const noexcept { return innerArea; }
    int getBalloonUnit() const noexcept { return balloonUnit; }
    double getSemitoneStep() const noexcept { return semitoneStep; }
    juce::Line<float> getLinkLine() const noexcept { return linkLine; }
    float getTimbreValue() const noexcept { return timbreValue; }
    float getPitchValue() const noexcept { return pitchValue; }
    bool isFineDragActive() const noexcept { return fineDragActive; }
    BalloonV2& getBalloon() noexcept { return balloon; }
    // The point of the link line at height v, as (x, v') with v' limited to the line.
    juce::Point<int> linkPointForHeight(int v) const;

private:
    void updateLinkLine();
    juce::Point<int> clampToInner(juce::Point<int> p) const;
    void placeBalloon();
    void applyPointer(const juce::MouseEvent& e);
    void endFineDrag();
    void pushValues();
    // Grid, title and axis names: they change only with the size.
    void renderStaticLayer(float scale);

    TessalinePluginEditorV2& editor;
    BalloonV2 balloon;
    juce::String timbreLabel, pitchLabel;
    TessalineParameters* timbreParameter = nullptr;
    TessalineParameters* pitchParameter = nullptr;
    TessalineParameters* linkedParameter = nullptr;
    TessalineParameters* linkOffsetParameter = nullptr;
    float timbreValue = -1.0f;
    float pitchValue = -1.0f;
    float shownLinkOffset = -1.0f;
    float linkSlope = 0.0f;
    double semitoneStep = 0.0;
    bool isLinked = false;
    bool fineDragActive = false;
    juce::Font labelFont, titleFont;
    juce::Point<int> balloonCentre;
    juce::Line<float> linkLine;
    juce::Rectangle<int> innerArea;
    int balloonUnit = 31;
    juce::Point<int> fineDragLast;
    juce::Image staticLayer;
    float staticLayerScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TwoDimFieldV2)
};

} // namespace TessalinePitchV2
