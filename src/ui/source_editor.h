#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QColor;
class QPainter;
class QTextBlock;

namespace korin {

/// A background tint over the whole width of a text line, as an extra selection.
QTextEdit::ExtraSelection lineTint(const QTextBlock& block, const QColor& colour);

/// The source pane: a plain text box with a margin inside its left edge that features paint
/// into, layer by layer from the left (breakpoint marks, line numbers). The box keeps the outer
/// geometry it is given; the margin takes its width from the text area. An underline of a
/// feature's extra selection (an error's) stays visible under the selected text.
class SourceEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    /// Paints one text line's strip of a layer: `strip` is the layer's part of the margin at the
    /// height of the line's first visual row.
    using PaintLine = std::function<void(QPainter&, const QRect& strip, const QTextBlock&)>;
    /// The width a layer needs now, in pixels.
    using LayerWidth = std::function<int()>;

    explicit SourceEditor(QWidget* parent);

    /// Adds a layer right of the ones added before; returns its index, which marginPressed
    /// names.
    int addMarginLayer(LayerWidth width, PaintLine paint);

    /// Recomputes the margin's width and repaints it, for when a layer's content changed.
    void updateMargin();

    int marginWidth() const;
    /// The margin's widget, for features that take its hovers.
    QWidget* margin() const { return margin_; }

    /// Sets the extra selections of one feature (breakpoint tints, error underlines, ...);
    /// the pane shows every group's selections together, in the order the groups were first set.
    void setSelectionGroup(const QString& group, const QList<QTextEdit::ExtraSelection>& list);

signals:
    /// A press in the margin on source line `line` (1-based), in the layer with index `layer`.
    void marginPressed(int line, int layer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Margin;
    friend class Margin;

    struct Layer {
        LayerWidth width;
        PaintLine paint;
    };

    void paintMargin(QPaintEvent* event);
    void pressMargin(QPoint at);
    void placeMargin();
    /// Draws the underlines of the extra selections again where the text cursor's selection,
    /// which the text box paints over every extra selection, hides them.
    void paintUnderlinesOverSelection(const QRect& area);

    std::vector<Layer> layers_;
    std::vector<std::pair<QString, QList<QTextEdit::ExtraSelection>>> groups_;
    QWidget* margin_;
};

} // namespace korin
