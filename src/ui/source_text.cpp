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
    QString text;
    text.reserve(paneText.size() + paneText.count(u'\n'));
    for (const QChar c : paneText) {
        if (c == u'\n') {
            text += u'\r';
        }
        text += c;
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
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text[n];
        if (c.isHighSurrogate() && n + 1 < text.size() && text[n + 1].isLowSurrogate()) {
            // A character beyond the Basic Multilingual Plane, which the code page lacks.
            bytes += windows1252::kReplacement;
            ++n;
        } else {
            // A lone surrogate is no character and finds no byte either.
            bytes += windows1252::fromCodePoint(c.unicode());
        }
    }
    return bytes;
}

} // namespace korin
