#include "ui/source_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace korin {
namespace {

constexpr const char* kCodePage = "windows-1252";

} // namespace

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

std::optional<QString> decodeWindows1252(QByteArrayView bytes) {
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    return QString(decoder(bytes));
}

std::optional<QByteArray> encodeWindows1252(QStringView text) {
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    QByteArray whole = encoder(text);
    if (!encoder.hasError()) {
        return whole;
    }
    // The converter's own substitute is SUB (26), so redo it a character at a time to find the
    // ones it cannot hold; only texts with such characters take this path. A converter that
    // failed stays failed, so each failure gets a new one.
    QByteArray bytes;
    bytes.reserve(text.size());
    QStringEncoder one(kCodePage, QStringConverter::Flag::Stateless);
    for (qsizetype n = 0; n < text.size();) {
        const qsizetype width =
            text[n].isHighSurrogate() && n + 1 < text.size() && text[n + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QByteArray encoded = one(text.mid(n, width));
        if (one.hasError()) {
            bytes += '?';
            one = QStringEncoder(kCodePage, QStringConverter::Flag::Stateless);
        } else {
            bytes += encoded;
        }
        n += width;
    }
    return bytes;
}

} // namespace korin
