#pragma once

// The kinds of document window, as four-character codes. Objects ask the
// owner that shows them for its kind (TObjectOwner::documentWindowKind)
// when what they do depends on the kind of window, without knowing the
// window classes.

#include "core/four_char_code.h"

#include <cstdint>

using WindowKind = std::int32_t;

inline constexpr WindowKind kPlainWindowKind = fourCharCode("wind");
inline constexpr WindowKind kCrystalWindowKind = fourCharCode("CryW");
inline constexpr WindowKind kCrossSectionWindowKind = fourCharCode("CrsW");
inline constexpr WindowKind kInterfaceWindowKind = fourCharCode("IntW");
inline constexpr WindowKind kDiffractionWindowKind = fourCharCode("DfrW");
inline constexpr WindowKind kMatrixPrecipitateWindowKind = fourCharCode("MPWn");
inline constexpr WindowKind kImageWindowKind = fourCharCode("iwnd");
inline constexpr WindowKind kLogWindowKind = fourCharCode("logW");
inline constexpr WindowKind kTableWindowKind = fourCharCode("iTbl");
inline constexpr WindowKind kGraphWindowKind = fourCharCode("igrf");
// The rich-text and code editors are no TWindows; they keep this kind themselves.
inline constexpr WindowKind kEditorWindowKind = fourCharCode("edit");
