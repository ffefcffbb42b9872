#include "ui/word_picture_tab.h"

#include "debug/word_picture.h"
#include "ui/debugger.h"
#include "ui/program_view.h"
#include "ui/side_panel.h"
#include "ui/theme.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <span>

namespace korin {

WordPictureTab::WordPictureTab(Debugger& debugger, ProgramView& program, SidePanel* panel)
    : QWidget(panel), debugger_(debugger), caption_(new QLabel(this)) {
    setObjectName("wordPicture");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addStretch();
    caption_->setWordWrap(true);
    renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
    panel->addTab(this, kTitle);

    connect(&debugger, &Debugger::stopped, this, [this] { show(-1); });
    connect(&debugger, &Debugger::travelled, this, [this] { show(-1); });
    connect(&debugger, &Debugger::programChanged, this, [this] { show(-1); });
    connect(program.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    show(current.row());
                }
            });
    onPaletteChange(this, [this] {
        stale_ = true;
        update();
    });
}

void WordPictureTab::show(int address) {
    address_ = address;
    stale_ = true;
    if (isVisible()) {
        redraw();
        update();
    }
}

void WordPictureTab::redraw() {
    const Machine& machine = debugger_.emulator().machine();
    const std::span pixels(debugger_.emulator().lcd().data(), LcdSurface::kPixelCount);
    const WordExplanation e = address_ < 0
                                  ? explainWordAtPc(machine, pixels, debugger_.labels())
                                  : explainWord(machine, pixels, address_, debugger_.labels());
    const std::string svg =
        wordPictureSvg(e, isDark(palette()) ? PictureTheme::dark : PictureTheme::light);
    svg_ = QByteArray(svg.data(), static_cast<qsizetype>(svg.size()));
    renderer_.load(svg_);
    caption_->setText(address_ < 0 ? "The word at PC, as it runs now. Choose a row in the "
                                     "Program tab to see its word."
                                   : "The word of the row chosen in the Program tab, as it "
                                     "would run now. Step or Run to return to PC.");
    stale_ = false;
}

QRectF WordPictureTab::pictureRect() const {
    const int top = caption_->geometry().bottom() + 6;
    return QRectF(4, top, width() - 8, height() - top - 4);
}

void WordPictureTab::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (stale_) {
        redraw();
    }
    QPainter painter(this);
    renderer_.render(&painter, pictureRect());
}

void WordPictureTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

} // namespace korin
