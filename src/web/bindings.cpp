// The module's JavaScript API, documented in docs/javascript-api.md.
#include "emulator/emulator.h"
#include "machine/diagnostic.h"
#include "web/editor_api.h"
#include "web/grade_api.h"
#include "web/js_workbench.h"
#include "web/source_api.h"

#include <emscripten/bind.h>

namespace korin::web {
namespace {

// Gives JavaScript the three-argument call. Embind has no default arguments, so a shorter call
// needs a function of its own; the options left out become undefined, which the grading code reads
// as its defaults.
val gradeWithoutOptions(const val& sources, const std::u16string& tests, const val& images) {
    return grade(sources, tests, images, val::undefined());
}

// The two-argument call. With images undefined, the first image the test file names is reported as
// missing, while a test file that names none is graded as usual.
val gradeWithoutImages(const val& sources, const std::u16string& tests) {
    return grade(sources, tests, val::undefined(), val::undefined());
}

/// Why a frontend does not read a file of this type and size (korin-cli's rule), or null.
val readRefusalOf(bool regular, double size) {
    constexpr double kMost = 0x1p62;
    const std::uintmax_t bytes = size >= kMost ? std::uintmax_t{1} << 62
                                 : size > 0    ? static_cast<std::uintmax_t>(size)
                                               : 0;
    const std::string refused = readRefusal(regular, bytes);
    return refused.empty() ? val::null() : val(refused);
}

val testImagesOfDefaultFile(const std::u16string& tests) {
    return testImages(tests, "tests.toml");
}

/// The names of the engines the module has, slowest first.
val engineNames() {
    val names = val::array();
    for (const Engine engine : availableEngines()) {
        names.call<void>("push", std::string(engineName(engine)));
    }
    return names;
}

std::string defaultEngineName() {
    return std::string(engineName(defaultEngine()));
}

/// Makes the named engine the one of the Workbenches made from now on and of grade; false, and
/// nothing changes, for a name the module has no engine of.
bool chooseEngine(const std::string& name) {
    const std::optional<Engine> engine = engineNamed(name);
    if (engine) {
        setDefaultEngine(*engine);
    }
    return engine.has_value();
}

} // namespace

EMSCRIPTEN_BINDINGS(korin) {
    using namespace emscripten;

    class_<JsWorkbench>("Workbench")
        .constructor<>()
        .function("assemble", &JsWorkbench::assemble)
        .function("run", &JsWorkbench::run)
        .function("step", &JsWorkbench::step)
        .function("runToLine", &JsWorkbench::runToLine)
        .function("stepBack", &JsWorkbench::stepBack)
        .function("goTo", &JsWorkbench::goTo)
        .function("pressRun", &JsWorkbench::pressRun)
        .function("runChunk", &JsWorkbench::runChunk)
        .function("advance", &JsWorkbench::advance)
        .function("endRun", &JsWorkbench::endRun)
        .function("runBack", &JsWorkbench::runBack)
        .function("reset", &JsWorkbench::reset)
        .function("setBreakpoint", &JsWorkbench::setBreakpoint)
        .function("toggleBreakpoint", &JsWorkbench::toggleBreakpoint)
        .function("clearBreakpoints", &JsWorkbench::clearBreakpoints)
        .function("editLines", &JsWorkbench::editLines)
        .function("breakpoints", &JsWorkbench::breakpoints)
        .function("position", &JsWorkbench::position)
        .function("length", &JsWorkbench::length)
        .function("state", &JsWorkbench::state)
        .function("texts", &JsWorkbench::texts)
        .function("lcd", &JsWorkbench::lcd)
        .function("outputFiles", &JsWorkbench::outputFiles)
        .function("selectedLine", &JsWorkbench::selectedLine)
        .function("controls", &JsWorkbench::controls)
        .function("runState", &JsWorkbench::runState)
        .function("changes", &JsWorkbench::changes)
        .function("labels", &JsWorkbench::labels)
        .function("hoverText", &JsWorkbench::hoverText)
        .function("programRows", &JsWorkbench::programRows)
        .function("memoryRows", &JsWorkbench::memoryRows)
        .function("readData", &JsWorkbench::readData)
        .function("pixelReadout", &JsWorkbench::pixelReadout)
        .function("lastStore", &JsWorkbench::lastStore)
        .function("beforeLastStore", &JsWorkbench::beforeLastStore)
        .function("lastWordStore", &JsWorkbench::lastWordStore)
        .function("wordPicture", &JsWorkbench::wordPicture)
        .function("setInput", &JsWorkbench::setInput)
        .function("setPixel", &JsWorkbench::setPixel)
        .function("loadLcd", &JsWorkbench::loadLcd)
        .function("writeData", &JsWorkbench::writeData)
        .function("runCase", &JsWorkbench::runCase)
        .function("giveCase", &JsWorkbench::giveCase)
        .function("setSource", &JsWorkbench::setSource)
        .function("setBreakpointsOf", &JsWorkbench::setBreakpointsOf)
        .function("sessionBreakpoints", &JsWorkbench::sessionBreakpoints)
        .function("setSpeed", &JsWorkbench::setSpeed)
        .function("beginRun", &JsWorkbench::beginRun)
        .function("beginRunBack", &JsWorkbench::beginRunBack)
        .function("beginGoTo", &JsWorkbench::beginGoTo)
        .function("slice", &JsWorkbench::slice)
        .function("stop", &JsWorkbench::stop)
        .function("sessionStep", &JsWorkbench::sessionStep)
        .function("sessionStepBack", &JsWorkbench::sessionStepBack)
        .function("beginStepOver", &JsWorkbench::beginStepOver)
        .function("beginStepOut", &JsWorkbench::beginStepOut)
        .function("callStack", &JsWorkbench::callStack)
        .function("carryOn", &JsWorkbench::carryOn)
        .function("view", &JsWorkbench::view)
        .function("setBreakpointsWith", &JsWorkbench::setBreakpointsWith)
        .function("setWatchpoints", &JsWorkbench::setWatchpoints)
        .function("inputRefusal", &JsWorkbench::inputRefusal)
        .function("evaluate", &JsWorkbench::evaluate)
        .function("logMessage", &JsWorkbench::logMessage)
        .function("lineCounts", &JsWorkbench::lineCounts);

    function("grade", &grade);
    function("grade", &gradeWithoutOptions);
    function("grade", &gradeWithoutImages);
    function("testImages", &testImages);
    function("testImages", &testImagesOfDefaultFile);
    function("testCases", &testCases);

    class_<LiveCheck>("LiveCheck")
        .constructor<>()
        .function("check", &LiveCheck::check)
        .function("hoverText", &LiveCheck::hoverText);

    function("readRefusal", &readRefusalOf);
    function("classifyLine", &classifyLine);
    function("hoverText", &hoverText);
    function("mnemonicHelp", &mnemonicHelp);
    function("labelReferences", &labelReferences);
    function("parseAddress", &parseAddress);
    function("valueText", &valueText);
    function("labelNameProblem", &labelNameProblem);
    function("disassemble", &disassemble);
    function("disassemblySource", &disassemblySource);

    function("sourceFromBytes", &sourceFromBytes);
    function("sourceFromBytes", &sourceFromWindows1252);
    function("encodingHint", &encodingHint);
    function("sourceToBytes", &sourceToBytes);
    function("parseGiven", &parseGiven);

    function("engines", &engineNames);
    function("engine", &defaultEngineName);
    function("setEngine", &chooseEngine);
    constant("programWords", kProgramWords);
}

} // namespace korin::web
