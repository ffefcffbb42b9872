#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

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

/// Windows-1252 bytes as text; empty when this Qt has no Windows-1252 converter.
std::optional<QString> decodeWindows1252(QByteArrayView bytes);

/// Text as Windows-1252 bytes, each character the code page cannot hold written as "?"; empty
/// when this Qt has no Windows-1252 converter.
std::optional<QByteArray> encodeWindows1252(QStringView text);

} // namespace korin
