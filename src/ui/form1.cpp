#include "ui/form1.h"

#include "assembler/assembler.h"
#include "io/output_files.h"
#include "ui/alt_key_filter.h"
#include "ui/breakpoint_marks.h"
#include "ui/breakpoints_tab.h"
#include "ui/change_tints.h"
#include "ui/control_descriptions.h"
#include "ui/debug_controls.h"
#include "ui/debugger.h"
#include "ui/examples_list.h"
#include "ui/find_bar.h"
#include "ui/focus_return.h"
#include "ui/go_to_line.h"
#include "ui/hand_inputs.h"
#include "ui/help_tab.h"
#include "ui/hover_help.h"
#include "ui/lcd_inspector.h"
#include "ui/lcd_view.h"
#include "ui/line_heat.h"
#include "ui/line_numbers.h"
#include "ui/line_selection.h"
#include "ui/live_errors.h"
#include "ui/memory_view.h"
#include "ui/message_box.h"
#include "ui/open_save.h"
#include "ui/program_view.h"
#include "ui/shortcuts.h"
#include "ui/side_panel.h"
#include "ui/source_editor.h"
#include "ui/source_highlighter.h"
#include "ui/source_text.h"
#include "ui/speed_control.h"
#include "ui/status_line.h"
#include "ui/step_field.h"
#include "ui/subroutines.h"
#include "ui/tab_indent.h"
#include "ui/tests_tab.h"
#include "ui/theme.h"
#include "ui/timeline.h"
#include "ui/value_forms.h"
#include "ui/window_button.h"
#include "ui/word_picture_tab.h"
#include "ui/zoom.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace korin {
namespace {

constexpr const char* kErrorTitle = "Error!";
constexpr const char* kPcLineGroup = "pcLine";
// The mark of a title whose window holds edits, where the toolkit's own mark would stand.
constexpr const char* kModifiedMark = "*";
constexpr double kPointSize = 8.25;

/// Dispatches the queued events. One pass of the event dispatcher serves only some of its
/// sources, so passes repeat until one finds nothing; a flood of new events gets at most one
/// slice of time, so a run still makes progress.
void processPendingEvents() {
    constexpr int kLimitMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(RunPacer::kSlice).count();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kLimitMs);
}

/// The face the displays and the source pane need so that digits stand under their field names.
QFont fixedFont() {
    QFont font;
    font.setFamilies({"Courier New", "Liberation Mono"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(kPointSize);
    return font;
}

/// The classic dialog face, at the size the pixel layout of the window was made for.
QFont dialogFont() {
    QFont font;
    font.setFamilies({"Microsoft Sans Serif", "Arial", "Liberation Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kPointSize);
    return font;
}

/// A Windows-1252 text of the machine or the assembler, CR LF line ends, as window text.
QString machineText(std::string_view text) {
    return toPaneText(fromWindows1252(text));
}

template <class Box = QPlainTextEdit>
Box* makeTextBox(QWidget* parent, const char* name, const QRect& place) {
    auto* box = new Box(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setTabChangesFocus(true);
    return box;
}

QPlainTextEdit* makeDisplay(QWidget* parent, const char* name, const QRect& place) {
    QPlainTextEdit* box = makeTextBox(parent, name, place);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption,
                        const QRect& place) {
    QPushButton* button = makeWindowButton(parent, name, caption);
    button->setGeometry(place);
    return button;
}

/// A label sizes itself to its caption at its place.
void makeLabel(QWidget* parent, const char* name, const char* caption, QPoint place) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(place);
    label->resize(label->sizeHint());
}

} // namespace

Form1::Form1(const QString& directory, QWidget* parent)
    : QWidget(parent), data_(DataDirectory::choose(directory)), source_(data_.path) {
    layOut();
    load();
    testsTab_->findTestsFor(source_.path());
    recovery_ = new Recovery(
        progWin_, [this] { return SourceFile::bytesOf(paneText()) != savedBytes_; },
        [this] { return document_; });
    if (std::optional<Recovery::Kept> kept = recovery_->claimLeft()) {
        MessageBox::onceShown(this, [this, kept = std::move(*kept)] { offerRecovery(kept); });
    }
}

void Form1::travelToCaseEnd(int index) {
    const std::optional<TestFile>& tests = testsTab_->tests();
    if (!tests || index < 0 || static_cast<std::size_t>(index) >= tests->cases.size() ||
        workbench_.running() || !assembleClick()) {
        return;
    }
    const TestCase& test = tests->cases[static_cast<std::size_t>(index)];
    if (session_.runCase(test.given, test.steps)) {
        return;
    }
    updateRegDisp();
    debugger_->noteStop();
}

void Form1::offerRecovery(Recovery::Kept kept) {
    const auto savedOf = [this](const Recovery::Kept& text) {
        return text.document.isEmpty()
                   ? programBytes_
                   : SourceFile::bytesOf(SourceFile::loadFile(text.document).paneText);
    };
    // The text the document holds was saved after all; the next one left is offered instead.
    while (SourceFile::bytesOf(kept.paneText) == savedOf(kept)) {
        recovery_->dropClaimed();
        std::optional<Recovery::Kept> next = recovery_->claimLeft();
        if (!next) {
            return;
        }
        kept = std::move(*next);
    }
    MessageBox box(this, QGuiApplication::applicationDisplayName(),
                   QString("The window did not close normally last time. Restore the text it "
                           "had not saved to %1?")
                       .arg(kept.document.isEmpty() ? QString(SourceFile::kFileName)
                                                    : QFileInfo(kept.document).fileName()),
                   QMessageBox::RestoreDefaults | QMessageBox::Discard);
    box.button(QMessageBox::RestoreDefaults)->setText("&Restore");
    box.setDefaultButton(QMessageBox::RestoreDefaults);
    if (box.exec() != QMessageBox::RestoreDefaults) {
        recovery_->dropClaimed();
        return;
    }
    const std::vector<int> breakpoints =
        settings_.breakpoints(kept.document.isEmpty() ? source_.path() : kept.document);
    document_ = kept.document;
    savedBytes_ = savedOf(kept);
    replacePane(kept.paneText);
    debugger_->setBreakpoints(breakpoints);
    showChanges();
    // The text is this window's to keep now; the file it came from goes once this one has it.
    recovery_->keepNow();
    recovery_->dropClaimed();
}

Form1::~Form1() {
    // The controls go while the machine and the settings they use are still here; what they
    // report on the way says nothing of the breakpoints to keep.
    restoring_ = true;
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

void Form1::layOut() {
    setObjectName("Form1");
    setWindowTitle(kCaption);
    setFont(dialogFont());
    // Without a window manager to maximise it, and once restored, the window shows the whole
    // layout (or as much as the screen holds, scrolled).
    resize(Zoom::normalSize(screen()));

    progWin_ = makeTextBox<SourceEditor>(this, "progWin", {8, 72, 265, 537});
    progWin_->setFont(fixedFont());
    new AltKeyFilter(progWin_);
    paneLines_ = new PaneLines(progWin_->document());
    keepSelectionShown();

    assemble_ = makeButton(this, "Assemble", "&Assemble", {8, 16, 65, 25});
    runProg_ = makeButton(this, "runProg", "&Run", {80, 16, 65, 25});
    runProg_->setEnabled(false);
    regDisp_ = makeDisplay(this, "regDisp", {280, 72, 153, 121});
    regDisp_->setFont(fixedFont());
    picture1_ = new LcdView(workbench_.lcd(), this);
    picture1_->setObjectName("Picture1");
    picture1_->setGeometry(440, 72, LcdView::kBoxSize, LcdView::kBoxSize);
    flagDisp_ = makeDisplay(this, "flagDisp", {280, 224, 81, 35});
    stepProg_ = makeButton(this, "stepProg", "&Step", {152, 16, 65, 25});
    stepProg_->setEnabled(false);
    resetProg_ = makeButton(this, "resetProg", "R&eset", {232, 16, 65, 25});
    makeLabel(this, "Label1", "Source", {8, 56});
    makeLabel(this, "Label3", "Registers", {280, 56});
    makeLabel(this, "Label4", "LCD", {440, 56});
    makeLabel(this, "Label5", "Flags", {280, 208});

    baseSelector_ = new QButtonGroup(this);
    baseSelector_->setObjectName("baseSelector");
    const std::array<const char*, 3> captions{"&Decimal", "&Hexadecimal", "&Binary"};
    std::array<QRadioButton*, 3> options{};
    for (int index = 0; index < 3; ++index) {
        auto* option = new QRadioButton(captions[static_cast<std::size_t>(index)], this);
        option->setObjectName(QString("baseSelector(%1)").arg(index));
        option->setGeometry(280, 280 + 16 * index, 81, 17);
        // This style's indicator is wider than the classic one; with its usual gap the
        // 81 pixels would cut off the end of "Hexadecimal".
        option->setStyleSheet("QRadioButton { spacing: 2px; }");
        baseSelector_->addButton(option, index);
        options[static_cast<std::size_t>(index)] = option;
    }
    options[0]->setChecked(true);

    instructionDisp_ = makeDisplay(this, "instructionDisp", {280, 368, 153, 41});
    instructionDisp_->setFont(fixedFont());
    makeLabel(this, "Label2", "Instruction at PC", {280, 352});

    const std::array<QWidget*, 12> tabOrder{progWin_,   assemble_,  runProg_,   regDisp_,
                                            picture1_,  flagDisp_,  stepProg_,  resetProg_,
                                            options[0], options[1], options[2], instructionDisp_};
    for (std::size_t n = 1; n < tabOrder.size(); ++n) {
        setTabOrder(tabOrder[n - 1], tabOrder[n]);
    }
    sidePanel_ = new SidePanel(this);
    setTabOrder(instructionDisp_, sidePanel_);
    progWin_->setFocus();

    connect(assemble_, &QPushButton::clicked, this, &Form1::assembleClick);
    connect(runProg_, &QPushButton::clicked, this, &Form1::runProgClick);
    connect(stepProg_, &QPushButton::clicked, this, &Form1::stepProgClick);
    connect(resetProg_, &QPushButton::clicked, this, &Form1::resetCommand);
    connect(baseSelector_, &QButtonGroup::idClicked, this, &Form1::updateRegDisp);
    addDebugger();
    addEditorFeatures();
}

void Form1::addDebugger() {
    debugger_ = new Debugger(
        session_, [this] { return base(); }, this);
    connect(debugger_, &Debugger::travelled, this, &Form1::updateRegDisp);
    connect(debugger_, &Debugger::controlsChanged, this, &Form1::applyControls);
    connect(baseSelector_, &QButtonGroup::idClicked, debugger_, &Debugger::noteBase);

    auto* marks = new BreakpointMarks(progWin_, *debugger_);
    // Its layer right of the marks' and its tints under theirs, which they set later.
    new LineHeat(progWin_, *debugger_, [this](int line) { return paneLine(line); });
    auto* controls = new DebugControls(*debugger_, *marks, stepProg_, [this] { runProgClick(); });
    auto* timeline = new Timeline(*debugger_, stepProg_);
    new LcdInspector(*debugger_, picture1_);
    new ChangeTints(*debugger_, regDisp_, flagDisp_);
    speed_ = new SpeedControl(*debugger_, this);
    // The line as it was assembled: the pane's may have changed since.
    const auto lineText = [this](int line) {
        return line <= assembledLines_.size()
                   ? assembledLines_[line - 1]
                   : progWin_->document()->findBlockByNumber(line - 1).text();
    };
    auto* program = new ProgramView(*debugger_, lineText, sidePanel_);
    sidePanel_->addTab(program, "Program");
    auto* memory = new MemoryView(*debugger_, sidePanel_);
    sidePanel_->addTab(memory, "Memory");

    const std::array<QWidget*, 7> tabOrder{
        sidePanel_,         controls->stepBack(), controls->runBack(), controls->runToCursor(),
        timeline->slider(), timeline->field(),    speed_->field()};
    for (std::size_t n = 1; n < tabOrder.size(); ++n) {
        setTabOrder(tabOrder[n - 1], tabOrder[n]);
    }

    auto* keys = new Shortcuts(this);
    keys->bind(Qt::Key_F3, assemble_, "Assemble");
    keys->bind(Qt::Key_F5, runProg_, "Run or stop");
    keys->bind(Qt::Key_F7, stepProg_, "Step");
    keys->bind(Qt::Key_F8, controls->stepBack(), "Step back");
    keys->bind(Qt::SHIFT | Qt::Key_F8, controls->runBack(),
               "Run back to the last breakpoint or the start");
    keys->bind(Qt::CTRL | Qt::Key_F10, controls->runToCursor(), "Run to the cursor's line");
    keys->bind(Qt::Key_F12, resetProg_, "Reset");
    keys->bind(
        Qt::Key_F9, [this, marks] { debugger_->toggleBreakpoint(marks->caretLine()); }, program,
        "Toggle the breakpoint of the cursor's line");
    keys->bind(
        Qt::CTRL | Qt::SHIFT | Qt::Key_F9, [this] { debugger_->clearBreakpoints(); }, program,
        "Remove all breakpoints");

    auto* subroutines = new Subroutines(*debugger_, stepProg_, *keys, lineText,
                                        [this](int line) { selectLine(paneLine(line)); });
    setTabOrder(controls->runToCursor(), subroutines->stepOver());
    setTabOrder(subroutines->stepOver(), subroutines->stepOut());
}

void Form1::addEditorFeatures() {
    new LineNumbers(progWin_);
    auto* highlighter = new SourceHighlighter(progWin_->document());
    onPaletteChange(progWin_, [highlighter] { highlighter->rehighlight(); });
    new TabIndent(progWin_);
    auto* status = new StatusLine(this);
    status_ = status;
    auto* hand = new HandInputs(*debugger_, regDisp_, flagDisp_, status);
    hand->takePixels(picture1_);
    hand->takeWords(sidePanel_->findChild<MemoryView*>()->table());
    new RegisterTips(workbench_.machine(), regDisp_);
    connect(debugger_, &Debugger::told, status, &StatusLine::setStopNote);
    // A Reset or an Assemble starts the run again: the last stop is gone with it.
    connect(debugger_, &Debugger::restarted, status, [status] { status->setStopNote({}); });
    status->setDirectoryNote(data_.note);
    auto* live = new LiveErrors(progWin_, status);
    new HoverHelp(progWin_, [live] { return live->latest(); });
    auto* find = new FindBar(this, progWin_);
    new GoToLine(this, progWin_);
    auto* files = new OpenSave(
        this, [this] { return paneText(); }, [this] { return settleEdits(); }, status,
        source_.directory());
    files->setRecentFiles(settings_.recentFiles());
    const auto noteRecent = [this, files](const QString& file) {
        settings_.noteRecentFile(file);
        files->setRecentFiles(settings_.recentFiles());
    };
    connect(files, &OpenSave::opened, this,
            [this, noteRecent](const QString& file, const QString& text) {
                const std::vector<int> kept = settings_.breakpoints(file);
                document_ = file;
                replacePane(text);
                debugger_->setBreakpoints(kept);
                savedBytes_ = SourceFile::bytesOf(paneText());
                noteRecent(file);
                testsTab_->findTestsFor(file);
                showChanges();
            });
    connect(files, &OpenSave::savedAs, this,
            [this, noteRecent](const QString& file, const QByteArray& bytes) {
                document_ = file;
                savedBytes_ = bytes;
                keepBreakpoints();
                noteRecent(file);
                showChanges();
            });
    auto* help = new HelpTab(sidePanel_);
    testsTab_ = new TestsTab(sidePanel_, [this] {
        const QString name = QFileInfo(documentPath()).fileName();
        return std::pair{SourceFile::bytesOf(paneText()).toStdString(), name};
    });
    connect(testsTab_, &TestsTab::travelRequested, this, &Form1::travelToCaseEnd);
    new WordPictureTab(*debugger_, *sidePanel_->findChild<ProgramView*>(), sidePanel_);
    new BreakpointsTab(*debugger_, sidePanel_);
    sidePanel_->addTab(findChild<CallStackView*>(), "Calls");
    connect(help->examples(), &ExamplesList::chosen, this,
            [this, status](const QString& name, const QString& text) {
                if (settleEdits()) {
                    // An example has no file of its own: program.txt is the document again.
                    document_.clear();
                    replacePane(text);
                    savedBytes_ = programBytes_;
                    status->setFileNote("Example " + name);
                    testsTab_->findTestsForExample(name);
                    showChanges();
                }
            });
    auto* zoom = new Zoom(this, sidePanel_);
    auto* theme = new Theme(this);
    keepSettings(zoom, theme);
    connect(theme, &Theme::changed, this, &Form1::keepSelectionShown);
    onPaletteChange(progWin_, [this] { markPcLine(markedLine_); });
    describeControls(this);

    // After the debugger's controls, which follow the panel.
    QWidget* previous = speed_->field();
    std::vector<QWidget*> chain{theme->toggle(), files->openButton(), files->saveAsButton(),
                                status};
    for (QWidget* control : find->controls()) {
        chain.push_back(control);
    }
    for (QWidget* next : chain) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void Form1::keepSettings(Zoom* zoom, Theme* theme) {
    if (const std::optional<int> percent = settings_.zoomPercent()) {
        zoom->setPercent(*percent);
    }
    connect(zoom, &Zoom::zoomed, this, [this](int percent) { settings_.setZoomPercent(percent); });
    if (const std::optional<bool> dark = settings_.darkTheme()) {
        theme->setDark(*dark);
    }
    connect(theme, &Theme::changed, this, [this](bool dark) { settings_.setDarkTheme(dark); });
    speed_->field()->setValue(settings_.speed());
    connect(speed_->field(), &QSpinBox::valueChanged, this,
            [this](int rate) { settings_.setSpeed(rate); });
    sidePanel_->setCurrentIndex(std::clamp(settings_.panelTab(), 0, sidePanel_->count() - 1));
    connect(sidePanel_, &QTabWidget::currentChanged, this,
            [this](int index) { settings_.setPanelTab(index); });
    connect(debugger_, &Debugger::breakpointsChanged, this, &Form1::keepBreakpoints);
}

QString Form1::documentPath() const {
    return document_.isEmpty() ? source_.path() : document_;
}

void Form1::keepBreakpoints() {
    if (restoring_) {
        return;
    }
    const std::set<int>& lines = workbench_.breakpoints().lines();
    settings_.setBreakpoints(documentPath(), std::vector<int>(lines.begin(), lines.end()));
}

void Form1::load() {
    setWindowState(windowState() | Qt::WindowMaximized);
    const SourceFile::Loaded loaded = source_.load();
    if (loaded.error) {
        MessageBox::tellOnceShown(this, kErrorTitle, *loaded.error);
    }
    const std::vector<int> kept = settings_.breakpoints(documentPath());
    replacePane(loaded.paneText);
    debugger_->setBreakpoints(kept);
    sourceUnread_ = loaded.unread;
    programBytes_ = SourceFile::bytesOf(paneText());
    savedBytes_ = programBytes_;
    connect(progWin_->document(), &QTextDocument::contentsChanged, this, &Form1::showChanges);
}

void Form1::replacePane(const QString& text) {
    // The edit says nothing of the breakpoints of either text's file.
    restoring_ = true;
    progWin_->setPlainText(text);
    restoring_ = false;
    // The machine's lines name lines of the text that left.
    assembledStarts_.clear();
    // The breakpoints belonged to the lines of the text that left. The machine and its
    // history stay, as after any edit, until the next Assemble.
    debugger_->clearBreakpoints();
}

void Form1::keepSelectionShown() {
    // The selected source line stays highlighted while the user works with the buttons.
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    progWin_->setPalette(palette);
}

QString Form1::paneText() const {
    return fromDocumentText(progWin_->document()->toRawText());
}

std::optional<QByteArray> Form1::saveProg() {
    if (sourceUnread_) {
        // The pane does not hold what the file holds, so replacing it may lose a program.
        MessageBox box(this, QGuiApplication::applicationDisplayName(),
                       "program.txt could not be read when the window opened. Replace it with "
                       "the source in the window?",
                       QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            return std::nullopt;
        }
    }
    SourceFile::Saved saved = source_.save(paneText());
    if (saved.error) {
        MessageBox::tell(this, kErrorTitle, *saved.error);
        return std::nullopt;
    }
    sourceUnread_ = false;
    programBytes_ = saved.bytes;
    if (document_.isEmpty()) {
        savedBytes_ = saved.bytes;
    }
    showChanges();
    return std::move(saved.bytes);
}

Base Form1::base() const {
    switch (baseSelector_->checkedId()) {
    case 1:
        return Base::hexadecimal;
    case 2:
        return Base::binary;
    default:
        return Base::decimal;
    }
}

void Form1::updateRegDisp() {
    showDisplays(workbench_.refresh(base()));
}

Form1::Caret Form1::caret() const {
    const QTextCursor cursor = progWin_->textCursor();
    return {cursor.position(), cursor.anchor(), progWin_->document()->revision()};
}

void Form1::showDisplays(const DisplayTexts& texts) {
    if (workbench_.running() || keepCaret_) {
        // The user may be typing: the line of PC is marked, and the text cursor and the
        // user's selection stay; the line is selected once the run ends.
        markPcLine(paneLine(workbench_.machine().lineAtPC()));
    } else {
        markPcLine(0);
        selectLine(paneLine(workbench_.selectedLine()));
    }
    regDisp_->setPlainText(machineText(texts.registers));
    flagDisp_->setPlainText(machineText(texts.flags));
    instructionDisp_->setPlainText(machineText(texts.instruction));
    // Every reset and the end of every run come through here, so the LCD is shown as it is.
    picture1_->refresh();
}

void Form1::applyControls() {
    const ControlStates controls = session_.controls();
    assemble_->setEnabled(controls.assemble);
    stepProg_->setEnabled(controls.step);
    runProg_->setEnabled(controls.run);
    runProg_->setText(controls.runCaption.c_str());
}

void Form1::markPcLine(int n) {
    markedLine_ = n;
    QList<QTextEdit::ExtraSelection> marks;
    if (const QTextBlock block = progWin_->document()->findBlockByNumber(n - 1);
        n > 0 && block.isValid()) {
        marks.append(lineTint(block, markColours(progWin_->palette()).pcTint));
    }
    progWin_->setSelectionGroup(kPcLineGroup, marks);
}

void Form1::selectLine(int n) {
    const std::optional<PaneRange> range = paneLines_->lineRange(n);
    if (!range) {
        return;
    }
    QTextCursor cursor = progWin_->textCursor();
    cursor.setPosition(range->start);
    cursor.setPosition(range->end, QTextCursor::KeepAnchor);
    progWin_->setTextCursor(cursor);
}

void Form1::noteAssembledText() {
    assembledBytes_ = SourceFile::bytesOf(paneText());
    assembledLines_.clear();
    assembledStarts_.clear();
    for (QTextBlock block = progWin_->document()->begin(); block.isValid(); block = block.next()) {
        assembledLines_.append(block.text());
        assembledStarts_.emplace_back(block);
    }
    // The end of the text, after the last line.
    QTextCursor end(progWin_->document());
    end.movePosition(QTextCursor::End);
    assembledStarts_.push_back(end);
}

int Form1::paneLine(int n) const {
    if (!assembledBytes_) {
        return n;
    }
    if (n < 1 || n >= static_cast<int>(assembledStarts_.size())) {
        return 0;
    }
    // The cursors of deleted lines meet the cursor after them: a line is gone when its start
    // is where the next line (or the end of the text) now starts.
    const QTextCursor& start = assembledStarts_[static_cast<std::size_t>(n - 1)];
    return start.position() == assembledStarts_[static_cast<std::size_t>(n)].position()
               ? 0
               : start.blockNumber() + 1;
}

void Form1::showChanges() {
    const QByteArray bytes = SourceFile::bytesOf(paneText());
    const bool changed = assembledBytes_ && bytes != *assembledBytes_;
    status_->setChangeNote(changed ? QString(kChangedNote) : QString());
    setWindowTitle(changed || bytes != savedBytes_ ? QString(kCaption) + kModifiedMark
                                                   : QString(kCaption));
}

void Form1::resetCommand() {
    debugger_->reset();
    updateRegDisp();
    debugger_->noteStop();
}

bool Form1::assembleClick() {
    resetCommand();
    const std::optional<QByteArray> source = saveProg();
    if (!source) {
        return false;
    }
    noteAssembledText();
    const AssembleReport report = debugger_->assemble(
        std::string_view(source->constData(), static_cast<std::size_t>(source->size())));
    if (report.error) {
        const Diagnostic& error = *report.error;
        const QString title = machineText(assemblyErrorTitle(error.kind));
        const QString text = toPaneText(QString::fromStdString(error.message));
        // A line error shows the box, resets and then selects the line; pass two's errors
        // select the line first and leave the machine as pass two left it.
        if (error.kind == DiagnosticKind::badLine) {
            MessageBox::tell(this, title, text);
            debugger_->resetAfterLineError();
            showDisplays(workbench_.texts(base()));
            debugger_->noteStop();
        } else {
            selectLine(workbench_.selectedLine());
            MessageBox::tell(this, title, text);
        }
        return false;
    }
    if (const std::optional<Diagnostic> failed =
            writeOutputFiles(workbench_.machine(), report.words, toPath(source_.directory()))
                .failure) {
        const QString file = QDir::toNativeSeparators(QFile::decodeName(failed->file.c_str()));
        MessageBox::tell(
            this, kErrorTitle,
            QString("Cannot write %1\n%2").arg(file, QString::fromLocal8Bit(failed->message)));
        return false;
    }
    workbench_.completeAssembly();
    applyControls();
    showChanges();
    // The displays still show the opening reset; the first Step executes the program's first
    // word, so they show that and its line.
    updateRegDisp();
    debugger_->noteStop();
    return true;
}

void Form1::runProgClick() {
    if (session_.active()) {
        // Stop ends a travel of the history (Run Back, a jump) at once.
        session_.stop();
        return;
    }
    FocusReturn focus(this);
    if (!workbench_.running()) {
        caretAtRun_ = caret();
    }
    const std::optional<Workbench::RunLoop> loop = workbench_.pressRun();
    if (!loop) {
        // Stop: the active loop further down the call stack ends at its next test.
        return;
    }
    applyControls();
    focus.noteDisabled();

    speed_->beginRun();
    std::optional<StopReport> stop;
    for (;;) {
        // Stops arrive only while events are dispatched, so between two dispatch points the
        // words run as one chunk; its last word is left unadvanced for the dispatch point. A
        // paced run runs the words due by the clock, shows them once a screen frame and
        // dispatches the events while it waits for the next word.
        const bool paced = !loop->stepping && speed_->paced();
        const std::uint64_t since = workbench_.position();
        const RunResult ran = workbench_.runChunk(*loop, speed_->wordsDue());
        const Session::ChunkDue due = speed_->ran(ran.steps);
        if (ran.end == RunEnd::illegal) {
            picture1_->repaintNow(); // the box shows over the stores made since the last events
            const Message message = Workbench::illegalMessage();
            MessageBox::tell(this,
                             message.title.empty() ? QGuiApplication::applicationDisplayName()
                                                   : machineText(message.title),
                             machineText(message.text));
            selectLine(paneLine(workbench_.selectedLine()));
            break;
        }
        if (!paced && due.events) {
            dispatchEvents();
            if (closed_) {
                // The window was closed from inside the dispatch: the program ends and this
                // loop never resumes.
                return;
            }
        }
        bool goesOn = workbench_.advance(*loop);
        if (workbench_.goesOn(*loop)) {
            // The session decides whether a watched store or a breakpoint word stops the run:
            // a condition or a hit count may let it go on.
            stop = session_.chunkStop(since, !goesOn);
            goesOn = !stop;
        }
        if (!goesOn) {
            break;
        }
        if (paced) {
            if (due.redraw) {
                updateRegDisp();
                debugger_->noteStop();
                speed_->redrawn();
            }
            if (!speed_->waitForNextWord(
                    [this, &loop] { return !closed_ && workbench_.goesOn(*loop); })) {
                if (closed_) {
                    return;
                }
                break;
            }
            session_.eventsDone();
        }
    }
    // No Stop was asked: the run stopped by itself, at a breakpoint.
    const bool stoppedItself = workbench_.goesOn(*loop);
    workbench_.endRun();
    if (!workbench_.running()) {
        status_->setStopNote(stop ? machineText(stop->description) : QString());
    }
    speed_->endRun(!loop->stepping);
    // Typing during the run goes on where the user typed: a stop that came by itself then
    // marks the line of PC rather than selecting it over the user's caret.
    keepCaret_ = stoppedItself && !workbench_.running() && caret() != caretAtRun_;
    updateRegDisp();
    keepCaret_ = false;
    applyControls();
    debugger_->noteStop();
    focus.restore();
}

void Form1::stepProgClick() {
    FocusReturn focus(this);
    workbench_.beginStep();
    applyControls();
    focus.noteDisabled();
    runProgClick();
    if (closed_) {
        return;
    }
    workbench_.endStep();
    applyControls();
    focus.restore(); // before the events, so that a queued Space or Enter steps again
    processPendingEvents();
}

void Form1::dispatchEvents() {
    // Painted before the events, so that a box a handler opens shows over the current picture.
    picture1_->repaintNow();
    processPendingEvents();
    session_.eventsDone();
}

bool Form1::settleEdits() {
    // Unsaved: a save would write other bytes than the document holds.
    if (SourceFile::bytesOf(paneText()) == savedBytes_) {
        return true;
    }
    const QString name =
        document_.isEmpty() ? QString(SourceFile::kFileName) : QFileInfo(document_).fileName();
    MessageBox box(this, QGuiApplication::applicationDisplayName(),
                   QString("Save changes to %1?").arg(name),
                   QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    return answer == QMessageBox::Discard || (answer == QMessageBox::Save && saveDocument());
}

bool Form1::saveDocument() {
    if (document_.isEmpty()) {
        return saveProg().has_value();
    }
    SourceFile::Saved saved = SourceFile::saveFile(document_, paneText());
    if (saved.error) {
        MessageBox::tell(this, kErrorTitle, *saved.error);
        return false;
    }
    savedBytes_ = std::move(saved.bytes);
    showChanges();
    return true;
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!settleEdits()) {
        // A run in progress goes on; a failed save was reported and keeps the window.
        event->ignore();
        return;
    }
    closed_ = true;
    session_.stop(); // a travel in progress ends here
    recovery_->discard();
    event->accept();
}

} // namespace korin
