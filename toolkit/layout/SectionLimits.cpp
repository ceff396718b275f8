// The limit setters of Section. A width value (absolute or relative, minimum, maximum or both)
// sets both content flags; a height value or a two-dimensional value clears both.
#include "Section.h"

namespace vantor::Layout
{
// Maps Section's public limit setters onto its SizeLimits. The paired setters split into one call
// per end or axis on setSizeLimit, setDimensionLimit or their relative twins. Those write through
// limits and then reset the content flags through applyFlagRule. None of them re-arranges, so new
// limits only act at the next relayout or setBounds.
void Section::applyFlagRule (bool widthValue)
{
    widthFromContent = heightFromContent = widthValue;
}

// Setting the minimum first and then the maximum pins both ends to one value: setSize (50, 20) on
// the default range 0..999999 leaves width at 50..50 and height at 20..20.
void Section::setSize (int width, int height)
{
    setSizeLimit (false, width, height);
    setSizeLimit (true, width, height);
}

void Section::setMinSize (int width, int height) { setSizeLimit (false, width, height); }
void Section::setMaxSize (int width, int height) { setSizeLimit (true, width, height); }

// Each setAbsolute call also clears that end's relative limit, so an absolute value replaces a
// relative one set earlier for the same end.
void Section::setSizeLimit (bool isMaximum, int width, int height)
{
    limits.setAbsolute (false, isMaximum, width);
    limits.setAbsolute (true, isMaximum, height);
    applyFlagRule (false);
}

void Section::setWidth (int value)
{
    setDimensionLimit (false, false, value);
    setDimensionLimit (false, true, value);
}

void Section::setHeight (int value)
{
    setDimensionLimit (true, false, value);
    setDimensionLimit (true, true, value);
}

void Section::setMinWidth (int value) { setDimensionLimit (false, false, value); }
void Section::setMaxWidth (int value) { setDimensionLimit (false, true, value); }
void Section::setMinHeight (int value) { setDimensionLimit (true, false, value); }
void Section::setMaxHeight (int value) { setDimensionLimit (true, true, value); }

void Section::setDimensionLimit (bool vertical, bool isMaximum, int value)
{
    limits.setAbsolute (vertical, isMaximum, value);
    applyFlagRule (! vertical);
}

void Section::setRelativeSize (float width, float height)
{
    setRelativeSizeLimit (false, width, height);
    setRelativeSizeLimit (true, width, height);
}

void Section::setMinRelativeSize (float width, float height) { setRelativeSizeLimit (false, width, height); }
void Section::setMaxRelativeSize (float width, float height) { setRelativeSizeLimit (true, width, height); }

// Only the fractions are stored here; the effective pixel limits change only when the arranger
// applies them against the parent's content size.
void Section::setRelativeSizeLimit (bool isMaximum, float width, float height)
{
    limits.setRelative (false, isMaximum, width);
    limits.setRelative (true, isMaximum, height);
    applyFlagRule (false);
}

void Section::setRelativeWidth (float value)
{
    setRelativeDimensionLimit (false, false, value);
    setRelativeDimensionLimit (false, true, value);
}

void Section::setRelativeHeight (float value)
{
    setRelativeDimensionLimit (true, false, value);
    setRelativeDimensionLimit (true, true, value);
}

void Section::setMinRelativeWidth (float value) { setRelativeDimensionLimit (false, false, value); }
void Section::setMaxRelativeWidth (float value) { setRelativeDimensionLimit (false, true, value); }
void Section::setMinRelativeHeight (float value) { setRelativeDimensionLimit (true, false, value); }
void Section::setMaxRelativeHeight (float value) { setRelativeDimensionLimit (true, true, value); }

void Section::setRelativeDimensionLimit (bool vertical, bool isMaximum, float value)
{
    limits.setRelative (vertical, isMaximum, value);
    applyFlagRule (! vertical);
}

// Unlike the limit setters, this touches only the named axis, so calling it after a setter
// overrides the flag rule for that one axis.
void Section::setSizeFromContent (bool value, bool vertical)
{
    (vertical ? heightFromContent : widthFromContent) = value;
}

void Section::setSizeFromContent (bool value)
{
    widthFromContent = heightFromContent = value;
}
} // namespace vantor::Layout
