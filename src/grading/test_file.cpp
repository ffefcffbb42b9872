#include "grading/test_file.h"

#include "machine/diagnostic.h"

#include <map>
#include <toml++/toml.h>

namespace korin {
namespace {

/// 'key', built by appending (GCC 12 warns falsely about a literal + string, -Wrestrict).
std::string quotedKey(std::string_view key) {
    return std::string("'").append(key).append("'");
}

constexpr std::string_view kRegisterNames[8] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "pc"};

class TestFileReader {
public:
    TestFileReader(const std::filesystem::path& file, const LoadLcdImage& load)
        : file_(file), load_(load) {}

    /// The cases, or the first fault found. Reading goes on after a fault with stand-in values,
    /// and only the first fault is kept.
    std::variant<TestFile, Diagnostic> read(const toml::table& root) {
        TestFile tests;
        std::uint64_t defaultSteps = kDefaultCaseSteps;
        const toml::array* cases = nullptr;
        for (auto&& [key, node] : root) {
            if (key == "steps") {
                defaultSteps = steps(node, "steps");
            } else if (key == "case") {
                cases = node.as_array();
                if (cases == nullptr) {
                    fail(node, "'case' must be an array of tables, written [[case]]");
                    return *error_;
                }
            } else {
                unknownKey(key, "");
            }
        }
        if (!error_ && (cases == nullptr || cases->empty())) {
            failAt({}, "no [[case]] tables");
        }
        for (std::size_t n = 0; !error_ && n < cases->size(); ++n) {
            if (const toml::table* table = (*cases)[n].as_table()) {
                tests.cases.push_back(testCase(*table, defaultSteps, n + 1));
            } else {
                fail((*cases)[n], "'case' must be an array of tables, written [[case]]");
            }
        }
        if (error_) {
            return *error_;
        }
        return tests;
    }

private:
    /// Keeps the first fault: at `region`'s line of the test file (none without a region).
    void failAt(const std::optional<toml::source_region>& region, std::string_view message,
                DiagnosticKind kind = DiagnosticKind::badContent) {
        if (!error_) {
            const std::int32_t line = region ? static_cast<std::int32_t>(region->begin.line) : 0;
            error_ = Diagnostic{kind, file_.string(), line, printableName(message)};
        }
    }

    void fail(const toml::node& node, std::string_view text) { failAt(node.source(), text); }

    void unknownKey(const toml::key& key, std::string_view within) {
        failAt(key.source(), "unknown key '" + std::string(within) + std::string(key.str()) + "'");
    }

    std::int64_t integer(const toml::node& node, std::string_view name, std::int64_t min,
                         std::int64_t max) {
        const auto value = node.value_exact<std::int64_t>();
        if (!value || *value < min || *value > max) {
            fail(node, quotedKey(name) + " must be an integer from " + std::to_string(min) +
                           " to " + std::to_string(max));
            return min;
        }
        return *value;
    }

    std::uint64_t steps(const toml::node& node, std::string_view name) {
        return static_cast<std::uint64_t>(
            integer(node, name, 0, std::numeric_limits<std::int64_t>::max()));
    }

    std::string text(const toml::node& node, std::string_view name) {
        auto value = node.value_exact<std::string>();
        if (!value) {
            fail(node, quotedKey(name) + " must be a string");
            return {};
        }
        return std::move(*value);
    }

    bool flag(const toml::node& node, std::string_view name) {
        if (const auto value = node.value_exact<bool>()) {
            return *value;
        }
        const auto number = node.value_exact<std::int64_t>();
        if (!number || (*number != 0 && *number != 1)) {
            fail(node, quotedKey(name) + " must be true, false, 0 or 1");
            return false;
        }
        return *number == 1;
    }

    const toml::table& table(const toml::node& node, std::string_view name) {
        static const toml::table empty;
        const toml::table* value = node.as_table();
        if (value == nullptr) {
            fail(node, quotedKey(name) + " must be a table");
            return empty;
        }
        return *value;
    }

    std::vector<PixelInput> pixels(const toml::node& node, std::string_view name) {
        std::vector<PixelInput> result;
        for (auto&& [key, grey] : table(node, name)) {
            const auto address = parseInputNumber(key.str(), 65535);
            if (!address) {
                failAt(key.source(), "pixel address '" + std::string(key.str()) + "' in '" +
                                         std::string(name) +
                                         "' is not a number from 0 to 65535 (decimal or 0x-hex)");
                continue;
            }
            result.push_back({static_cast<std::uint16_t>(*address),
                              static_cast<std::uint8_t>(integer(grey, name, 0, 255))});
        }
        return result;
    }

    /// The image a case names, read once however many cases name it.
    LcdPixels image(const toml::node& node, std::string_view name) {
        const std::string path = text(node, name);
        if (error_) {
            return {};
        }
        if (const auto known = images_.find(path); known != images_.end()) {
            return known->second;
        }
        auto loaded = load_(file_.parent_path() / path);
        if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
            failAt(node.source(), diagnosticText(*error), error->kind);
            return {};
        }
        return images_.emplace(path, std::get<LcdPixels>(std::move(loaded))).first->second;
    }

    static std::optional<int> registerIndex(std::string_view key) {
        for (int n = 0; n < 8; ++n) {
            if (kRegisterNames[n] == key) {
                return n;
            }
        }
        return std::nullopt;
    }

    TestCase testCase(const toml::table& table, std::uint64_t defaultSteps, std::size_t number) {
        TestCase result;
        result.name = "case " + std::to_string(number);
        result.steps = defaultSteps;
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "name") {
                result.name = text(node, "name");
            } else if (name == "points") {
                const auto points = node.value<double>();
                if (!points || !(*points >= 0) ||
                    !(node.is_integer() || node.is_floating_point())) {
                    fail(node, "'points' must be a number of 0 or more");
                } else {
                    result.points = *points;
                }
            } else if (name == "steps") {
                result.steps = steps(node, "steps");
            } else if (name == "given") {
                given(this->table(node, "given"), result.given);
            } else if (name == "expect") {
                expect(this->table(node, "expect"), result.expect);
            } else {
                unknownKey(key, "");
            }
        }
        return result;
    }

    void given(const toml::table& table, Inputs& inputs) {
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            const std::string path = "given." + std::string(name);
            const auto input = inputNamed(name);
            if (input == InputName::z || input == InputName::c) {
                inputs.assignments.push_back(
                    {*input, static_cast<std::uint16_t>(flag(node, path) ? 1 : 0)});
            } else if (input) {
                inputs.assignments.push_back(
                    {*input, static_cast<std::uint16_t>(integer(node, path, 0, 65535))});
            } else if (name == "lcd") {
                inputs.lcd = image(node, path);
            } else if (name == "pixels") {
                inputs.pixels = pixels(node, path);
            } else {
                unknownKey(key, "given.");
            }
        }
    }

    void expect(const toml::table& table, Expectations& expect) {
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            const std::string path = "expect." + std::string(name);
            if (const auto index = registerIndex(name)) {
                expect.registers[static_cast<std::size_t>(*index)] =
                    static_cast<Word>(integer(node, path, 0, 65535));
            } else if (name == "outcome") {
                const std::string outcome = text(node, path);
                if (outcome == "halted") {
                    expect.outcome = ExpectedEnd::halted;
                } else if (outcome == "budget") {
                    expect.outcome = ExpectedEnd::budget;
                } else if (outcome == "illegal") {
                    expect.outcome = ExpectedEnd::illegal;
                } else {
                    fail(node, quotedKey(path) + " must be \"halted\", \"budget\" or \"illegal\"");
                }
            } else if (name == "page") {
                expect.page = static_cast<int>(integer(node, path, 0, 255));
            } else if (name == "z") {
                expect.z = flag(node, path);
            } else if (name == "c") {
                expect.c = flag(node, path);
            } else if (name == "line") {
                expect.line = static_cast<std::int32_t>(integer(node, path, 1, kLineMapSize));
            } else if (name == "lcd") {
                expect.lcd = LcdExpectation{text(node, path), image(node, path)};
            } else if (name == "pixels") {
                expect.pixels = pixels(node, path);
            } else {
                unknownKey(key, "expect.");
            }
        }
    }

    const std::filesystem::path& file_;
    const LoadLcdImage& load_;
    std::map<std::string, LcdPixels> images_;
    std::optional<Diagnostic> error_;
};

} // namespace

std::variant<TestFile, Diagnostic>
parseTestFile(std::string_view bytes, const std::filesystem::path& file, const LoadLcdImage& load) {
    // toml++ reports a syntax error by exception; it becomes the error value here.
    try {
        const toml::table root = toml::parse(bytes, file.string());
        return TestFileReader(file, load).read(root);
    } catch (const toml::parse_error& error) {
        return Diagnostic{DiagnosticKind::badContent, file.string(),
                          static_cast<std::int32_t>(error.source().begin.line),
                          printableName(error.description())};
    }
}

} // namespace korin
