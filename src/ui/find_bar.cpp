/*
 * Builds a small search panel for a text pane and runs its searches on the pane's document. The
 * pane's own cursor is the state that finding and replacing share: findNext starts from it and
 * selects the match with it, and replace changes that selection if it still equals the search
 * text, then searches on. Replace All walks the document with separate cursors from the start.
 * Outcomes go to a label through tell.
 */
#include "ui/find_bar.h"

#include "ui/control_descriptions.h"
#include "ui/window_button.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>

namespace korin {
namespace {

QLineEdit* makeField(QWidget* parent, const char* name, const char* hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(false);
    return field;
}

} // namespace

FindBar::FindBar(QWidget* window, QPlainTextEdit* pane)
    : QWidget(window), pane_(pane), findText_(makeField(this, "findText", "Find")),
      next_(makeWindowButton(this, "findNext", "Next")),
      previous_(makeWindowButton(this, "findPrevious", "Previous")),
      replaceText_(makeField(this, "replaceText", "Replace with")),
      replace_(makeWindowButton(this, "replaceOne", "Replace")),
      replaceAll_(makeWindowButton(this, "replaceAll", "Replace All")),
      matchCase_(new QCheckBox("Match case", this)), result_(new QLabel(this)),
      close_(makeWindowButton(this, "findClose", "Close")) {
    setObjectName("findBar");
    setGeometry(kPlace);
    matchCase_->setObjectName("matchCase");
    result_->setObjectName("findResult");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(findText_, 0, 0);
    grid->addWidget(next_, 0, 1);
    grid->addWidget(previous_, 0, 2);
    grid->addWidget(replaceText_, 1, 0);
    grid->addWidget(replace_, 1, 1);
    grid->addWidget(replaceAll_, 1, 2);
    grid->addWidget(matchCase_, 2, 0);
    grid->addWidget(close_, 2, 1, 1, 2);
    // A row of its own: beside "Match case" a count such as "1000 replaced" has no room.
    grid->addWidget(result_, 3, 0, 1, 3);
    // The empty row 4 takes the spare height, so the rows above stay together at the top, also
    // while the replace controls are hidden.
    grid->setRowStretch(4, 1);

    describe(findText_, "Find", "The text to find in the source; Enter finds the next match");
    describe(next_, "Find next", "Selects the next match after the cursor");
    describe(previous_, "Find previous", "Selects the match before the cursor");
    describe(replaceText_, "Replace with", "The text that replaces a match");
    describe(replace_, "Replace", "Replaces the selected match and finds the next one");
    describe(replaceAll_, "Replace all", "Replaces every match in the source");
    describe(matchCase_, "Match case", "Finds only text with the same capital letters");
    describe(result_, "Find result", "How the latest find or replace went");
    describe(close_, "Close find bar", "Closes the find bar; Escape does the same");

    connect(findText_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // clicked carries a checked flag, which a direct connection would hand to findNext as its
    // backward argument; the lambdas set the direction themselves.
    connect(next_, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous_, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(replaceText_, &QLineEdit::returnPressed, this, &FindBar::replace);
    connect(replace_, &QPushButton::clicked, this, &FindBar::replace);
    connect(replaceAll_, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(close_, &QPushButton::clicked, this, &FindBar::close);

    // The parent is the window because a shortcut does not fire while its widget is hidden, and
    // the bar starts hidden.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
    connect(find, &QShortcut::activated, this, [this] { open(false); });
    auto* replacing = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), window);
    connect(replacing, &QShortcut::activated, this, [this] { open(true); });
    // Limited to the bar and its children, so Escape pressed in the pane does not come here.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::close);
    hide();
}

std::vector<QWidget*> FindBar::controls() const {
    return {findText_, next_, previous_, replaceText_, replace_, replaceAll_, matchCase_, close_};
}

void FindBar::open(bool replacing) {
    const QTextCursor cursor = pane_->textCursor();
    // The document is searched block by block, so a text across a line break could not match. A
    // selection of a whole line with its break ends in the next block and is not taken over
    // either; the earlier search text then stays.
    if (cursor.hasSelection() && cursor.document()->findBlock(cursor.selectionStart()) ==
                                     cursor.document()->findBlock(cursor.selectionEnd())) {
        findText_->setText(cursor.selectedText());
    }
    for (QWidget* control : {static_cast<QWidget*>(replaceText_), static_cast<QWidget*>(replace_),
                             static_cast<QWidget*>(replaceAll_)}) {
        // Set both ways, as Ctrl+F on a bar already open for replacing has to hide these again.
        control->setVisible(replacing);
    }
    tell({});
    show();
    raise();
    findText_->setFocus(Qt::ShortcutFocusReason);
    // Typing now replaces the old search text.
    findText_->selectAll();
}

void FindBar::close() {
    hide();
    pane_->setFocus(Qt::OtherFocusReason);
}

QTextDocument::FindFlags FindBar::flags(bool backward) const {
    QTextDocument::FindFlags flags;
    flags.setFlag(QTextDocument::FindBackward, backward);
    // Read at each search, so a change of the check box counts from the next search on without a
    // signal.
    flags.setFlag(QTextDocument::FindCaseSensitively, matchCase_->isChecked());
    return flags;
}

bool FindBar::findNext(bool backward) {
    const QString text = findText_->text();
    if (text.isEmpty()) {
        return false;
    }
    QTextDocument* document = pane_->document();
    // A forward search starts at the end of the selection, a backward one at its start, so the
    // selected match is not found again at once. In "ab ab" with the first "ab" selected, the
    // search starts at 2 and selects 3 to 5.
    QTextCursor found = document->find(text, pane_->textCursor(), flags(backward));
    if (found.isNull()) {
        // Round the end of the text to its other end.
        QTextCursor from(document);
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        // This pass covers the whole text, so a sole match that is already selected is found again
        // and counts as success.
        found = document->find(text, from, flags(backward));
    }
    if (found.isNull()) {
        tell("Not found");
        return false;
    }
    tell({});
    pane_->setTextCursor(found);
    pane_->ensureCursorVisible();
    return true;
}

bool FindBar::selectionMatches() const {
    const Qt::CaseSensitivity sensitivity =
        matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QTextCursor cursor = pane_->textCursor();
    // The whole selection must equal the search text, which protects a selection the user made
    // elsewhere. With "loop" sought, a selected "Loop" passes only while Match case is off.
    return cursor.hasSelection() &&
           cursor.selectedText().compare(findText_->text(), sensitivity) == 0;
}

void FindBar::replace() {
    // Without a matching selection nothing is replaced, and the call just selects the next match
    // for the following press.
    if (selectionMatches()) {
        QTextCursor cursor = pane_->textCursor();
        cursor.insertText(replaceText_->text());
        // textCursor returned a copy, so the moved cursor must be set back. It stands after the
        // inserted text, and findNext goes on from there instead of matching inside the
        // replacement.
        pane_->setTextCursor(cursor);
    }
    findNext();
}

int FindBar::replaceAll() {
    const QString text = findText_->text();
    if (text.isEmpty()) {
        return 0;
    }
    QTextDocument* document = pane_->document();
    QTextCursor edit(document);
    // Edits made through other cursors of the same document join this open block, so one undo
    // takes back all replacements.
    edit.beginEditBlock();
    int count = 0;
    // Each search resumes behind the inserted text and does not wrap, so the loop ends even when
    // the replacement contains the search text: "a" to "aa" turns "aba" into "aabaa" with a count
    // of 2.
    for (QTextCursor found = document->find(text, 0, flags(false)); !found.isNull();
         found = document->find(text, found, flags(false))) {
        found.insertText(replaceText_->text());
        ++count;
    }
    edit.endEditBlock();
    tell(count == 0 ? QString("Not found") : QString("%1 replaced").arg(count));
    return count;
}

void FindBar::tell(const QString& result) {
    result_->setText(result);
}

} // namespace korin
