#pragma once

#include <QByteArray>
#include <QSvgRenderer>
#include <QWidget>

class QLabel;

namespace korin {

class Debugger;
class ProgramView;
class SidePanel;

/// The "Explain" tab of the side panel: the picture of what a word does in the one-cycle data
/// path (the same SVG the page and the extension show), drawn to fit the tab. It shows the word
/// at PC after every stop, step and travel, and the word of a row chosen in the Program tab
/// until the machine moves again.
class WordPictureTab : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Explain";

    WordPictureTab(Debugger& debugger, ProgramView& program, SidePanel* panel);

    /// The program address shown, -1 for the word at PC.
    int address() const { return address_; }
    /// The SVG document drawn last.
    const QByteArray& svg() const { return svg_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void show(int address);
    void redraw();
    QRectF pictureRect() const;

    Debugger& debugger_;
    QLabel* caption_;
    QSvgRenderer renderer_;
    QByteArray svg_;
    int address_ = -1;
    bool stale_ = true;
};

} // namespace korin
