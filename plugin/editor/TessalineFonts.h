#pragma once
// The text styles of the editor's controls, as the toolkit's font records (typeface name,
// style, height, colour). Compile-time constants.

#include "editor/EditorPalette.h"
#include "toolkit/FontDescription.h"

namespace TessalinePitchV2
{

using vantor::createFont;
using vantor::FontSpec;

inline constexpr FontSpec comboBoxFont{ "Roboto", "Light", 15.0f, palette::selected };
inline constexpr FontSpec comboBoxDisabledFont{ "Roboto", "Medium", 16.0f, palette::selected };
inline constexpr FontSpec buttonFont{ "Roboto", "Light", 14.0f, 0xffcdcdcd };
inline constexpr FontSpec valueFont{ "Roboto", "Light", 16.0f, 0xff73e0e0 };
inline constexpr FontSpec valueFractionFont{ "Roboto", "Light", 14.0f, 0xff73e0e0 };
inline constexpr FontSpec tooltipFont{ "Roboto", "Medium", 14.0f, 0xff73e0e0 };
// The controls' own texts.
inline constexpr FontSpec smallButtonFont{ "Roboto", "Medium", 12.0f, 0xffcdcdcd };
inline constexpr FontSpec freezeLabelFont{ "Roboto", "Medium", 12.0f, palette::idleText };
inline constexpr FontSpec subPanelLabelFont{ "Roboto", "Medium", 14.0f, palette::idleText };
inline constexpr FontSpec linkSwitchFont{ "Roboto", "Medium", 14.0f, 0xff363636 };
inline constexpr FontSpec voicingTitleFont{ "Roboto", "Light", 16.0f, palette::idleText };
inline constexpr FontSpec valueBoxFont{ "Roboto", "Light", 15.0f, 0xff73e0e0 };

} // namespace TessalinePitchV2
