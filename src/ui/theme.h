#pragma once

#include "editor/syntax_spans.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <array>
#include <functional>

class QCheckBox;
class QWidget;

namespace korin {

/// The colours of the window's own marks and of the source's syntax, each readable (a contrast
/// of 4.5:1 at least) on the background it is drawn on.
struct MarkColours {
    QColor breakpoint;            ///< the red mark of a breakpoint
    QColor breakpointTint;        ///< the background of a breakpoint's line
    QColor changeTint;            ///< the background of a display line or memory row that changed
    QColor pcTint;                ///< the background of the line and the row of the word at PC
    QColor storeTint;             ///< the background of the memory row the last word stored to
    QColor error;                 ///< the wavy underline of an error
    QColor errorText;             ///< an error in the status line, on the window's colour
    QColor note;                  ///< quieter text on the window's colour: notes and line numbers
    std::array<QColor, 6> syntax; ///< by SyntaxKind, on the pane's colour

    const QColor& syntaxColour(SyntaxKind kind) const {
        return syntax[static_cast<std::size_t>(kind)];
    }
};

/// Whether a palette is dark: its text background darker than its text.
bool isDark(const QPalette& palette);

/// The colours for a light or a dark palette.
const MarkColours& markColours(const QPalette& palette);

/// The contrast ratio of two colours as accessibility guidelines define it, 1 to 21.
double contrastRatio(const QColor& one, const QColor& other);

/// The palette of the dark theme.
QPalette darkPalette();

/// Calls `react` after every change of `widget`'s palette, such as a change of theme.
void onPaletteChange(QWidget* widget, std::function<void()> react);

/// The light and the dark theme of the window, with the check box "Dark the&me" (Alt+M) below
/// the speed control that switches between them. The window opens in the desktop's scheme, whose
/// palette serves for it; the other scheme is the style's light palette or darkPalette(). The
/// palette is the application's, so dialogs and boxes follow it; the one the application had
/// comes back when the theme goes.
class Theme : public QObject {
    Q_OBJECT

public:
    static constexpr QRect kTogglePlace{280, 460, 153, 17};

    explicit Theme(QWidget* window);
    ~Theme() override;

    bool dark() const { return dark_; }
    void setDark(bool dark);

    QCheckBox* toggle() const { return toggle_; }

signals:
    void changed(bool dark);

private:
    QWidget* window_;
    QPalette desktop_; ///< the application's palette before the window
    bool dark_ = false;
    QCheckBox* toggle_;
};

} // namespace korin
