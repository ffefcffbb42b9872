#include "web/js_workbench.h"

#include "debug/pixel_readout.h"
#include "debug/view_rows.h"
#include "debug/word_picture.h"
#include "editor/hover_text.h"
#include "grading/inputs.h"
#include "machine/windows1252.h"
#include "web/editor_api.h"
#include "web/grade_api.h"
#include "web/js_values.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace korin::web {
namespace {

// The strings are part of the JavaScript API. Breakpoint leaves the switch by break and is named
// by the final return, so every path returns a string.
const char* outcomeName(RunEnd end) {
    switch (end) {
    case RunEnd::budget:
        return "budget";
    case RunEnd::illegal:
        return "illegal";
    case RunEnd::halted:
        return "halted";
    case RunEnd::breakpoint:
        break;
    }
    return "breakpoint";
}

val runToJs(const RunReport& ran) {
    val out = val::object();
    // The count is cast to double so that JavaScript gets an ordinary number.
    out.set("steps", static_cast<double>(ran.steps));
    out.set("outcome", outcomeName(ran.end));
    return out;
}

/// A step count from JavaScript: a whole number from 0 to 2^53 (the largest that JavaScript
/// counts exactly); anything else throws a RangeError.
std::uint64_t stepsFromJs(double steps) {
    // The range test is negated so that NaN, for which both comparisons are false, is refused as
    // well. 2.5 passes the range but differs from its floor. The cast below is therefore exact.
    if (!(steps >= 0 && steps <= 0x1p53) || std::floor(steps) != steps) {
        throwRangeError("a step count must be a whole number from 0 to 2^53");
    }
    return static_cast<std::uint64_t>(steps);
}

/// The span of `count` rows from `first` within `size` rows, cut to fit.
std::pair<int, int> rowRange(int first, int count, int size) {
    // With size 100, first 95 and count 10 give 95 and 5; first 120 gives 100 and 0. A negative
    // first starts at 0 without shortening the count, so -5 and 10 give 0 and 10.
    const int from = std::clamp(first, 0, size);
    return {from, std::clamp(count, 0, size - from)};
}

// Adds the values one at a time as true booleans, in the order of the C++ array.
template <std::size_t N> val boolsToJs(const std::array<bool, N>& values) {
    val out = val::array();
    for (const bool value : values) {
        out.call<void>("push", value);
    }
    return out;
}

} // namespace

val JsWorkbench::assemble(const std::u16string& source) {
    const std::string text = fromJs(source);
    if (session_.active() || workbench_.running()) {
        val out = val::object();
        out.set("ok", false);
        out.set("refused", std::string(session_text::kRunning));
        return out;
    }
    const SessionAssembly assembly = session_.assemble(text, session_.source());
    LiveStatus checked = labelsOf_.check(text);
    assembled_ = std::move(checked.result);
    val lost = val::array();
    for (const int line : assembly.lostBreakpoints) {
        lost.call<void>("push", line);
    }
    if (!assembly.report.ok) {
        val out = errorToJs(*assembled_);
        out.set("ok", false);
        out.set("lostBreakpoints", lost);
        return out;
    }
    val out = val::object();
    out.set("ok", true);
    out.set("words", programWords(workbench_.machine(), assembly.report.words));
    out.set("lostBreakpoints", lost);
    return out;
}

val JsWorkbench::run(double maxSteps) {
    const RunReport ran = workbench_.run(stepsFromJs(maxSteps));
    session_.noteStop();
    return runToJs(ran);
}

val JsWorkbench::step() {
    const RunReport ran = workbench_.step();
    session_.noteStop();
    return runToJs(ran);
}

val JsWorkbench::runToLine(int line, double maxSteps) {
    const RunReport ran = workbench_.runToLine(line, stepsFromJs(maxSteps));
    session_.noteStop();
    return runToJs(ran);
}

bool JsWorkbench::stepBack() {
    return travelled(workbench_.stepBack());
}

// The target is a step count under the same rule as a limit: a whole number from 0 to 2^53.
bool JsWorkbench::goTo(double step) {
    return travelled(workbench_.goTo(stepsFromJs(step)));
}

double JsWorkbench::runBack() {
    const std::uint64_t reached = workbench_.runBack();
    session_.noteStop();
    return static_cast<double>(reached);
}

// Starts a run that the caller carries out in slices, which lets a page redraw and handle input
// between them. The loop is kept for runChunk and advance. When the workbench gives no loop, a
// loop already held stays as it is.
bool JsWorkbench::pressRun() {
    if (const std::optional<Workbench::RunLoop> loop = workbench_.pressRun()) {
        loop_ = loop;
        return true;
    }
    return false;
}

// Does not call noteStop: a slice is only part of a run, and the changes are worked out once for
// the whole run in endRun.
val JsWorkbench::runChunk(double words) {
    if (!loop_) {
        throwRangeError("runChunk needs a run loop that pressRun started");
    }
    return runToJs(workbench_.runChunk(*loop_, stepsFromJs(words)));
}

bool JsWorkbench::advance() {
    // Without a loop this gives false and never reaches the workbench, so a caller may use it
    // directly as a loop condition.
    return loop_ && workbench_.advance(*loop_);
}

void JsWorkbench::endRun() {
    if (!workbench_.running()) {
        return;
    }
    workbench_.endRun();
    if (!workbench_.running()) {
        loop_.reset();
    }
    session_.noteStop();
}

bool JsWorkbench::travelled(bool moved) {
    if (moved) {
        session_.noteStop();
    }
    return moved;
}

void JsWorkbench::reset() {
    session_.reset();
}

void JsWorkbench::setBreakpoint(int line, bool on) {
    workbench_.setBreakpoint(line, on);
}

bool JsWorkbench::toggleBreakpoint(int line) {
    return workbench_.toggleBreakpoint(line);
}

void JsWorkbench::clearBreakpoints() {
    workbench_.clearBreakpoints();
}

void JsWorkbench::editLines(int first, int removed, int inserted) {
    workbench_.editLines(first, removed, inserted);
}

val JsWorkbench::breakpoints() const {
    const Breakpoints& breakpoints = workbench_.breakpoints();
    val out = val::array();
    // Gives one entry per line in the order that lines() has them, with the hollow state looked up
    // separately for each.
    for (const int line : breakpoints.lines()) {
        val entry = val::object();
        entry.set("line", line);
        entry.set("hollow", breakpoints.hollow(line));
        out.call<void>("push", entry);
    }
    return out;
}

val JsWorkbench::state() const {
    const Machine& machine = workbench_.machine();
    val registers = val::array();
    // Stops before kPC, since the program counter is given on its own as pc.
    for (int n = 0; n < kPC; ++n) {
        registers.call<void>("push", machine.reg(n));
    }
    val out = val::object();
    out.set("r", registers);
    out.set("pc", machine.pc());
    out.set("page", machine.progPage);
    out.set("z", machine.zFlag);
    out.set("c", machine.cFlag);
    out.set("step", position());
    return out;
}

val JsWorkbench::texts(const std::string& base) const {
    // An unknown base name throws a RangeError before any result object is made.
    const DisplayTexts texts = workbench_.texts(baseFromJs(base));
    val out = val::object();
    out.set("registers", toJs(texts.registers));
    out.set("flags", toJs(texts.flags));
    out.set("instruction", toJs(texts.instruction));
    return out;
}

val JsWorkbench::lcd() const {
    // The result is a copy, so a picture a script holds does not change as the program runs on.
    return bytesToJs(std::span(workbench_.lcd().data(), LcdSurface::kPixelCount));
}

val JsWorkbench::outputFiles() const {
    const OutputBytes& files = workbench_.outputFiles();
    val out = val::object();
    out.set("progH", bytesToJs(files.high));
    out.set("progL", bytesToJs(files.low));
    out.set("progbin", bytesToJs(files.listing));
    return out;
}

val JsWorkbench::controls() const {
    const ControlStates controls = session_.controls();
    val out = val::object();
    out.set("assemble", controls.assemble);
    out.set("run", controls.run);
    out.set("step", controls.step);
    out.set("reset", controls.reset);
    out.set("stepBack", controls.stepBack);
    out.set("runBack", controls.runBack);
    out.set("toCursor", controls.toCursor);
    out.set("timeline", controls.timeline);
    out.set("runCaption", toJs(controls.runCaption));
    return out;
}

// Stepping leaves the switch and is named by the final return. The strings are what scripts
// compare with, so they must not change along with the enumerators.
std::string JsWorkbench::runState() const {
    switch (workbench_.state()) {
    case RunState::notAssembled:
        return "notAssembled";
    case RunState::idle:
        return "idle";
    case RunState::running:
        return "running";
    case RunState::stopRequested:
        return "stopRequested";
    case RunState::stepping:
        break;
    }
    return "stepping";
}

val JsWorkbench::changes() const {
    val out = val::object();
    const RegisterChanges changes = session_.view(Base::decimal).changes;
    out.set("registers", boolsToJs(changes.registers));
    out.set("z", changes.zFlag);
    out.set("c", changes.cFlag);
    out.set("page", changes.progPage);
    return out;
}

val JsWorkbench::labels() const {
    // Before the first assembly this is an empty array, not null, so callers can loop over it
    // without a test.
    return assembled_ ? labelsToJs(*assembled_) : val::array();
}

// Uses the labels of the last assembly, not those of text edited since. Before any assembly the
// core gets a null pointer.
std::u16string JsWorkbench::hoverText(const std::u16string& line, std::size_t column) const {
    const JsLine js(line);
    return windows1252::toUtf16(
        korin::hoverText(js.bytes, js.byteOf(column), assembled_ ? &*assembled_ : nullptr));
}

// The base is checked first, then the rows are cut to program memory, so a view may ask for more
// rows than remain and gets a shorter array. Only the rows asked for are formatted, which keeps
// scrolling cheap.
val JsWorkbench::programRows(int first, int count, const std::string& base) const {
    const Base b = baseFromJs(base);
    const auto [from, rows] = rowRange(first, count, kProgramWords);
    val out = val::array();
    for (int address = from; address < from + rows; ++address) {
        const ProgramRow row = programRow(workbench_.machine(), address, b, workbench_.labels());
        val entry = val::object();
        entry.set("address", toJs(row.address));
        entry.set("word", toJs(row.word));
        entry.set("instruction", toJs(row.instruction));
        entry.set("line", row.line);
        out.call<void>("push", entry);
    }
    return out;
}

val JsWorkbench::memoryRows(int first, int count, const std::string& base) const {
    const Base b = baseFromJs(base);
    const auto [from, rows] = rowRange(first, count, kDataWords);
    const Machine& machine = workbench_.machine();
    val out = val::array();
    for (int address = from; address < from + rows; ++address) {
        const auto a = static_cast<Word>(address);
        // The row joins two sources for one address: the data word from the machine and the grey
        // level from the LCD surface.
        const MemoryRow row = memoryRow(a, machine.dataMem[a], workbench_.lcd().load(a), b);
        val entry = val::object();
        entry.set("address", toJs(row.address));
        entry.set("value", toJs(row.value));
        entry.set("grey", toJs(row.grey));
        out.call<void>("push", entry);
    }
    return out;
}

val JsWorkbench::readData(int first, int count) const {
    // The range is cut first because subspan must not reach past the data memory. Callers should
    // go by the length of the array they get, which may be less than count.
    const auto [from, words] = rowRange(first, count, kDataWords);
    return wordsToJs(std::span(workbench_.machine().dataMem)
                         .subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(words)));
}

std::u16string JsWorkbench::pixelReadout(int x, int y, const std::string& base) const {
    const Base b = baseFromJs(base);
    return windows1252::toUtf16(korin::pixelReadout(workbench_.machine(), workbench_.lcd(),
                                                    workbench_.history().stores(), x, y, b));
}

std::string JsWorkbench::wordPicture(int address, const std::string& theme) const {
    if (theme != "light" && theme != "dark") {
        throwRangeError("theme must be \"light\" or \"dark\", not \"" + theme + "\"");
    }
    if (address < -1 || address >= kProgramWords) {
        throwRangeError("address must be -1 (the word at PC) or 0-3583, not " +
                        std::to_string(address));
    }
    const Machine& machine = workbench_.machine();
    const std::span pixels(workbench_.lcd().data(), LcdSurface::kPixelCount);
    const LabelNamer& labels = workbench_.labels();
    const WordExplanation e = address < 0 ? explainWordAtPc(machine, pixels, labels)
                                          : explainWord(machine, pixels, address, labels);
    return wordPictureSvg(e, theme == "dark" ? PictureTheme::dark : PictureTheme::light);
}

// Looks the address up in the history's store log. Null means that the log has no store for it.
val JsWorkbench::lastStore(int address) const {
    const std::optional<StoreLog::Store> store =
        workbench_.history().stores().last(static_cast<Word>(address));
    if (!store) {
        return val::null();
    }
    val out = val::object();
    out.set("step", static_cast<double>(store->step));
    out.set("address", store->wordAddress);
    // The source line comes from the machine's line map, indexed by the address of the word that
    // did the store, not by the data address asked about.
    out.set("line", workbench_.machine().lineMap[static_cast<std::size_t>(store->wordAddress)]);
    return out;
}

val JsWorkbench::beforeLastStore(int address) const {
    const auto step = workbench_.history().beforeLastStore(static_cast<Word>(address));
    // Step 0 is a real answer and stays the number 0; null is kept for having no such step.
    return numberOrNull(step ? std::optional<double>(static_cast<double>(*step)) : std::nullopt);
}

val JsWorkbench::lastWordStore() const {
    const auto address = workbench_.history().lastWordStore();
    return numberOrNull(address ? std::optional<double>(*address) : std::nullopt);
}

bool JsWorkbench::setInput(const std::string& name, double value) {
    const std::optional<InputName> input = inputNamed(name);
    const double most = input == InputName::z || input == InputName::c ? 1 : 65535;
    if (!input || !beforeFirstWord() || !(value >= 0 && value <= most) ||
        std::floor(value) != value) {
        return false;
    }
    applyInputs({.assignments = {{*input, static_cast<std::uint16_t>(value)}}},
                workbench_.emulator());
    session_.inputsGiven();
    return true;
}

bool JsWorkbench::setPixel(int address, int grey) {
    if (!beforeFirstWord() || address < 0 || address >= kDataWords || grey < 0 || grey > 255) {
        return false;
    }
    applyInputs(
        {.pixels = {{static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(grey)}}},
        workbench_.emulator());
    session_.inputsGiven();
    return true;
}

bool JsWorkbench::loadLcd(const val& pixels) {
    std::vector<std::uint8_t> grey = emscripten::convertJSArrayToNumberVector<std::uint8_t>(pixels);
    if (!beforeFirstWord() || grey.size() != LcdSurface::kPixelCount) {
        return false;
    }
    applyInputs({.lcd = std::move(grey)}, workbench_.emulator());
    session_.inputsGiven();
    return true;
}

bool JsWorkbench::writeData(int first, const val& values) {
    const std::vector<Word> words = emscripten::convertJSArrayToNumberVector<Word>(values);
    if (!beforeFirstWord() || first < 0 ||
        static_cast<std::size_t>(first) + words.size() > static_cast<std::size_t>(kDataWords)) {
        return false;
    }
    std::copy(words.begin(), words.end(), workbench_.emulator().machine().dataMem.begin() + first);
    session_.inputsGiven();
    return true;
}

void JsWorkbench::setSource(const std::string& source) {
    session_.setSource(source);
}

namespace {

val answersToJs(const std::vector<BreakpointAnswer>& answers) {
    val out = val::array();
    for (const BreakpointAnswer& answer : answers) {
        val entry = val::object();
        entry.set("line", answer.line);
        entry.set("verified", answer.verified);
        entry.set("message", toJs(answer.message));
        out.call<void>("push", entry);
    }
    return out;
}

const char* causeName(StopCause cause) {
    switch (cause) {
    case StopCause::stopped:
        return "stopped";
    case StopCause::breakpoint:
        return "breakpoint";
    case StopCause::halted:
        return "halted";
    case StopCause::illegal:
        return "illegal";
    case StopCause::budget:
        return "budget";
    case StopCause::start:
        return "start";
    case StopCause::watch:
        return "watch";
    case StopCause::stepped:
        return "stepped";
    case StopCause::reached:
        break;
    }
    return "reached";
}

const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::none:
        return "none";
    case Operation::run:
        return "run";
    case Operation::runBack:
        return "runBack";
    case Operation::travel:
        break;
    }
    return "travel";
}

val stopToJs(const std::optional<StopReport>& stop) {
    if (!stop) {
        return val::null();
    }
    val out = val::object();
    out.set("cause", causeName(stop->cause));
    out.set("description", toJs(stop->description));
    if (stop->box) {
        val box = val::object();
        box.set("title", toJs(stop->box->title));
        box.set("text", toJs(stop->box->text));
        out.set("box", box);
    } else {
        out.set("box", val::null());
    }
    return out;
}

val refusalToJs(const std::optional<std::string>& refused) {
    return refused ? val(toJs(*refused)) : val::null();
}

template <std::size_t N> val indexesOf(const std::array<bool, N>& on) {
    val out = val::array();
    for (std::size_t n = 0; n < N; ++n) {
        if (on[n]) {
            out.call<void>("push", static_cast<int>(n));
        }
    }
    return out;
}

/// What a session call on case `index` of a test file answers, or throws the Error of a test
/// file that cannot be used.
template <typename Call>
val onCase(const std::u16string& tests, const val& images, const std::string& testFile, int index,
           Call call) {
    // The Error made where nothing is left to destroy when it is thrown.
    const val outcome = [&] {
        std::variant<TestCase, std::string> found = testCaseOf(tests, images, testFile, index);
        if (const std::string* error = std::get_if<std::string>(&found)) {
            return val::global("Error").new_(val(*error));
        }
        return refusalToJs(call(std::get<TestCase>(found)));
    }();
    if (outcome.instanceof (val::global("Error"))) {
        outcome.throw_();
    }
    return outcome;
}

} // namespace

val JsWorkbench::runCase(const std::u16string& tests, const val& images,
                         const std::string& testFile, int index) {
    return onCase(tests, images, testFile, index,
                  [&](const TestCase& test) { return session_.runCase(test.given, test.steps); });
}

val JsWorkbench::giveCase(const std::u16string& tests, const val& images,
                          const std::string& testFile, int index) {
    return onCase(tests, images, testFile, index,
                  [&](const TestCase& test) { return session_.giveCase(test.given); });
}

val JsWorkbench::setBreakpointsWith(const std::string& source, const val& settings) {
    std::vector<BreakpointSetting> wanted;
    const auto count = settings["length"].as<unsigned>();
    for (unsigned n = 0; n < count; ++n) {
        const val setting = settings[n];
        const val condition = setting["condition"];
        const val hit = setting["hitCondition"];
        wanted.push_back(
            {.line = setting["line"].as<int>(),
             .condition =
                 condition.isString() ? fromJs(condition.as<std::u16string>()) : std::string(),
             .hitCondition = hit.isString() ? fromJs(hit.as<std::u16string>()) : std::string()});
    }
    return answersToJs(session_.setBreakpoints(source, wanted));
}

void JsWorkbench::setWatchpoints(const val& watches) {
    std::vector<Watch> wanted;
    const auto count = watches["length"].as<unsigned>();
    for (unsigned n = 0; n < count; ++n) {
        const val watch = watches[n];
        const auto word = [](const val& v) {
            const double number = v.as<double>();
            if (!(number >= 0 && number <= 65535) || std::floor(number) != number) {
                throwRangeError("a watched address or value is a whole number from 0 to 65535");
            }
            return static_cast<Word>(number);
        };
        const val value = watch["value"];
        wanted.push_back(
            {.first = word(watch["first"]),
             .last = word(watch["last"]),
             .value = value.isNumber() ? std::optional<Word>(word(value)) : std::nullopt});
    }
    session_.setWatchpoints(std::move(wanted));
}

val JsWorkbench::setBreakpointsOf(const std::string& source, const val& lines) {
    const std::vector<int> wanted = emscripten::convertJSArrayToNumberVector<int>(lines);
    return answersToJs(session_.setBreakpoints(source, wanted));
}

val JsWorkbench::sessionBreakpoints() const {
    return answersToJs(session_.breakpoints());
}

void JsWorkbench::setSpeed(int wordsPerSecond) {
    session_.setSpeed(wordsPerSecond);
}

val JsWorkbench::beginRun(int toLine, bool stopAtHalt, double maxSteps) {
    return refusalToJs(session_.run(
        {.toLine = toLine, .stopAtHalt = stopAtHalt, .maxSteps = stepsFromJs(maxSteps)}));
}

val JsWorkbench::beginRunBack(int onlyLine) {
    return refusalToJs(session_.runBack(onlyLine));
}

val JsWorkbench::beginGoTo(double step) {
    return refusalToJs(session_.goTo(stepsFromJs(step)));
}

val JsWorkbench::slice() {
    const Slice slice = session_.slice();
    val out = val::object();
    out.set("active", slice.active);
    const auto wait = slice.next - Session::Clock::now();
    out.set("waitMs", std::max(0.0, std::chrono::duration<double, std::milli>(wait).count()));
    out.set("redraw", slice.redraw);
    out.set("stop", stopToJs(slice.stop));
    return out;
}

val JsWorkbench::stop() {
    return stopToJs(session_.stop());
}

val JsWorkbench::sessionStep() {
    std::optional<StopReport> stop;
    const std::optional<std::string> refused = session_.step(&stop);
    val out = val::object();
    out.set("refused", refusalToJs(refused));
    out.set("stop", stopToJs(stop));
    return out;
}

val JsWorkbench::inputRefusal() const {
    return refusalToJs(session_.inputRefusal());
}

val JsWorkbench::evaluate(const std::u16string& expression) const {
    const std::variant<std::uint32_t, std::string> value = session_.evaluate(fromJs(expression));
    val out = val::object();
    if (const std::string* error = std::get_if<std::string>(&value)) {
        out.set("ok", false);
        out.set("message", toJs(*error));
    } else {
        out.set("ok", true);
        out.set("value", std::get<std::uint32_t>(value));
    }
    return out;
}

val JsWorkbench::logMessage(const std::u16string& text) const {
    return toJs(session_.logMessage(fromJs(text)));
}

val JsWorkbench::sessionStepBack() {
    return refusalToJs(session_.stepBack());
}

val JsWorkbench::beginStepOver() {
    return refusalToJs(session_.stepOver());
}

val JsWorkbench::beginStepOut() {
    return refusalToJs(session_.stepOut());
}

val JsWorkbench::callStack() {
    const CallStackAnswer answer = session_.callStack();
    val out = val::object();
    out.set("complete", answer.complete);
    out.set("frames", placesToJs(answer.frames));
    return out;
}

val JsWorkbench::carryOn() {
    return refusalToJs(session_.carryOn());
}

val JsWorkbench::lineCounts() {
    const std::optional<LineCounts> counts = session_.lineCounts();
    if (!counts) {
        return val::null();
    }
    val lines = val::array();
    for (const LineCount& line : counts->lines) {
        val entry = val::object();
        entry.set("line", line.line);
        entry.set("count", static_cast<double>(line.count));
        entry.set("heat", line.heat);
        entry.set("text", toJs(line.text));
        lines.call<void>("push", entry);
    }
    val out = val::object();
    out.set("complete", counts->complete);
    out.set("lines", lines);
    return out;
}

val JsWorkbench::view(const std::string& base) const {
    const View view = session_.view(baseFromJs(base));
    val out = val::object();
    val texts = val::object();
    texts.set("registers", toJs(view.texts.registers));
    texts.set("flags", toJs(view.texts.flags));
    texts.set("instruction", toJs(view.texts.instruction));
    out.set("texts", texts);
    out.set("controls", controls());
    out.set("changedRegisters", indexesOf(view.changes.registers));
    out.set("changedFlags", indexesOf(std::array<bool, 2>{view.changes.zFlag, view.changes.cFlag}));
    out.set("selectLine", view.selectedLine);
    out.set("pcLine", view.pcLine);
    out.set("pcAddress", view.pcAddress);
    out.set("step", static_cast<double>(view.step));
    out.set("steps", static_cast<double>(view.steps));
    out.set("lastStore", view.lastStore);
    out.set("rate", view.rate);
    out.set("operation", operationName(view.operation));
    val progress = val::object();
    progress.set("done", static_cast<double>(view.progress.done));
    progress.set("total", static_cast<double>(view.progress.total));
    out.set("progress", progress);
    out.set("assembled", view.assembled);
    out.set("inputs", beforeFirstWord());
    return out;
}

} // namespace korin::web
