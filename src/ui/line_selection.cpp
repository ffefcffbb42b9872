#include "ui/line_selection.h"

#include "ui/source_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace korin {
namespace {

bool breakAt(QStringView text, qsizetype index) {
    return index + 1 < text.size() && text[index] == u'\r' && text[index + 1] == u'\n';
}

/// The length from `start` up to and including the CR of the first CR LF at or after `from`.
int lengthToBreak(QStringView text, qsizetype from, int start) {
    for (qsizetype index = from; index + 1 < text.size(); ++index) {
        if (breakAt(text, index)) {
            return static_cast<int>(index) + 1 - start;
        }
    }
    return kSelectToEnd;
}

} // namespace

std::optional<TextRange> crlfLineRange(QStringView crlfText, int n) {
    if (n < 1 || crlfText.size() < 2) {
        return std::nullopt;
    }
    if (n == 1) {
        return TextRange{0, lengthToBreak(crlfText, 0, 0)};
    }
    int count = 0;
    // The scan stops on the CR that ends line n - 1; the selection starts with the LF after it.
    for (qsizetype index = 0; index + 1 < crlfText.size(); ++index) {
        if (breakAt(crlfText, index)) {
            ++count;
        }
        if (count == n - 1) {
            const int start = static_cast<int>(index) + 1;
            return TextRange{start, lengthToBreak(crlfText, index + 2, start)};
        }
    }
    return std::nullopt;
}

std::optional<PaneRange> paneLineRange(QStringView paneText, int n) {
    const QString crlf = toCrLfText(paneText);
    const std::optional<TextRange> range = crlfLineRange(crlf, n);
    if (!range) {
        return std::nullopt;
    }
    // A CR LF offset o sits after o characters; each complete CR LF before it is one pane
    // character, so o - (line breaks whose LF lies before o) is the pane position.
    const auto toPane = [&](qsizetype offset) {
        offset = std::min(offset, crlf.size());
        qsizetype breaks = 0;
        for (qsizetype index = 1; index < offset; ++index) {
            if (crlf[index] == u'\n' && crlf[index - 1] == u'\r') {
                ++breaks;
            }
        }
        return static_cast<int>(offset - breaks);
    };
    return PaneRange{toPane(range->start), toPane(qsizetype{range->start} + range->length)};
}

PaneLines::PaneLines(QTextDocument* document) : QObject(document), document_(document) {
    // A document reports the places of its changes only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { noteChange(position, added); });
    noteChange(0, document->characterCount());
}

void PaneLines::noteChange(int position, int added) {
    if (mayHoldSeparator_ || added == 0) {
        return;
    }
    // Only the text added is read, however long the document.
    QTextCursor cursor(document_);
    cursor.setPosition(position);
    cursor.setPosition(std::min(position + added, document_->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    mayHoldSeparator_ = cursor.selectedText().contains(QChar::LineSeparator);
}

std::optional<PaneRange> PaneLines::lineRange(int n) {
    if (mayHoldSeparator_) {
        const QString raw = document_->toRawText();
        if (raw.contains(QChar::LineSeparator)) {
            return paneLineRange(fromDocumentText(raw), n);
        }
        mayHoldSeparator_ = false; // deleted since
    }
    // Each block is one line and each block break one '\n' of the pane (a CR LF of the file).
    const int blocks = document_->blockCount();
    const int size = document_->characterCount() - 1;
    if (n < 1 || n > blocks || size + blocks - 1 < 2) {
        return std::nullopt;
    }
    const QTextBlock block = document_->findBlockByNumber(n - 1);
    const int start = block.position();
    if (n < blocks) {
        return PaneRange{start, start + block.length()};
    }
    // The last line: kSelectToEnd counts from the LF before the line, which the pane lacks.
    const int reach = n == 1 ? kSelectToEnd : kSelectToEnd - 1;
    return PaneRange{start, std::min(size, start + reach)};
}

} // namespace korin
