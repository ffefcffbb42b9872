#include "ui/lcd_inspector.h"

#include "debug/pixel_readout.h"
#include "ui/control_descriptions.h"
#include "ui/debugger.h"
#include "ui/lcd_view.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace korin {
LcdInspector::LcdInspector(Debugger& debugger, LcdView* lcd)
    : QObject(lcd), debugger_(debugger), lcd_(lcd), readout_(new QLabel(lcd->window())) {
    readout_->setObjectName("lcdReadout");
    readout_->setGeometry(440, kTop, LcdView::kBoxSize, 30);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    describe(readout_, "Pixel readout",
             "The column, row, address, grey level and value of the pixel under the mouse, and "
             "the step that stored it");
    lcd->setMouseTracking(true);
    lcd->setToolTip("Click a pixel to go back to the store that painted it; at step 0, "
                    "double-click it to give its grey level");
    lcd->installEventFilter(this);
    connect(&debugger, &Debugger::stopped, this, &LcdInspector::show);
}

bool LcdInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lcd_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        pixel_ = lcd_->pixelAt(static_cast<QMouseEvent*>(event)->position());
        show();
        break;
    case QEvent::Leave:
        pixel_.reset();
        show();
        break;
    case QEvent::MouseButtonPress:
        if (const auto* press = static_cast<QMouseEvent*>(event);
            press->button() == Qt::LeftButton) {
            if (const std::optional<QPoint> pixel = lcd_->pixelAt(press->position())) {
                travel(*pixel);
            }
        }
        break;
    default:
        break;
    }
    // False lets the view handle the event as well.
    return false;
}

void LcdInspector::show() {
    if (!pixel_) {
        readout_->clear();
        return;
    }
    const Emulator& emulator = debugger_.emulator();
    readout_->setText(QString::fromStdString(pixelReadout(emulator.machine(), emulator.lcd(),
                                                          debugger_.history().stores(), pixel_->x(),
                                                          pixel_->y(), debugger_.base())));
}

void LcdInspector::travel(QPoint pixel) {
    // Addresses run row by row: column 3 of row 2 is 2 * 256 + 3 = 515.
    const auto address = static_cast<Word>(pixel.y() * LcdSurface::kWidth + pixel.x());
    if (const std::optional<std::uint64_t> step = debugger_.history().beforeLastStore(address)) {
        debugger_.goTo(*step);
    }
    show();
}

} // namespace korin
