#include "grading/test_file.h"

#include "machine/diagnostic.h"
#include "machine/state_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <toml++/toml.h>

namespace korin {
namespace {

/// 'key', built by appending (GCC 12 warns falsely about a literal + string, -Wrestrict).
std::string quotedKey(std::string_view key) {
    return std::string("'").append(key).append("'");
}

/// The most dotted parts a key or table header may have. The TOML parser goes one level deeper
/// per part, so tens of thousands would overflow its stack; real keys have two or three.
constexpr int kMaxKeyParts = 32;

bool isBareKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

/// Where a string ends: `at` is just after its opening quote or quotes, the result just after
/// its closing ones. A one-line string also ends at a line end, where the parser will report it.
std::size_t endOfString(std::string_view text, std::size_t at, char quote, bool multiLine,
                        int& line) {
    const std::string fence(multiLine ? 3 : 1, quote);
    while (at < text.size()) {
        // Only double-quoted strings have escapes. Skipping both bytes keeps \" from ending the
        // string; a skipped line end must still be counted. The skip may pass the end of the text,
        // which the final return evens out.
        if (text[at] == '\\' && quote == '"') {
            line += at + 1 < text.size() && text[at + 1] == '\n' ? 1 : 0;
            at += 2;
            continue;
        }
        if (text[at] == '\n') {
            if (!multiLine) {
                // The line end is left unread, so that the caller counts it and breaks the chain
                // there.
                return at;
            }
            ++line;
        }
        if (text.substr(at, fence.size()) == fence) {
            return at + fence.size();
        }
        ++at;
    }
    return text.size();
}

/// The line of the first key with more than kMaxKeyParts parts, found before parsing. A part is
/// a bare word or a quoted string, and parts are joined by dots with blanks around them; dots in
/// strings, multi-line strings and comments join nothing. A number such as 1.5 reads as two
/// parts, far below the bound.
std::optional<int> lineOfTooDeepKey(std::string_view text) {
    int line = 1;
    int parts = 0;         // in the chain of parts that ends here
    bool afterDot = false; // the chain ends in a dot that wants a part
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        bool isPart = false;
        if (isBareKeyCharacter(c)) {
            while (at < text.size() && isBareKeyCharacter(text[at])) {
                ++at;
            }
            isPart = true;
        } else if (c == '"' || c == '\'') {
            // An empty string "" is not taken for an opening fence, as that takes three quotes in
            // a row.
            const bool multiLine = text.substr(at, 3) == std::string(3, c);
            at = endOfString(text, at + (multiLine ? 3 : 1), c, multiLine, line);
            // TOML allows no multi-line string as a key, so one breaks the chain instead of
            // extending it.
            isPart = !multiLine;
        } else if (c == '.' && parts > 0 && !afterDot) {
            // The dot only counts once a part follows. A second dot in a row, or one with no part
            // before it, falls to the last branch and ends the chain.
            afterDot = true;
            ++at;
            continue;
        } else if (c == ' ' || c == '\t') {
            // Blanks leave the chain as it is, so "a . b" counts two parts just like "a.b".
            ++at;
            continue;
        } else if (c == '#') {
            at = std::min(text.find('\n', at), text.size());
            continue; // the line end breaks the chain
        } else {
            line += c == '\n' ? 1 : 0;
            ++at;
        }
        // For "a.b.c = 1" parts goes 1, 2, 3, then 0 at the "=", then 1 for the value. A part with
        // no dot before it starts a new chain at 1.
        parts = !isPart ? 0 : afterDot ? parts + 1 : 1;
        afterDot = false;
        // Checked after each part, so the scan stops at the 33rd, however long the key goes on.
        if (parts > kMaxKeyParts) {
            return line;
        }
    }
    return std::nullopt;
}

// The position of a name is its index in Expectations::registers, with pc as 7.
constexpr std::string_view kRegisterNames[8] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "pc"};

class TestFileReader {
public:
    TestFileReader(const std::filesystem::path& file, const LoadLcdImage& load)
        : file_(file), load_(load) {}

    /// The cases, or the first fault found. Reading goes on after a fault with stand-in values,
    /// and only the first fault is kept.
    std::variant<TestFile, Diagnostic> read(const toml::table& root) {
        TestFile tests;
        TestCase defaults; // what every case takes unless it sets it
        const toml::array* cases = nullptr;
        for (auto&& [key, node] : root) {
            if (key == "steps") {
                defaults.steps = steps(node, "steps");
            } else if (key == "case") {
                cases = node.as_array();
                if (cases == nullptr) {
                    fail(node, "'case' must be an array of tables, written [[case]]");
                    return *error_;
                }
            } else if (key != "defaults") {
                unknownKey(key, "");
            }
        }
        if (const toml::node* node = root.get("defaults")) {
            const toml::table& table = this->table(*node, "defaults");
            if (const toml::node* steps = table.get("steps"); steps && root.contains("steps")) {
                fail(*steps, "'defaults.steps' and 'steps' both give the budget; keep one");
            }
            testCase(table, "defaults.", defaults);
        }
        if (!error_ && (cases == nullptr || cases->empty())) {
            failAt({}, "no [[case]] tables");
        }
        std::map<std::string, std::size_t> numbers; // of the cases by name
        for (std::size_t n = 0; !error_ && n < cases->size(); ++n) {
            const toml::table* table = (*cases)[n].as_table();
            if (table == nullptr) {
                fail((*cases)[n], "'case' must be an array of tables, written [[case]]");
                break;
            }
            TestCase test = defaults;
            test.name = "case " + std::to_string(n + 1);
            test.line = static_cast<std::int32_t>(table->source().begin.line);
            testCase(*table, "", test);
            if (const auto [known, added] = numbers.emplace(test.name, n + 1); !added) {
                const toml::node* name = table->get("name");
                fail(name != nullptr ? *name : static_cast<const toml::node&>(*table),
                     "case name " + quotedKey(test.name) + " is also that of case " +
                         std::to_string(known->second));
            }
            tests.cases.push_back(std::move(test));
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
        // Later faults are dropped, since they may only follow from a value that replaced a faulty
        // one.
        if (!error_) {
            const std::int32_t line = region ? static_cast<std::int32_t>(region->begin.line) : 0;
            error_ = Diagnostic{kind, file_.string(), line, printableName(message)};
        }
    }

    void fail(const toml::node& node, std::string_view text) { failAt(node.source(), text); }

    void unknownKey(const toml::key& key, std::string_view within) {
        failAt(key.source(), "unknown key " + inQuotes(std::string(within).append(key.str())));
    }

    std::int64_t integer(const toml::node& node, std::string_view name, std::int64_t min,
                         std::int64_t max) {
        // value_exact converts nothing, so 3.0 or "3" is refused where 3 is wanted.
        const auto value = node.value_exact<std::int64_t>();
        if (!value || *value < min || *value > max) {
            fail(node, quotedKey(name) + " must be an integer from " + std::to_string(min) +
                           " to " + std::to_string(max));
            // The lower bound is within the range by definition, so the callers' narrowing casts
            // hold even after a fault.
            return min;
        }
        return *value;
    }

    // TOML integers are signed 64-bit, which sets the upper bound. min must not be negative, or
    // the cast would wrap to a huge count.
    std::uint64_t steps(const toml::node& node, std::string_view name, std::int64_t min = 0) {
        return static_cast<std::uint64_t>(
            integer(node, name, min, std::numeric_limits<std::int64_t>::max()));
    }

    /// An integer or a float; nothing, without a complaint, for any other value.
    static std::optional<double> number(const toml::node& node) {
        if (!node.is_integer() && !node.is_floating_point()) {
            return std::nullopt;
        }
        return node.value<double>();
    }

    /// Points in hundredths, so that any sum of them is exact.
    double points(const toml::node& node, std::string_view name) {
        const auto value = number(node);
        // The round trip finds extra decimals: 2.25 gives 225 and again 2.25, but 0.125 gives
        // 12.5, rounds to 13 and returns as 0.13. A NaN fails the first comparison, an infinity
        // the second.
        const bool fits = value && *value >= 0 && *value <= kMaxCasePoints &&
                          std::round(*value * 100) / 100 == *value;
        if (!fits) {
            fail(node, quotedKey(name) + " must be a number from 0 to 1000000 with at most two "
                                         "decimals");
            return 0;
        }
        return *value;
    }

    double seconds(const toml::node& node, std::string_view name) {
        const auto value = number(node);
        // Written as !(value > 0) rather than value <= 0 so that a NaN, for which every comparison
        // is false, is refused too.
        if (!value || !(*value > 0) || *value > kMaxCaseTimeout) {
            fail(node, quotedKey(name) + " must be a number of seconds above 0 and at most 86400");
            return kDefaultCaseTimeout;
        }
        return *value;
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
        // Not a boolean, so only the integers 0 and 1 are left as other spellings of a flag.
        const auto number = node.value_exact<std::int64_t>();
        if (!number || (*number != 0 && *number != 1)) {
            fail(node, quotedKey(name) + " must be true, false, 0 or 1");
            return false;
        }
        return *number == 1;
    }

    const toml::table& table(const toml::node& node, std::string_view name) {
        // Static because a reference to it is returned. Callers loop over it zero times and so
        // need no check of their own.
        static const toml::table empty;
        const toml::table* value = node.as_table();
        if (value == nullptr) {
            fail(node, quotedKey(name) + " must be a table");
            return empty;
        }
        return *value;
    }

    /// The pixels of a table by address, into `pixels`: an address already there (from the
    /// defaults) takes the new grey level. One table names each address once.
    void pixels(const toml::node& node, std::string_view name, std::vector<PixelInput>& pixels) {
        // TOML itself refuses a repeated key, but "16" and "0x10" are different keys for the same
        // address. The views point into the parsed tree, which outlives this map.
        std::map<std::uint32_t, std::string_view> keys; // of this table, by address
        for (auto&& [key, grey] : table(node, name)) {
            const auto address = parseInputNumber(key.str(), 65535);
            if (!address) {
                failAt(key.source(), "pixel address " + inQuotes(key.str()) + " in " +
                                         quotedKey(name) +
                                         " is not a number from 0 to 65535 (decimal or 0x-hex)");
                continue;
            }
            if (const auto [known, added] = keys.emplace(*address, key.str()); !added) {
                failAt(key.source(), quotedKey(name) + " names pixel 0x" +
                                         toHex(static_cast<std::int32_t>(*address)) + " twice: \"" +
                                         std::string(known->second) + "\" and \"" +
                                         std::string(key.str()) + "\"");
                continue;
            }
            const PixelInput pixel{
                static_cast<std::uint16_t>(*address),
                static_cast<std::uint8_t>(integer(
                    grey, std::string(name) + ".\"" + std::string(key.str()) + "\"", 0, 255))};
            // Since repeats within this table were skipped above, a match here comes from a table
            // read earlier, and replacing it keeps one entry per address.
            const auto same = std::find_if(pixels.begin(), pixels.end(), [&](const PixelInput& p) {
                return p.address == pixel.address;
            });
            if (same != pixels.end()) {
                *same = pixel;
            } else {
                pixels.push_back(pixel);
            }
        }
    }

    /// The image a case names, read once however many cases name it.
    LcdPixels image(const toml::node& node, std::string_view name) {
        const std::string path = text(node, name);
        // Tests for any fault so far, not just one from the line above: the file is refused
        // anyway, so no image need be loaded.
        if (error_) {
            return {};
        }
        // The key is the path as written, so two spellings of one file are loaded separately.
        // Failed loads are not stored, but the fault they record stops further loading.
        if (const auto known = images_.find(path); known != images_.end()) {
            return known->second;
        }
        // Relative paths start at the test file's folder, not the working directory; an absolute
        // path replaces the folder altogether.
        auto loaded = load_(file_.parent_path() / path);
        if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
            // Keeps the loader's kind of fault but places it on the line that names the image; the
            // loader's own text goes into the message.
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

    /// The keys of a case, or of the defaults (`prefix` "defaults.", where no name is allowed),
    /// over what `test` holds already.
    void testCase(const toml::table& table, const std::string& prefix, TestCase& test) {
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            const std::string path = prefix + std::string(name);
            // Under the defaults this condition fails and "name" ends up as an unknown key,
            // because a shared name would make the cases clash.
            if (name == "name" && prefix.empty()) {
                test.name = text(node, path);
            } else if (name == "points") {
                test.points = points(node, path);
            } else if (name == "steps") {
                test.steps = steps(node, path);
            } else if (name == "timeout") {
                test.timeout = seconds(node, path);
            } else if (name == "visibility") {
                // Passed by reference so that a faulty value leaves the inherited visibility in
                // place.
                visibility(node, path, test.visibility);
            } else if (name == "feedback") {
                test.feedback = text(node, path);
            } else if (name == "given") {
                // The growing prefix gives messages the full path of a key, such as
                // 'defaults.given.r0'.
                given(this->table(node, path), path + ".", test.given);
            } else if (name == "expect") {
                expect(this->table(node, path), path + ".", test.expect);
            } else {
                unknownKey(key, prefix);
            }
        }
    }

    void visibility(const toml::node& node, std::string_view name, Visibility& visibility) {
        static constexpr std::array<std::pair<std::string_view, Visibility>, 4> kNames{{
            {"visible", Visibility::visible},
            {"hidden", Visibility::hidden},
            {"after_due_date", Visibility::afterDueDate},
            {"after_published", Visibility::afterPublished},
        }};
        const std::string value = text(node, name);
        for (const auto& [text, known] : kNames) {
            // The match is exact, so "Hidden" is refused.
            if (text == value) {
                visibility = known;
                return;
            }
        }
        fail(node, quotedKey(name) + " must be \"visible\", \"hidden\", \"after_due_date\" or "
                                     "\"after_published\"");
    }

    void given(const toml::table& table, const std::string& prefix, Inputs& inputs) {
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            const std::string path = prefix + std::string(name);
            const auto input = inputNamed(name);
            if (input) {
                // Flags also accept true and false, and both forms are stored as 0 or 1, as
                // Assignment wants.
                const bool isFlag = input == InputName::z || input == InputName::c;
                const Assignment assignment{
                    *input, static_cast<std::uint16_t>(isFlag ? (flag(node, path) ? 1 : 0)
                                                              : integer(node, path, 0, 65535))};
                // Replaces a value inherited from the defaults, so that each name is assigned at
                // most once.
                const auto same =
                    std::find_if(inputs.assignments.begin(), inputs.assignments.end(),
                                 [&](const Assignment& a) { return a.name == assignment.name; });
                if (same != inputs.assignments.end()) {
                    *same = assignment;
                } else {
                    inputs.assignments.push_back(assignment);
                }
            } else if (name == "lcd") {
                // A case's image replaces the default one as a whole, while default pixels stay in
                // the list and are drawn over the new image by applyInputs.
                inputs.lcd = image(node, path);
            } else if (name == "pixels") {
                pixels(node, path, inputs.pixels);
            } else {
                unknownKey(key, prefix);
            }
        }
    }

    void expect(const toml::table& table, const std::string& prefix, Expectations& expect) {
        for (auto&& [key, node] : table) {
            const std::string_view name = key.str();
            const std::string path = prefix + std::string(name);
            if (const auto index = registerIndex(name)) {
                // Registers not named here keep what the defaults expect of them.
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
                // Lines count from 1, so 0 is refused.
                expect.line = static_cast<std::int32_t>(integer(node, path, 1, kLineMapSize));
            } else if (name == "lcd") {
                // Keeps the path as written along with the pixels. If the value is not a string,
                // the first call records the fault and image then returns without loading.
                expect.lcd = LcdExpectation{text(node, path), image(node, path)};
            } else if (name == "pixels") {
                pixels(node, path, expect.pixels);
            } else if (name == "max_steps") {
                // The minimum is 1 here, whereas a budget may be 0.
                expect.maxSteps = steps(node, path, 1);
            } else {
                unknownKey(key, prefix);
            }
        }
    }

    const std::filesystem::path& file_;
    const LoadLcdImage& load_;
    // Loaded images by their path as written in the test file, shared by all cases of this reader.
    std::map<std::string, LcdPixels> images_;
    // The first fault. Once set, it also ends the case loop and image loading.
    std::optional<Diagnostic> error_;
};

} // namespace

std::variant<TestFile, Diagnostic>
parseTestFile(std::string_view bytes, const std::filesystem::path& file, const LoadLcdImage& load) {
    // Must come before the parse, which is where the deep recursion would happen.
    if (const auto line = lineOfTooDeepKey(bytes)) {
        return Diagnostic{DiagnosticKind::badContent, file.string(), *line,
                          "a key of more than " + std::to_string(kMaxKeyParts) + " dotted parts"};
    }
    // toml++ reports a syntax error by exception; it becomes the error value here.
    try {
        const toml::table root = toml::parse(bytes, file.string());
        // root stays alive for the whole read, which the reader's node pointers and key views
        // need.
        return TestFileReader(file, load).read(root);
    } catch (const toml::parse_error& error) {
        // Only syntax errors arrive here; faults in the content come back from read as a value.
        return Diagnostic{DiagnosticKind::badContent, file.string(),
                          static_cast<std::int32_t>(error.source().begin.line),
                          printableName(error.description())};
    }
}

} // namespace korin
