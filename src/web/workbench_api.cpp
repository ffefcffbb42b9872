// The workbench for the web page: the window's run protocol in the steps a worker drives (a
// run goes in chunks, with the worker's messages taken between them), and the debugger's views.
#include "debug/changes.h"
#include "debug/pixel_readout.h"
#include "debug/view_rows.h"
#include "web/js_values.h"
#include "workbench/workbench.h"

#include <emscripten/bind.h>
#include <optional>

namespace korin::web {
namespace {

// The returned strings are the values the page sees as `outcome`, so changing one changes what the
// page's scripts must compare with.
const char* outcomeName(RunEnd end) {
    switch (end) {
    case RunEnd::illegal:
        return "illegal";
    case RunEnd::halted:
        return "halted";
    case RunEnd::breakpoint:
        return "breakpoint";
    // Budget leaves the switch instead of returning, so there is no default label, a compiler can
    // warn about an unhandled enumerator, and every path still returns a name.
    case RunEnd::budget:
        break;
    }
    return "budget";
}

// The step count goes out as a double because that is JavaScript's ordinary number; it is exact up
// to 2^53 steps.
val runToJs(const RunResult& ran) {
    val result = val::object();
    result.set("steps", static_cast<double>(ran.steps));
    result.set("outcome", std::string(outcomeName(ran.end)));
    return result;
}

// Adapts one Workbench to JavaScript: arguments are converted on the way in, answers become plain
// objects and arrays on the way out. beginStep is not offered here, so a step goes whole through
// step(), and the loops that pressRun starts for the page are always full runs, never single
// steps.
class PageWorkbench {
public:
    /// { ok, words } or { ok: false, line, kind, title, message }. The title is empty for the
    /// platform's default.
    val assemble(const std::u16string& source) {
        // The source arrives as UTF-16 and the assembler takes Windows-1252, so fromJs converts it
        // first; toJs turns the title and message back.
        const AssembleReport report = workbench_.assemble(fromJs(source));
        val result = val::object();
        result.set("ok", report.ok);
        result.set("words", report.words);
        // Without an error these properties are never set, so the page reads them as undefined and
        // should test `ok` first.
        if (report.error) {
            result.set("line", report.error->line);
            result.set("title", toJs(report.error->title));
            result.set("message", toJs(report.error->text));
        }
        // Takes the comparison point after the assembly's own reset, so the next changes() does
        // not report differences from the previous program's registers.
        before_ = registerState(workbench_.machine());
        return result;
    }

    /// A click on Run: true when a run loop starts, false when it was Stop.
    bool pressRun() {
        loop_ = workbench_.pressRun();
        return loop_.has_value();
    }
    // The chunk's last word is run but PC is not moved past it, so advance() has to follow before
    // the next chunk, except after "illegal", where endRun() comes directly. A fraction in `words`
    // is cut off: 2.5 runs as 2.
    val runChunk(double words) {
        return runToJs(workbench_.runChunk(*loop_, static_cast<std::uint64_t>(words)));
    }
    bool advance() { return workbench_.advance(*loop_); }
    // Needed once for each loop that pressRun() started, not for a press that was Stop. Until then
    // the workbench counts the loop as active and refuses stepBack, goTo and runBack.
    void endRun() { workbench_.endRun(); }
    // Completes within the call. An ordinary word gives 1 step and "budget"; 0 steps with "budget"
    // means the workbench was not idle and nothing ran.
    val step() { return runToJs(workbench_.step()); }

    bool stepBack() { return workbench_.stepBack(); }
    bool goTo(double step) { return workbench_.goTo(static_cast<std::uint64_t>(step)); }
    // While a run loop is active nothing moves and the current position comes back, so an
    // unchanged number does not prove that a search took place.
    double runBack() { return static_cast<double>(workbench_.runBack()); }
    /// Back to the moment before the last store to a data address; false when none is known.
    bool goToStore(int address) {
        // The mask keeps 16 bits, so address 65536 is looked up as 0 and -1 as 65535.
        const std::optional<std::uint64_t> step =
            workbench_.history().beforeLastStore(static_cast<Word>(address & 0xFFFF));
        // The test of `step` comes first so that an empty optional is never dereferenced. The
        // result is also false when goTo refuses, as it does during a run loop.
        return step && workbench_.goTo(*step);
    }
    void reset() { workbench_.reset(); }
    void setBreakpoint(int line, bool on) { workbench_.setBreakpoint(line, on); }

    double position() const { return static_cast<double>(workbench_.position()); }
    double length() const { return static_cast<double>(workbench_.length()); }
    int selectedLine() const { return workbench_.selectedLine(); }
    bool running() const { return workbench_.running(); }

    // Only reads the machine: unlike Workbench::refresh, it leaves the selected line alone, so the
    // page may ask again in another base at any moment.
    val texts(const std::string& base) const {
        const DisplayTexts texts = workbench_.texts(baseFromJs(base));
        val result = val::object();
        result.set("registers", toJs(texts.registers));
        result.set("flags", toJs(texts.flags));
        result.set("instruction", toJs(texts.instruction));
        return result;
    }

    /// Which register lines (0-7) and flag lines (0 Z, 1 C) changed since the last call.
    val changes() {
        const RegisterState now = registerState(workbench_.machine());
        const RegisterChanges changed = changesBetween(before_, now);
        // Moving the comparison point makes each call use up the difference: a second call with no
        // word run in between gives two empty arrays. Call it once per stop and keep the answer if
        // several views need it.
        before_ = now;
        val registers = val::array();
        // Collects indices, not flags per register: if only register 3 and C changed, the page
        // gets registers [3] and flags [1].
        for (std::size_t n = 0; n < changed.registers.size(); ++n) {
            if (changed.registers[n]) {
                registers.call<void>("push", static_cast<int>(n));
            }
        }
        val flags = val::array();
        if (changed.zFlag) {
            flags.call<void>("push", 0);
        }
        if (changed.cFlag) {
            flags.call<void>("push", 1);
        }
        val result = val::object();
        result.set("registers", registers);
        result.set("flags", flags);
        return result;
    }

    val controls() const {
        const ControlStates states = workbench_.controls();
        val result = val::object();
        result.set("assemble", states.assemble);
        result.set("run", states.run);
        result.set("step", states.step);
        result.set("reset", states.reset);
        result.set("stepBack", states.stepBack);
        result.set("runBack", states.runBack);
        result.set("toCursor", states.toCursor);
        result.set("timeline", states.timeline);
        // The caption keeps its ampersand, as in "&Run" and "S&top", so the page has to deal with
        // that mark before showing it.
        result.set("runCaption", states.runCaption);
        return result;
    }

    val lcd() const {
        const LcdSurface& lcd = workbench_.lcd();
        return bytesToJs(std::span(lcd.data(), LcdSurface::kPixelCount));
    }

    val outputFiles() const {
        // These bytes are replaced only by an assembly without errors, so after a failed one they
        // still belong to the last program that succeeded.
        const OutputBytes& files = workbench_.outputFiles();
        val result = val::object();
        result.set("progH", bytesToJs(files.high));
        result.set("progL", bytesToJs(files.low));
        result.set("progbin", bytesToJs(files.listing));
        return result;
    }

    /// The two lines that describe the pixel of a data address.
    val pixelReadout(int address, const std::string& base) const {
        // The address is split into its low byte and then its high byte: 515 (0x0203) passes 3 and
        // 2. The korin:: prefix is required because this method's own name hides the free
        // function.
        return toJs(korin::pixelReadout(workbench_.machine(), workbench_.lcd(),
                                        workbench_.history().stores(), address & 255,
                                        (address >> 8) & 255, baseFromJs(base)));
    }

    /// The program view: [{ address, word, instruction, line }] of the words assembled last.
    val programRows(const std::string& base) const {
        val rows = val::array();
        // The word count is recorded for failed assemblies too, so rows can appear after an error;
        // with no words the array is empty.
        for (int address = 0; address < workbench_.wordCount(); ++address) {
            const ProgramRow row =
                programRow(workbench_.machine(), address, baseFromJs(base), workbench_.labels());
            val item = val::object();
            item.set("address", toJs(row.address));
            item.set("word", toJs(row.word));
            item.set("instruction", toJs(row.instruction));
            item.set("line", row.line);
            rows.call<void>("push", item);
        }
        return rows;
    }

    /// The memory view's rows from `first` on: [{ address, value, grey }].
    val memoryRows(int first, int count, const std::string& base) const {
        const Machine& machine = workbench_.machine();
        val rows = val::array();
        // The range is clipped to data memory, not shifted: first -2 with count 5 gives addresses
        // 0, 1 and 2, and a first at or past kDataWords gives no rows. A scrolling view may
        // therefore get fewer rows than it asked for.
        for (int address = std::max(first, 0); address < std::min(first + count, kDataWords);
             ++address) {
            // The value comes from the machine's data memory and the grey from the LCD surface,
            // two separate stores read at the same address.
            const MemoryRow row = memoryRow(
                static_cast<Word>(address), machine.dataMem[static_cast<std::size_t>(address)],
                workbench_.lcd().load(static_cast<std::uint16_t>(address)), baseFromJs(base));
            val item = val::object();
            item.set("address", toJs(row.address));
            item.set("value", toJs(row.value));
            item.set("grey", toJs(row.grey));
            rows.call<void>("push", item);
        }
        return rows;
    }

    /// The program address at PC and the data address the last word stored to (-1 for none).
    int pcAddress() const { return workbench_.machine().pcAddress(); }
    int lastStore() const {
        const std::uint64_t step = workbench_.position();
        // Position 0 is before the first word, so no word can have stored anything yet.
        if (step == 0) {
            return -1;
        }
        // Looks up the word that led to the current position, so the answer follows travel through
        // the history. A word that stored nothing gives -1, since 0 is a real address.
        const std::optional<Word> address = workbench_.history().stores().storedAt(step);
        return address ? static_cast<int>(*address) : -1;
    }

private:
    Workbench workbench_;
    std::optional<Workbench::RunLoop> loop_;
    // What the next changes() compares with; value-initialised, so a call before any assembly
    // compares with an empty RegisterState.
    RegisterState before_{};
};

} // namespace

// The quoted names are the page's interface: a C++ method can be renamed freely while its string
// stays, and a new method cannot be reached from JavaScript until it has an entry here.
EMSCRIPTEN_BINDINGS(korin_page) {
    using namespace emscripten;
    // An object the page creates with `new` lives on the C++ heap, and the page must call its
    // delete() to free it.
    class_<PageWorkbench>("PageWorkbench")
        .constructor<>()
        .function("assemble", &PageWorkbench::assemble)
        .function("pressRun", &PageWorkbench::pressRun)
        .function("runChunk", &PageWorkbench::runChunk)
        .function("advance", &PageWorkbench::advance)
        .function("endRun", &PageWorkbench::endRun)
        .function("step", &PageWorkbench::step)
        .function("stepBack", &PageWorkbench::stepBack)
        .function("goTo", &PageWorkbench::goTo)
        .function("runBack", &PageWorkbench::runBack)
        .function("goToStore", &PageWorkbench::goToStore)
        .function("reset", &PageWorkbench::reset)
        .function("setBreakpoint", &PageWorkbench::setBreakpoint)
        .function("position", &PageWorkbench::position)
        .function("length", &PageWorkbench::length)
        .function("selectedLine", &PageWorkbench::selectedLine)
        .function("running", &PageWorkbench::running)
        .function("texts", &PageWorkbench::texts)
        .function("changes", &PageWorkbench::changes)
        .function("controls", &PageWorkbench::controls)
        .function("lcd", &PageWorkbench::lcd)
        .function("outputFiles", &PageWorkbench::outputFiles)
        .function("pixelReadout", &PageWorkbench::pixelReadout)
        .function("programRows", &PageWorkbench::programRows)
        .function("memoryRows", &PageWorkbench::memoryRows)
        .function("pcAddress", &PageWorkbench::pcAddress)
        .function("lastStore", &PageWorkbench::lastStore);
}

} // namespace korin::web
