#include "ui/source_text.h"

#include "machine/windows1252.h"

namespace korin {

QString toPaneText(QStringView text) {
    QString pane;
    pane.reserve(text.size());
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text[n];
        if (c == u'\r') {
            pane += u'\n';
            if (n + 1 < text.size() && text[n + 1] == u'\n') {
                ++n;
            }
        } else {
            pane += c;
        }
    }
    return pane;
}

QString toCrLfText(QStringView paneText) {
    QString text(paneText.size() + paneText.count(u'\n'), Qt::Uninitialized);
    QChar* out = text.data();
    for (const QChar c : paneText) {
        if (c == u'\n') {
            *out++ = u'\r';
        }
        *out++ = c;
    }
    return text;
}

QString fromDocumentText(QStringView rawText) {
    QString text = rawText.toString();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = u'\n';
        }
    }
    return text;
}

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        // Every character of the code page is in the Basic Multilingual Plane: one UTF-16 unit.
        *out++ = QChar(
            static_cast<char16_t>(windows1252::toCodePoint(static_cast<unsigned char>(byte))));
    }
    return text;
}

QByteArray toWindows1252(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* const end = text.end();
    for (const QChar* at = text.begin(); at != end; ++at) {
        const char16_t c = at->unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = static_cast<char>(c); // the byte of the same number
        } else if (at->isHighSurrogate() && at + 1 != end && at[1].isLowSurrogate()) {
            // A character beyond the Basic Multilingual Plane, which the code page lacks.
            *out++ = windows1252::kReplacement;
            ++at;
        } else {
            // A lone surrogate is no character and finds no byte either.
            *out++ = windows1252::fromCodePoint(c);
        }
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

int unitOfColumn(QStringView line, int column) {
    qsizetype unit = 0;
    for (int byte = 0; byte < column && unit < line.size(); ++byte) {
        const bool pair = line[unit].isHighSurrogate() && unit + 1 < line.size() &&
                          line[unit + 1].isLowSurrogate();
        unit += pair ? 2 : 1;
    }
    return static_cast<int>(unit);
}

} // namespace korin
