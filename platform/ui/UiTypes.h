/*
 * Shared enumerations for the views and controls. Those whose values are combined are plain
 * unsigned enums with one bit per member, so they join with | and are tested with &; single
 * choices are scoped enums that need an explicit cast to become a number.
 */
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Font.h"

namespace platform {

// The values screens pass around keep the numbers the original toolkit used
// for them, so that code written against "platform value 1" reads the same.

enum AutoresizingMask : unsigned {
    // No bits set: the view keeps its frame when its superview is resized. Flexible width and
    // height together are 2 | 16 = 18.
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class InterfaceOrientation : int {
    // Counting starts at 1, so a zero is none of these orientations.
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
};

enum ControlState : unsigned {
    // Normal is the absence of every bit, so compare with it; masking with & always gives 0.
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// A zero-initialised value means Center, whereas TextField explicitly starts at Top.
enum class ContentVerticalAlignment : int { Center = 0, Top = 1, Bottom = 2 };

enum class KeyboardType : int {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

enum class ReturnKeyType : int {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9
};

enum class TextAutocapitalization : int { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrection : int { Default = 0, No = 1, Yes = 2 };
enum class TextBorderStyle : int { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode : int { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

}  // namespace platform
