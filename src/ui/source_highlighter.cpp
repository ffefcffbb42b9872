#include "ui/source_highlighter.h"

#include "ui/source_text.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QTextCharFormat>
#include <algorithm>

namespace korin {

SourceHighlighter::SourceHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    setObjectName("sourceHighlighter");
}

QColor SourceHighlighter::colourOf(SyntaxKind kind) {
    return markColours(QGuiApplication::palette()).syntaxColour(kind);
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
