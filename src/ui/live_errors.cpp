/*
 * Checks the pane's text shortly after its last change and shows the outcome in the status line
 * and as a wavy underline. A change restarts a single-shot timer whose timeout runs checkNow(),
 * which skips text equal to the last text checked. Otherwise it replaces latest_, from which
 * latest() and the redrawing after a palette change are served.
 */
#include "ui/live_errors.h"

#include "ui/go_to_line.h"
#include "ui/source_editor.h"
#include "ui/source_file.h"
#include "ui/source_text.h"
#include "ui/status_line.h"
#include "ui/theme.h"

#include <QTextBlock>

namespace korin {

LiveErrors::LiveErrors(SourceEditor* pane, StatusLine* status)
    : QObject(pane), pane_(pane), status_(status) {
    setObjectName("liveErrors");
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &LiveErrors::checkNow);
    // Starting a running timer begins its interval anew, so a check waits for 300 ms without a
    // change.
    connect(pane->document(), &QTextDocument::contentsChanged, &timer_,
            qOverload<>(&QTimer::start));
    connect(status, &StatusLine::lineChosen, this,
            [this](int line) { putCursorOnLine(pane_, line); });
    onPaletteChange(pane, [this] {
        if (latest_) {
            underline(latest_->errorLine);
        }
    });
}

void LiveErrors::checkNow() {
    timer_.stop();
    // The bytes Assemble would save and read back.
    QByteArray source = SourceFile::bytesOf(fromDocumentText(pane_->document()->toRawText()));
    if (checked_ == source) {
        return; // only the formats changed
    }
    latest_ = checker_.check(
        std::string_view(source.constData(), static_cast<std::size_t>(source.size())));
    checked_ = std::move(source);
    status_->setCheck(QString::fromStdString(latest_->text), latest_->errorLine);
    underline(latest_->errorLine);
}

// The pointer leads into latest_, so it must not be kept across a check that finds new text.
const AssemblyResult* LiveErrors::latest() const {
    return latest_ ? &latest_->result : nullptr;
}

// A line of 0 or less, or one beyond the document, gives the group an empty list.
void LiveErrors::underline(int line) {
    QList<QTextEdit::ExtraSelection> selections;
    if (const QTextBlock block = pane_->document()->findBlockByNumber(line - 1);
        line > 0 && block.isValid()) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(block);
        selection.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        selection.format.setUnderlineColor(markColours(pane_->palette()).error);
        selections.append(selection);
    }
    pane_->setSelectionGroup(kSelectionGroup, selections);
}

} // namespace korin
