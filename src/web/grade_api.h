#pragma once

#include "grading/test_file.h"

#include <emscripten/val.h>
#include <string>
#include <variant>

namespace korin::web {

using emscripten::val;

/// Grades sources on a TOML test file as `korin-cli test` does, and gives the objects of its JSON
/// report, one per source.
/// - sources: [{ name, source }] (assembly text) or [{ name, words }] (an assembled program);
/// - tests: the text of the test file;
/// - images: { name: Uint8Array of 65536 grey levels } for the images the test file names, by
///   the names it gives them;
/// Each test also has differences ([{ what, expected, actual }] of the failures that compare
/// values) and text: { line, details }, the case as korin-cli test's text report and the
/// window's Tests tab show it ("PASS name (2 of 2 points)", then each line under a failed case).
/// - options: { testFile: the test file's name in messages (default "tests.toml"), base: "dec",
///   "hex" or "bin" for the registers in failure lines (default "dec"), lcdDiffs: true to give
///   each test whose LCD or pixels differ an lcdDiff, korin-cli's --lcd-diff picture as
///   256 x 256 RGB bytes, and an lcdActual, the 65536 grey levels the run left }.
/// A test file that cannot be used throws an Error with korin-cli's message.
val grade(const val& sources, const std::u16string& tests, const val& images, const val& options);

/// The names of the images a test file names (given.lcd, expect.lcd), each once, in the order
/// the file reads them: the keys grade wants in `images`, relative to the folder of `testFile`
/// as the file gives them.
val testImages(const std::u16string& tests, const std::string& testFile);

/// The cases of a test file, in its order, without running them: { name, line (of the case's
/// [[case]] header) }. A test file that cannot be used throws an Error with korin-cli's message,
/// as grade does.
val testCases(const std::u16string& tests, const std::string& testFile);

/// Case `index` of a test file, its images from `images` as grade takes them, or the message
/// korin-cli gives for a test file that cannot be used (or "no case N" for an index past its
/// cases).
std::variant<TestCase, std::string> testCaseOf(const std::u16string& tests, const val& images,
                                               const std::string& testFile, int index);

} // namespace korin::web
