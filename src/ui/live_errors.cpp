#include "ui/live_errors.h"

#include "ui/go_to_line.h"
#include "ui/source_editor.h"
#include "ui/source_file.h"
#include "ui/source_text.h"
#include "ui/status_line.h"
#include "ui/theme.h"

#include <QTextBlock>
#include <algorithm>

namespace korin {

LiveErrors::LiveErrors(SourceEditor* pane, StatusLine* status)
    : QObject(pane), pane_(pane), status_(status) {
    setObjectName("liveErrors");
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &LiveErrors::checkNow);
    connect(pane->document(), &QTextDocument::contentsChanged, &timer_,
            qOverload<>(&QTimer::start));
    connect(status, &StatusLine::lineChosen, this,
            [this](int line) { putCursorOnLine(pane_, line); });
    onPaletteChange(pane, [this] {
        if (latest_) {
            underline(latest_->errors);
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
    underline(latest_->errors);
}

// The pointer leads into latest_, so it must not be kept across a check that finds new text.
const AssemblyResult* LiveErrors::latest() const {
    return latest_ ? &latest_->result : nullptr;
}

void LiveErrors::underline(const std::vector<Diagnostic>& errors) {
    QList<QTextEdit::ExtraSelection> selections;
    for (const Diagnostic& error : errors) {
        const QTextBlock block = pane_->document()->findBlockByNumber(error.line - 1);
        if (!block.isValid() || !error.span) {
            continue;
        }
        // A missing token's point is shown under the character before it.
        const int length = std::max(error.span->length, 1);
        const int column = std::max(error.span->column - (error.span->length == 0 ? 1 : 0), 0);
        const QString text = block.text();
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(block);
        selection.cursor.setPosition(block.position() + unitOfColumn(text, column));
        selection.cursor.setPosition(block.position() + unitOfColumn(text, column + length),
                                     QTextCursor::KeepAnchor);
        selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        selection.format.setUnderlineColor(markColours(pane_->palette()).error);
        selections.append(selection);
    }
    pane_->setSelectionGroup(kSelectionGroup, selections);
}

} // namespace korin
