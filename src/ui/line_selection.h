#pragma once

#include <QObject>
#include <QStringView>
#include <optional>

class QTextDocument;

namespace korin {

/// A selection as the source box takes it: a 0-based start and a length.
struct TextRange {
    int start = 0;
    int length = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

/// A selection in the source pane, as positions from and to.
struct PaneRange {
    int start = 0;
    int end = 0;

    friend bool operator==(const PaneRange&, const PaneRange&) = default;
};

/// The length the source box gets when a line runs to the end of the text.
inline constexpr int kSelectToEnd = 65535;

/// The selection that shows source line n (1-based) of a text whose lines end with CR LF: from
/// the LF before the line (0 for line 1) up to and including the CR after it, or kSelectToEnd
/// for the last line. Empty when the text has no line n, when n < 1 and for texts shorter than
/// two characters; a lone CR or LF is no line break.
std::optional<TextRange> crlfLineRange(QStringView crlfText, int n);

/// The pane positions of crlfLineRange for the pane's text, whose lines are separated by one
/// '\n': a CR LF offset that falls between the CR and the LF lands after the '\n', so the
/// selection covers line n and the '\n' that ends it, and never a character of line n - 1.
std::optional<PaneRange> paneLineRange(QStringView paneText, int n);

/// The lines of the source pane's document, found through its blocks, so that selecting one
/// costs next to nothing however long the source is. A line separator (Shift+Enter) ends a
/// pane line inside a block; while the document may hold one, the whole text is counted.
class PaneLines : public QObject {
public:
    /// Follows the changes of `document`, which owns it.
    explicit PaneLines(QTextDocument* document);

    /// paneLineRange of the document's pane text.
    std::optional<PaneRange> lineRange(int n);

private:
    void noteChange(int position, int added);

    QTextDocument* document_;
    bool mayHoldSeparator_ = false;
};

} // namespace korin
