#include "workbench/session.h"

#include "debug/view_rows.h"
#include "emulator/word_action.h"
#include "machine/ascii.h"

#include <algorithm>
#include <limits>

namespace korin {

namespace session_text {

std::string otherSource(std::string_view program) {
    return "Only the program being debugged (" + std::string(program) + ") stops at breakpoints";
}

std::string stored(Word value, Word address) {
    return "Stored " + std::to_string(value) + " to [" + std::to_string(address) + "]";
}

std::string watchValueForm(std::string_view value) {
    std::string text = "A watched value is a number from 0 to 65535: '";
    text.append(value).append("'");
    return text;
}

std::string watched(const Watch& watch) {
    std::string text = "[";
    text.append(std::to_string(watch.first));
    if (watch.last != watch.first) {
        text.append("..").append(std::to_string(watch.last));
    }
    text.append("]");
    if (watch.value) {
        text.append(" = ").append(std::to_string(*watch.value));
    }
    return text;
}

std::string noSuchStep(std::uint64_t step, std::uint64_t steps) {
    return "There is no step " + std::to_string(step) + ": the run has " + std::to_string(steps) +
           " steps";
}

} // namespace session_text

namespace {

/// Words a travel replays between two looks at the clock.
constexpr std::uint64_t kTravelPiece = std::uint64_t{1} << 16;
/// The most words a chunk runs while watchpoints are set, so that finding the store that
/// stopped it replays little.
constexpr std::uint64_t kWatchedChunk = std::uint64_t{1} << 16;

} // namespace

Session::Session(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

SessionAssembly Session::assemble(std::string_view windows1252Source, std::string source) {
    if (active() || workbench_.running()) {
        return {.report = {.ok = false, .words = workbench_.wordCount(), .error = std::nullopt},
                .lostBreakpoints = {}};
    }
    std::vector<int> hadWord;
    for (const BreakpointAnswer& answer : breakpoints()) {
        if (answer.verified) {
            hadWord.push_back(answer.line);
        }
    }
    setSource(std::move(source));
    SessionAssembly assembly{.report = workbench_.assemble(windows1252Source),
                             .lostBreakpoints = {}};
    for (const int line : hadWord) {
        if (workbench_.breakpoints().hollow(line)) {
            assembly.lostBreakpoints.push_back(line);
        }
    }
    // The displays show the machine as assembled: the first stop's changes count from there.
    lastStop_.reset();
    noteStop();
    restartHits();
    return assembly;
}

void Session::setSource(std::string source) {
    if (source != source_) {
        // Another file's breakpoints are not this one's.
        workbench_.clearBreakpoints();
        source_ = std::move(source);
    }
}

std::vector<BreakpointAnswer> Session::setBreakpoints(std::string_view source,
                                                      std::span<const int> lines) {
    std::vector<BreakpointSetting> settings;
    for (const int line : lines) {
        settings.push_back({.line = line, .condition = {}, .hitCondition = {}});
    }
    return setBreakpoints(source, settings);
}

std::vector<BreakpointAnswer> Session::setBreakpoints(std::string_view source,
                                                      std::span<const BreakpointSetting> settings) {
    std::vector<BreakpointAnswer> answers;
    if (source != source_) {
        for (const BreakpointSetting& setting : settings) {
            answers.push_back({.line = setting.line,
                               .verified = false,
                               .message = session_text::otherSource(source_)});
        }
        return answers;
    }
    workbench_.clearBreakpoints();
    lineStops_.clear();
    for (const BreakpointSetting& setting : settings) {
        LineStop stop;
        std::string problem;
        if (!setting.condition.empty()) {
            auto parsed = StopCondition::parse(setting.condition);
            if (auto* error = std::get_if<std::string>(&parsed)) {
                problem = *error;
            } else {
                stop.condition = std::get<StopCondition>(std::move(parsed));
            }
        }
        if (problem.empty() && !setting.hitCondition.empty()) {
            auto parsed = HitCondition::parse(setting.hitCondition);
            if (auto* error = std::get_if<std::string>(&parsed)) {
                problem = *error;
            } else {
                stop.hit = std::get<HitCondition>(parsed);
            }
        }
        if (!problem.empty()) {
            answers.push_back({.line = setting.line, .verified = false, .message = problem});
            continue;
        }
        workbench_.setBreakpoint(setting.line, true);
        if (stop.condition || stop.hit) {
            lineStops_[setting.line] = std::move(stop);
        }
        const bool word = setting.line > 0 && !workbench_.breakpoints().hollow(setting.line);
        answers.push_back({.line = setting.line,
                           .verified = word,
                           .message = word ? std::string() : session_text::kNoWord});
    }
    return answers;
}

void Session::setWatchpoints(std::vector<Watch> watches) {
    for (Watch& watch : watches) {
        if (watch.last < watch.first) {
            std::swap(watch.first, watch.last);
        }
    }
    watches_ = std::move(watches);
}

std::optional<std::string> Session::inputRefusal() const {
    if (active() || workbench_.running()) {
        return session_text::kRunning;
    }
    if (workbench_.position() != 0) {
        return session_text::kNotAtStart;
    }
    return std::nullopt;
}

namespace {

/// "pixel X Y": the column's and the row's expressions, or nothing when `expression` names
/// no pixel.
std::optional<std::pair<std::string_view, std::string_view>>
pixelOperands(std::string_view expression) {
    const auto blank = [](char ch) {
        return ch == ' ' || ch == '\t';
    };
    const auto skip = [&](std::string_view text) {
        while (!text.empty() && blank(text.front())) {
            text.remove_prefix(1);
        }
        return text;
    };
    expression = skip(expression);
    if (asciiLowerCase(expression.substr(0, 5)) != "pixel" || expression.size() == 5 ||
        !blank(expression[5])) {
        return std::nullopt;
    }
    std::string_view rest = skip(expression.substr(5));
    std::size_t end = 0;
    while (end < rest.size() && !blank(rest[end])) {
        ++end;
    }
    return std::pair{rest.substr(0, end), skip(rest.substr(end))};
}

/// The text without blanks at either end.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::variant<Watch, std::string> watchFrom(std::string_view place, std::string_view value) {
    Watch watch;
    if (const std::string_view text = trimmed(value); !text.empty()) {
        watch.value = parseAddress(text);
        if (!watch.value) {
            return session_text::watchValueForm(text);
        }
    }
    if (const auto pixel = pixelOperands(place)) {
        const std::optional<Word> x = parseAddress(pixel->first);
        const std::optional<Word> y = parseAddress(trimmed(pixel->second));
        if (!x || !y || *x >= LcdSurface::kWidth || *y >= LcdSurface::kWidth) {
            return std::string(session_text::kPixelForm);
        }
        watch.first = watch.last = static_cast<Word>(*y * LcdSurface::kWidth + *x);
        return watch;
    }
    place = trimmed(place);
    const std::size_t dots = place.find("..");
    const std::optional<Word> first = parseAddress(trimmed(place.substr(0, dots)));
    const std::optional<Word> last =
        dots == std::string_view::npos ? first : parseAddress(trimmed(place.substr(dots + 2)));
    if (!first || !last) {
        return std::string(session_text::kWatchForm);
    }
    watch.first = std::min(*first, *last);
    watch.last = std::max(*first, *last);
    return watch;
}

std::variant<std::uint32_t, std::string> Session::evaluate(std::string_view expression) const {
    const Machine& machine = workbench_.machine();
    const auto valueOf = [&](std::string_view text) -> std::variant<std::uint32_t, std::string> {
        std::variant<StopCondition, std::string> parsed = StopCondition::parse(text);
        if (const std::string* error = std::get_if<std::string>(&parsed)) {
            return *error;
        }
        return std::get<StopCondition>(parsed).value(machine);
    };
    const auto pixel = pixelOperands(expression);
    if (!pixel) {
        return valueOf(expression);
    }
    if (pixel->first.empty() || pixel->second.empty()) {
        return std::string(session_text::kPixelForm);
    }
    const auto x = valueOf(pixel->first);
    const auto y = valueOf(pixel->second);
    for (const auto* coordinate : {&x, &y}) {
        if (const std::string* error = std::get_if<std::string>(coordinate)) {
            return *error;
        }
        if (std::get<std::uint32_t>(*coordinate) >= LcdSurface::kWidth) {
            return std::string(session_text::kPixelForm);
        }
    }
    return std::uint32_t{workbench_.lcd().pixel(static_cast<int>(std::get<std::uint32_t>(x)),
                                                static_cast<int>(std::get<std::uint32_t>(y)))};
}

std::string Session::logMessage(std::string_view text) const {
    std::string message;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if ((ch == '{' || ch == '}') && at + 1 < text.size() && text[at + 1] == ch) {
            message += ch;
            ++at;
            continue;
        }
        const std::size_t close = ch == '{' ? text.find('}', at) : std::string_view::npos;
        if (close == std::string_view::npos) {
            message += ch;
            continue;
        }
        const auto value = evaluate(text.substr(at + 1, close - at - 1));
        if (const std::string* error = std::get_if<std::string>(&value)) {
            message += "{" + *error + "}";
        } else {
            message += std::to_string(std::get<std::uint32_t>(value));
        }
        at = close;
    }
    return message;
}

void Session::inputsGiven() {
    workbench_.restartHistory();
    lastStop_.reset();
    noteStop();
}

std::optional<std::string> Session::setRegister(int n, Word value) {
    if (std::optional<std::string> refused = inputRefusal()) {
        return refused;
    }
    workbench_.emulator().machine().reg(n & 7) = value;
    inputsGiven();
    return std::nullopt;
}

std::optional<std::string> Session::setFlag(bool z, bool value) {
    if (std::optional<std::string> refused = inputRefusal()) {
        return refused;
    }
    (z ? workbench_.emulator().machine().zFlag : workbench_.emulator().machine().cFlag) = value;
    inputsGiven();
    return std::nullopt;
}

std::optional<std::string> Session::writeData(Word first, std::span<const Word> words) {
    if (std::optional<std::string> refused = inputRefusal()) {
        return refused;
    }
    Machine& machine = workbench_.emulator().machine();
    for (std::size_t n = 0; n < words.size() && first + n < kDataWords; ++n) {
        machine.dataMem[first + n] = words[n];
    }
    inputsGiven();
    return std::nullopt;
}

std::optional<std::string> Session::setPixel(Word address, std::uint8_t grey) {
    if (std::optional<std::string> refused = inputRefusal()) {
        return refused;
    }
    workbench_.emulator().lcd().store(address, grey);
    inputsGiven();
    return std::nullopt;
}

std::optional<std::string> Session::runCase(const Inputs& given, std::uint64_t steps) {
    if (std::optional<std::string> refused = giveCase(given)) {
        return refused;
    }
    workbench_.runCase(steps);
    lastStop_.reset();
    noteStop();
    return std::nullopt;
}

std::optional<std::string> Session::giveCase(const Inputs& given) {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    workbench_.goTo(0);
    applyInputs(given, workbench_.emulator());
    inputsGiven();
    return std::nullopt;
}

std::vector<BreakpointAnswer> Session::breakpoints() const {
    std::vector<BreakpointAnswer> answers;
    const Breakpoints& breakpoints = workbench_.breakpoints();
    for (const int line : breakpoints.lines()) {
        const bool word = !breakpoints.hollow(line);
        answers.push_back({.line = line,
                           .verified = word,
                           .message = word ? std::string() : session_text::kNoWord});
    }
    return answers;
}

void Session::setSpeed(int wordsPerSecond) {
    speed_ = std::max(wordsPerSecond, 0);
}

std::optional<std::string> Session::refusal() const {
    if (active() || workbench_.running()) {
        return session_text::kRunning;
    }
    if (workbench_.state() == RunState::notAssembled) {
        return session_text::kNotAssembled;
    }
    return std::nullopt;
}

std::optional<std::string> Session::run(const RunRequest& request) {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    request_ = request;
    if (request.toLine > 0) {
        workbench_.setOneShot(request.toLine);
    }
    loop_ = workbench_.pressRun();
    loop_->stopAtHalt = request.stopAtHalt;
    ran_ = 0;
    operation_ = Operation::run;
    beginChunks();
    return std::nullopt;
}

std::optional<std::string> Session::runBack(int onlyLine) {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    std::function<bool()> accept;
    if (onlyLine > 0) {
        workbench_.setOnlyBreakpoint(onlyLine);
    } else if (!lineStops_.empty()) {
        accept = [this] {
            return breakpointHolds();
        };
    }
    const std::uint64_t floor = watches_.empty() ? 0 : lastWatchedStore();
    workbench_.beginRunBack(std::move(accept), floor);
    operation_ = Operation::runBack;
    lastFrame_ = clock_();
    return std::nullopt;
}

std::optional<std::string> Session::goTo(std::uint64_t step) {
    if (operation_ == Operation::travel && step <= workbench_.length()) {
        finish(StopCause::stopped);
    }
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    if (!workbench_.beginGoTo(step)) {
        return session_text::noSuchStep(step, workbench_.length());
    }
    operation_ = Operation::travel;
    lastFrame_ = clock_();
    return std::nullopt;
}

Slice Session::slice() {
    switch (operation_) {
    case Operation::none:
        return {};
    case Operation::run:
        return runSlice();
    case Operation::runBack:
    case Operation::travel:
        return travelSlice();
    }
    return {};
}

Slice Session::runSlice() {
    if (std::optional<Slice> following = catchUp()) {
        return *following;
    }
    const bool paced = speed_ > 0;
    if (paced && clock_() < pace_.nextWord()) {
        return {.active = true, .next = pace_.nextWord(), .redraw = false, .stop = std::nullopt};
    }
    // The time between two slices belongs to the frontend, not to the run's chunks.
    pacer_.eventsDone(clock_());
    // A frame may fall due in any chunk of the slice, not only in its last.
    bool redraw = false;
    for (;;) {
        const std::uint64_t left = request_.maxSteps - ran_;
        const std::uint64_t since = workbench_.position();
        const RunResult ran =
            workbench_.runChunk(*loop_, untilReturn(std::min(chunkWords(), left)));
        ran_ += ran.steps;
        const ChunkDue due = chunkRan(ran.steps);
        redraw = redraw || due.redraw;
        switch (ran.end) {
        case RunEnd::illegal:
            return finish(StopCause::illegal);
        case RunEnd::halted:
            workbench_.advance(*loop_);
            return finish(StopCause::halted);
        case RunEnd::budget:
        case RunEnd::breakpoint:
            break;
        }
        const bool atBreakpoint = !workbench_.advance(*loop_);
        if (returnedSince(since)) {
            const bool watched =
                !watches_.empty() && watchedStoreSince(since) && findWatchedStore(since);
            return finish(watched ? StopCause::watch : StopCause::stepped);
        }
        if (!watches_.empty() && watchedStoreSince(since)) {
            if (findWatchedStore(since)) {
                return finish(StopCause::watch);
            }
        }
        if (atBreakpoint && breakpointStops()) {
            return finish(StopCause::breakpoint);
        }
        if (ran_ >= request_.maxSteps) {
            return finish(StopCause::budget);
        }
        if (paced) {
            if (due.redraw) {
                // A paced run shows every frame's words, with their changes tinted.
                noteStop();
            }
            return {.active = true,
                    .next = pace_.nextWord(),
                    .redraw = due.redraw,
                    .stop = std::nullopt};
        }
        if (due.events) {
            return {.active = true, .next = clock_(), .redraw = redraw, .stop = std::nullopt};
        }
    }
}

Slice Session::travelSlice() {
    const Clock::time_point until = clock_() + RunPacer::kSlice;
    do {
        if (workbench_.continueTravel(kTravelPiece)) {
            const History::TravelEnd end = workbench_.history().travelEnd();
            if (operation_ == Operation::travel) {
                return finish(StopCause::reached);
            }
            if (end.atFloor) {
                return finish(StopCause::watch);
            }
            return finish(end.atBreakpoint ? StopCause::breakpoint : StopCause::start);
        }
    } while (clock_() < until);
    const Clock::time_point now = clock_();
    const bool redraw = now - lastFrame_ >= WordPace::kFrame;
    if (redraw) {
        lastFrame_ = now;
    }
    return {.active = true, .next = now, .redraw = redraw, .stop = std::nullopt};
}

Slice Session::finish(StopCause cause) {
    const Operation ended = operation_;
    operation_ = Operation::none;
    carried_.reset();
    if (ended == Operation::run && cause == StopCause::breakpoint) {
        RunRequest left = request_;
        left.maxSteps -= ran_;
        carried_ = Carried{.request = left,
                           .goal = goal_,
                           .generation = workbench_.history().generation(),
                           .step = workbench_.position()};
    }
    goal_.reset();
    StopReport report{.cause = cause, .box = std::nullopt, .description = {}};
    switch (ended) {
    case Operation::run:
        rate_ = reached();
        workbench_.endRun();
        loop_.reset();
        if (request_.toLine > 0) {
            workbench_.clearOneShot();
        }
        break;
    case Operation::runBack:
    case Operation::travel:
        workbench_.endTravel();
        workbench_.setOnlyBreakpoint(std::nullopt);
        break;
    case Operation::none:
        break;
    }
    switch (cause) {
    case StopCause::illegal:
        report.box = Workbench::illegalMessage();
        report.description = Workbench::illegalMessage().text;
        break;
    case StopCause::halted:
        report.description = session_text::kHalted;
        break;
    case StopCause::start:
        report.description = session_text::kAtStart;
        break;
    case StopCause::watch:
        report.description = watchedStoreText();
        break;
    case StopCause::stopped:
    case StopCause::breakpoint:
    case StopCause::budget:
    case StopCause::reached:
    case StopCause::stepped:
        break;
    }
    noteStop();
    return {.active = false, .next = clock_(), .redraw = true, .stop = std::move(report)};
}

std::optional<StopReport> Session::chunkStop(std::uint64_t since, bool atBreakpoint) {
    if (!watches_.empty() && watchedStoreSince(since) && findWatchedStore(since)) {
        noteStop();
        return StopReport{
            .cause = StopCause::watch, .box = std::nullopt, .description = watchedStoreText()};
    }
    if (atBreakpoint && breakpointStops()) {
        return StopReport{.cause = StopCause::breakpoint, .box = std::nullopt, .description = {}};
    }
    return std::nullopt;
}

int Session::breakpointLineAtPC() const {
    const Breakpoints& breakpoints = workbench_.breakpoints();
    const int line = breakpoints.lineOf(workbench_.machine().pcAddress());
    return breakpoints.has(line) ? line : 0;
}

bool Session::breakpointStops() {
    const Breakpoints& breakpoints = workbench_.breakpoints();
    if (const std::optional<int> once = breakpoints.oneShot();
        once && breakpoints.lineOf(workbench_.machine().pcAddress()) == *once) {
        return true;
    }
    const auto found = lineStops_.find(breakpointLineAtPC());
    if (found == lineStops_.end()) {
        return true;
    }
    LineStop& stop = found->second;
    if (stop.condition && !stop.condition->holds(workbench_.machine())) {
        return false;
    }
    ++stop.hits;
    return !stop.hit || stop.hit->stopsAt(stop.hits);
}

bool Session::breakpointHolds() const {
    const auto found = lineStops_.find(breakpointLineAtPC());
    return found == lineStops_.end() || !found->second.condition ||
           found->second.condition->holds(workbench_.machine());
}

Session::WatchedStore Session::latestWatchedStore() const {
    const StoreLog& log = workbench_.history().stores();
    WatchedStore latest;
    for (const Watch& watch : watches_) {
        for (std::uint32_t address = watch.first; address <= watch.last; ++address) {
            const std::optional<StoreLog::Store> store = log.last(static_cast<Word>(address));
            if (store && store->step > latest.step) {
                latest = {.step = store->step, .address = static_cast<Word>(address)};
            }
        }
    }
    return latest;
}

bool Session::watchedStoreSince(std::uint64_t since) const {
    return latestWatchedStore().step > since;
}

bool Session::findWatchedStore(std::uint64_t since) {
    // The chunk is searched with the run loop ended, word by word from its start: a store is
    // seen from its word before it runs and from the LCD's count of stores after it; the loop
    // begins again where the search ends. A run nested in another (the window's Run clicked
    // again after a Stop) cannot travel, and stops where the chunk ended.
    const std::uint64_t end = workbench_.position();
    workbench_.endRun();
    const bool searched = workbench_.goTo(since);
    bool found = !searched;
    while (!found && workbench_.position() < end) {
        const std::optional<Word> target = storeTarget(workbench_.machine());
        const std::uint64_t stores = workbench_.lcd().generation();
        workbench_.step();
        if (target && workbench_.lcd().generation() != stores) {
            const Word value = workbench_.machine().dataMem[*target];
            for (const Watch& watch : watches_) {
                found = found || (*target >= watch.first && *target <= watch.last &&
                                  (!watch.value || *watch.value == value));
            }
        }
    }
    const std::optional<Workbench::RunLoop> again = workbench_.pressRun();
    if (operation_ == Operation::run) {
        loop_ = again;
        loop_->stopAtHalt = request_.stopAtHalt;
    }
    return found;
}

std::uint64_t Session::lastWatchedStore() {
    const std::uint64_t now = workbench_.position();
    if (now == 0) {
        return 0;
    }
    // The log one step before holds every earlier store, also to the address this step's word
    // may have stored to.
    workbench_.goTo(now - 1);
    const std::uint64_t latest = latestWatchedStore().step;
    workbench_.goTo(now);
    return latest;
}

std::string Session::watchedStoreText() const {
    const WatchedStore latest = latestWatchedStore();
    if (latest.step == 0 || latest.step != workbench_.position()) {
        return {};
    }
    return session_text::stored(workbench_.machine().dataMem[latest.address], latest.address);
}

std::optional<StopReport> Session::stop() {
    if (!active()) {
        return std::nullopt;
    }
    return finish(StopCause::stopped).stop;
}

Progress Session::progress() const {
    switch (operation_) {
    case Operation::none:
        return {};
    case Operation::run:
        return {.done = ran_,
                .total = request_.maxSteps == std::numeric_limits<std::uint64_t>::max()
                             ? 0
                             : request_.maxSteps};
    case Operation::runBack:
    case Operation::travel:
        break;
    }
    const History::TravelProgress travel = workbench_.history().travelProgress();
    return {.done = travel.done, .total = travel.total};
}

std::optional<std::string> Session::step(std::optional<StopReport>* stop) {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    const RunReport ran = workbench_.step();
    noteStop();
    if (stop) {
        if (ran.end == RunEnd::illegal) {
            *stop = StopReport{.cause = StopCause::illegal,
                               .box = Workbench::illegalMessage(),
                               .description = Workbench::illegalMessage().text};
        } else if (ran.end == RunEnd::halted) {
            *stop = StopReport{.cause = StopCause::halted,
                               .box = std::nullopt,
                               .description = session_text::kHalted};
        } else {
            stop->reset();
        }
    }
    return std::nullopt;
}

std::optional<std::string> Session::stepBack() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    workbench_.stepBack();
    noteStop();
    return std::nullopt;
}

void Session::reset() {
    if (operation_ == Operation::runBack || operation_ == Operation::travel) {
        finish(StopCause::stopped);
    }
    workbench_.reset();
    lastStop_.reset();
    noteStop();
    restartHits();
}

void Session::restartHits() {
    for (auto& [line, stop] : lineStops_) {
        stop.hits = 0;
    }
}

void Session::noteStop() {
    const RegisterState now = registerState(workbench_.machine());
    changes_ = lastStop_ ? changesBetween(*lastStop_, now) : RegisterChanges{};
    lastStop_ = now;
}

ControlStates Session::controls() const {
    if (operation_ == Operation::runBack || operation_ == Operation::travel) {
        return {.assemble = false,
                .run = true,
                .step = false,
                .reset = true,
                .stepBack = false,
                .runBack = false,
                .toCursor = false,
                .timeline = operation_ == Operation::travel,
                .runCaption = kStopCaption};
    }
    return workbench_.controls();
}

View Session::view(Base base) const {
    const Machine& machine = workbench_.machine();
    View view;
    view.texts = workbench_.texts(base);
    view.controls = controls();
    view.changes = changes_;
    view.selectedLine = active() ? 0 : workbench_.selectedLine();
    view.pcLine = machine.lineAtPC();
    view.pcAddress = machine.progPage * 256 + machine.pc();
    view.step = workbench_.position();
    view.steps = workbench_.length();
    const std::optional<Word> store = workbench_.history().lastWordStore();
    view.lastStore = store ? static_cast<int>(*store) : -1;
    view.rate = operation_ == Operation::run ? reached() : rate_;
    view.operation = operation_;
    view.progress = progress();
    view.assembled = workbench_.state() != RunState::notAssembled;
    return view;
}

void Session::beginChunks() {
    const Clock::time_point now = clock_();
    pacer_.begin(now);
    pace_.begin(now, speed_);
    begun_ = now;
    lastFrame_ = now - WordPace::kFrame;
    ran_ = 0;
}

std::uint64_t Session::chunkWords() {
    const std::uint64_t watchedCap =
        watches_.empty() ? std::numeric_limits<std::uint64_t>::max() : kWatchedChunk;
    if (speed_ > 0) {
        const Clock::time_point now = clock_();
        pace_.setRate(now, speed_);
        return std::min(pace_.due(now), watchedCap);
    }
    return std::min(pacer_.chunk(), watchedCap);
}

Session::ChunkDue Session::chunkRan(std::uint64_t words) {
    const Clock::time_point now = clock_();
    ChunkDue due;
    if (speed_ > 0) {
        pace_.ran(words, now);
        due.redraw = pace_.frameDue(now);
        if (due.redraw) {
            pace_.redrawn(now);
        }
        due.events = true;
    } else {
        due.events = pacer_.chunkDone(words, now);
        due.redraw = now - lastFrame_ >= WordPace::kFrame;
        if (due.redraw) {
            lastFrame_ = now;
        }
    }
    if (operation_ != Operation::run) {
        // The window's own loop counts its words here.
        ran_ += words;
    }
    return due;
}

double Session::reached() const {
    const double seconds = std::chrono::duration<double>(clock_() - begun_).count();
    return seconds > 0 ? static_cast<double>(ran_) / seconds : 0.0;
}

} // namespace korin
