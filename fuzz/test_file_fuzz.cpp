// Feeds arbitrary bytes to the test-file reader: it must give cases (points and timeouts in range,
// names distinct) or a one-line error, and never crash, whatever the TOML or the images it names.

#include "cli/inputs.h"
#include "grading/test_file.h"

#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Every image a case names holds the same bytes as the test file, so that korin-cli's image
    // decoding meets arbitrary input too.
    const auto load = korin::lcdImageLoader(
        [&](const std::filesystem::path&) { return korin::FileBytes{bytes}; });
    const auto result = korin::parseTestFile(bytes, "fuzz.toml", load);
    if (const auto* error = std::get_if<korin::Diagnostic>(&result)) {
        const std::string text = korin::diagnosticText(*error);
        if (error->message.empty() || text.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    std::set<std::string> names;
    for (const korin::TestCase& test : std::get<korin::TestFile>(result).cases) {
        const bool lcdSized = !test.given.lcd || test.given.lcd->size() == 65536;
        const bool pointsFit = test.points >= 0 && test.points <= korin::kMaxCasePoints;
        const bool timeoutFits =
            !test.timeout || (*test.timeout > 0 && *test.timeout <= korin::kMaxCaseTimeout);
        if (!pointsFit || !timeoutFits || !lcdSized || !names.insert(test.name).second ||
            (test.expect.lcd && test.expect.lcd->pixels.size() != 65536)) {
            std::abort();
        }
    }
    return 0;
}
