#pragma once

#include "grading/inputs.h"
#include "machine/diagnostic.h"
#include "machine/machine.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korin {

/// The step budget of a case when neither the case nor the file gives one, as `run` has.
inline constexpr std::uint64_t kDefaultCaseSteps = 1'000'000;

/// The CPU time a case's run may use, in seconds, when neither the case nor the file gives one.
inline constexpr double kDefaultCaseTimeout = 10;

/// The longest timeout and the most points a case may have.
inline constexpr double kMaxCaseTimeout = 86'400;
inline constexpr double kMaxCasePoints = 1'000'000;

/// The largest test file `test` reads: a thousand times a large real one.
inline constexpr std::uintmax_t kTestFileLimit = std::uintmax_t{1} << 20;

/// How a case's run is to end.
enum class ExpectedEnd : std::uint8_t { halted, budget, illegal };

/// Who may see a case's result, in the words of hosted autograders' results files.
enum class Visibility : std::uint8_t { visible, hidden, afterDueDate, afterPublished };

/// The pixels of an image a test file names, or why there are none: a file fault, or badContent
/// naming the image.
using LoadLcdImage =
    std::function<std::variant<LcdPixels, Diagnostic>(const std::filesystem::path& image)>;

/// A whole-LCD expectation: the image file as the test file names it, and its pixels.
struct LcdExpectation {
    std::string file;
    LcdPixels pixels;
};

/// What a case checks after its run; an absent value is not checked.
struct Expectations {
    std::optional<ExpectedEnd> outcome;
    std::array<std::optional<Word>, 8> registers{}; ///< r0 to r6, then pc
    std::optional<int> page;
    std::optional<bool> z;
    std::optional<bool> c;
    std::optional<std::int32_t> line; ///< source line of the word at PC
    std::optional<LcdExpectation> lcd;
    std::vector<PixelInput> pixels; ///< the grey level each address must show
    /// The run must end (halt, or stop at an illegal word) within this many steps.
    std::optional<std::uint64_t> maxSteps;
};

struct TestCase {
    std::string name;
    std::int32_t line = 0; ///< of the case's [[case]] header in the test file
    double points = 1;     ///< 0 to kMaxCasePoints, in hundredths
    std::uint64_t steps = kDefaultCaseSteps;
    std::optional<double> timeout; ///< seconds; nothing: the grader's default
    Visibility visibility = Visibility::visible;
    std::string feedback; ///< shown with the result when the case fails
    Inputs given;
    Expectations expect;
};

struct TestFile {
    std::vector<TestCase> cases;
};

/// Reads a TOML test file. A key or table header of more than a few dozen dotted parts is an
/// error found before the TOML parser sees the file. Every key must be one the format knows, so
/// that a misspelt key is an error rather than a check that is never made. A `[defaults]` table
/// holds keys that every case takes unless it sets them itself (each register, flag and pixel
/// address on its own). Case names are distinct. The images the cases name, relative to the
/// directory of `file`, come from `load`, once each.
///
/// A test file that cannot be used gives badContent at the file and the line where one is known,
/// the message naming the key or value at fault, control characters escaped as printableName
/// does. An image that cannot be had gives its diagnostic's text as the message, at the line
/// that names the image, and keeps its kind.
std::variant<TestFile, Diagnostic>
parseTestFile(std::string_view bytes, const std::filesystem::path& file, const LoadLcdImage& load);

} // namespace korin
