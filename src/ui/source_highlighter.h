#pragma once

#include "editor/syntax_spans.h"

#include <QColor>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <string>

namespace korin {

/// Colours the source pane's lines as the assembler reads them: the spans come from
/// classifyLine, so a token coloured as a register is one that assembles as a register. Only
/// the text colour changes; the face and size stay the pane's.
class SourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit SourceHighlighter(QTextDocument* document);

    static QColor colourOf(SyntaxKind kind);

protected:
    void highlightBlock(const QString& text) override;
};

/// A pane line as the Windows-1252 bytes the assembler reads, one byte for every UTF-16 unit
/// so that the byte positions are the line's columns ("?" for what the code page lacks).
std::string lineBytes(QStringView line);

} // namespace korin
