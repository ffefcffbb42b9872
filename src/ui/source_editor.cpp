/*
 * Extends a plain text editor with a layered left margin, named groups of extra selections, and
 * underlines that stay visible inside selected text. Each margin layer supplies a width and a
 * paint function; layers run left to right in the order they were added, and painting and pressing
 * walk them alike. The viewport margin reserves the space, and the widget placed there hands its
 * events back to the editor.
 */
#include "ui/source_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace korin {

QTextEdit::ExtraSelection lineTint(const QTextBlock& block, const QColor& colour) {
    QTextEdit::ExtraSelection tint;
    tint.cursor = QTextCursor(block);
    tint.format.setBackground(colour);
    // The cursor selects nothing; this property stretches the background across the full width, so
    // an empty line is tinted too.
    tint.format.setProperty(QTextFormat::FullWidthSelection, true);
    return tint;
}

/// The strip left of the text area; it forwards its painting and presses to the editor.
class SourceEditor::Margin : public QWidget {
public:
    explicit Margin(SourceEditor* editor) : QWidget(editor), editor_(editor) {}

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintMargin(event); }
    void mousePressEvent(QMouseEvent* event) override {
        editor_->pressMargin(event->position().toPoint());
    }

private:
    SourceEditor* editor_;
};

SourceEditor::SourceEditor(QWidget* parent) : QPlainTextEdit(parent), margin_(new Margin(this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, &SourceEditor::updateMargin);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A scroll moves the margin's pixels along with the text; otherwise only the strip beside
        // the changed area is repainted.
        if (dy != 0) {
            margin_->scroll(0, dy);
        } else {
            margin_->update(0, rect.y(), margin_->width(), rect.height());
        }
    });
    updateMargin();
}

int SourceEditor::addMarginLayer(LayerWidth width, PaintLine paint) {
    layers_.push_back({std::move(width), std::move(paint)});
    updateMargin();
    // The index returned is the one marginPressed reports for this layer: 0 for the first.
    return static_cast<int>(layers_.size()) - 1;
}

int SourceEditor::marginWidth() const {
    int total = 0;
    for (const Layer& layer : layers_) {
        total += layer.width();
    }
    return total;
}

void SourceEditor::updateMargin() {
    const int width = marginWidth();
    // New margins lay the viewport out again, so they are set only when the width differs.
    if (viewportMargins().left() != width) {
        setViewportMargins(width, 0, 0, 0);
        placeMargin();
    }
    margin_->update();
}

void SourceEditor::setSelectionGroup(const QString& group,
                                     const QList<QTextEdit::ExtraSelection>& list) {
    auto found = std::find_if(groups_.begin(), groups_.end(),
                              [&group](const auto& entry) { return entry.first == group; });
    if (found == groups_.end()) {
        groups_.emplace_back(group, list);
    } else {
        found->second = list;
    }
    // setExtraSelections replaces the whole list, so all groups are joined each time; passing one
    // alone would wipe the others. A group keeps the place it got when first set.
    QList<QTextEdit::ExtraSelection> all;
    for (const auto& entry : groups_) {
        all += entry.second;
    }
    setExtraSelections(all);
}

void SourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The margin is placed by hand, so it must follow each new height.
    placeMargin();
}

void SourceEditor::paintEvent(QPaintEvent* event) {
    // The text and selection must be painted first, since the underlines are redrawn over them.
    QPlainTextEdit::paintEvent(event);
    paintUnderlinesOverSelection(event->rect());
}

void SourceEditor::paintUnderlinesOverSelection(const QRect& area) {
    const QTextCursor selected = textCursor();
    if (!selected.hasSelection()) {
        return;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QPainter painter(viewport());
    for (const QTextEdit::ExtraSelection& extra : extraSelections()) {
        if (extra.format.underlineStyle() == QTextCharFormat::NoUnderline) {
            continue;
        }
        // The overlap of the two ranges: selected 10 to 20 and underlined 15 to 30 gives 15 to 20.
        // Ranges that do not meet give an end at or before the start, and the length check below
        // skips them.
        const int start = std::max(extra.cursor.selectionStart(), selected.selectionStart());
        const int end = std::min(extra.cursor.selectionEnd(), selected.selectionEnd());
        // The selection's own look, with the underline added.
        QTextLayout::FormatRange range;
        range.format.setBackground(palette().brush(group, QPalette::Highlight));
        range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        range.format.setUnderlineStyle(extra.format.underlineStyle());
        range.format.setUnderlineColor(extra.format.underlineColor());
        for (QTextBlock block = document()->findBlock(start);
             block.isValid() && block.position() < end; block = block.next()) {
            range.start = std::max(start, block.position()) - block.position();
            // Positions become relative to the block, and the 1 taken off excludes its separator.
            // A block at 100 of length 21, with start 105 and end 200, gives start 5 and length
            // 15.
            range.length = std::min(end, block.position() + block.length() - 1) - block.position() -
                           range.start;
            if (range.length <= 0) {
                continue;
            }
            const QPointF offset =
                blockBoundingGeometry(block).translated(contentOffset()).topLeft();
            block.layout()->draw(&painter, offset, {range}, area);
        }
    }
}

void SourceEditor::placeMargin() {
    const QRect area = contentsRect();
    margin_->setGeometry(area.left(), area.top(), marginWidth(), area.height());
    margin_->setVisible(!layers_.empty());
}

void SourceEditor::paintMargin(QPaintEvent* event) {
    QPainter painter(margin_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    // Widths are asked for once per paint, so all rows use the same columns.
    std::vector<int> widths;
    widths.reserve(layers_.size());
    for (const Layer& layer : layers_) {
        widths.push_back(layer.width());
    }
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        // Blocks come from top to bottom, so the first one below the dirty area ends the work.
        if (box.top() > event->rect().bottom()) {
            break;
        }
        if (!block.isVisible() || box.bottom() < event->rect().top()) {
            continue;
        }
        // A strip is one text line high, so a wrapped block gets its marks beside its first row.
        const int rowHeight = fontMetrics().height();
        int left = 0;
        for (std::size_t n = 0; n < layers_.size(); ++n) {
            const QRect strip(left, static_cast<int>(box.top()), widths[n], rowHeight);
            layers_[n].paint(painter, strip, block);
            left += widths[n];
        }
    }
}

void SourceEditor::pressMargin(QPoint at) {
    // Margin and viewport share their top edge, so y needs no conversion; x is 0 because only the
    // line matters.
    const QTextBlock block = cursorForPosition({0, at.y()}).block();
    if (!block.isValid()) {
        return;
    }
    int left = 0;
    for (std::size_t n = 0; n < layers_.size(); ++n) {
        left += layers_[n].width();
        // With widths 18 and 40, x 17 hits layer 0, x 18 hits layer 1, and x 58 hits none and
        // emits nothing. The line number sent is 1-based.
        if (at.x() < left) {
            emit marginPressed(block.blockNumber() + 1, static_cast<int>(n));
            return;
        }
    }
}

} // namespace korin
