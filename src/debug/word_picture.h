#pragma once

// The picture of a word in the one-cycle data path, as an SVG document that every frontend
// shows: the fields under the instruction display's legend, the condition against Z and C,
// the operands read, the operation, and what is written back (register, link, PC, data memory
// and pixel, flags). What the word does not use is drawn faint and dashed.

#include "debug/word_explanation.h"

#include <string>

namespace korin {

enum class PictureTheme { light, dark };

/// The SVG document (UTF-8, with a viewBox, no fixed size) of the explanation.
std::string wordPictureSvg(const WordExplanation& explanation, PictureTheme theme);

} // namespace korin
