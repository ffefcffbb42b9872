#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace korin {

// The source pane separates lines with one '\n'; program.txt and the machine's display texts
// end lines with CR LF and are single-byte Windows-1252 text.

/// Line ends CR LF, lone LF and lone CR all become the pane's '\n'.
QString toPaneText(QStringView text);

/// Every '\n' of the pane becomes CR LF.
QString toCrLfText(QStringView paneText);

/// The pane text of a document's raw text: paragraph and line separators become '\n'; every
/// other character (a no-break space too) stays as it is.
QString fromDocumentText(QStringView rawText);

/// Windows-1252 bytes as text, one character a byte.
QString fromWindows1252(QByteArrayView bytes);

/// Text as Windows-1252 bytes, each character the code page cannot hold written as "?".
QByteArray toWindows1252(QStringView text);

/// The position in a line of a column of its toWindows1252() bytes, where a character beyond
/// the Basic Multilingual Plane takes two positions and gives one byte; the line's end for a
/// column at or past its last byte.
int unitOfColumn(QStringView line, int column);

} // namespace korin
