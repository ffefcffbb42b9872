#include "ui/source_highlighter.h"

#include "ui/source_text.h"

#include <QTextCharFormat>
#include <algorithm>

namespace korin {

SourceHighlighter::SourceHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    setObjectName("sourceHighlighter");
}

QColor SourceHighlighter::colourOf(SyntaxKind kind) {
    switch (kind) {
    case SyntaxKind::mnemonic:
        return {0x00, 0x00, 0xC0};
    case SyntaxKind::registerName:
        return {0x80, 0x00, 0x80};
    case SyntaxKind::literal:
        return {0xA0, 0x50, 0x00};
    case SyntaxKind::label:
        return {0x00, 0x70, 0x00};
    case SyntaxKind::labelReference:
        return {0x00, 0x60, 0x70};
    case SyntaxKind::ignored:
        break;
    }
    return {0x80, 0x80, 0x80};
}

void SourceHighlighter::highlightBlock(const QString& text) {
    for (const SyntaxSpan& span : classifyLine(lineBytes(text))) {
        setFormat(static_cast<int>(span.start), static_cast<int>(span.length), colourOf(span.kind));
    }
}

std::string lineBytes(QStringView line) {
    const QByteArray bytes = toWindows1252(line);
    if (bytes.size() == line.size()) {
        return bytes.toStdString();
    }
    // A character beyond the Basic Multilingual Plane takes two units but gives one byte; its
    // units each become a "?" so that the columns stay where they are.
    QString units = line.toString();
    std::replace_if(
        units.begin(), units.end(), [](QChar c) { return c.isSurrogate(); }, QChar(u'?'));
    return toWindows1252(units).toStdString();
}

} // namespace korin
