#pragma once

#include <QObject>

class QPlainTextEdit;

namespace korin {

/// Tab in the source pane indents: Tab inserts a tab character (the assembler reads it as a
/// blank), Shift+Tab removes one from the start of the line; over a selection of several lines
/// both act on every line. Ctrl+Tab and Ctrl+Shift+Tab move the focus as Tab does elsewhere.
/// Tab stops stand every kTabColumns columns of the pane's font.
class TabIndent : public QObject {
public:
    static constexpr int kTabColumns = 8;

    explicit TabIndent(QPlainTextEdit* pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTabStops();
    void indent();
    void unindent();
    void moveFocus(bool forward);

    QPlainTextEdit* pane_;
    bool passing_ = false; ///< a key this filter sends on to the pane itself
};

} // namespace korin
