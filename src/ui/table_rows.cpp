#include "ui/table_rows.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <cmath>

namespace korin {
namespace {

/// Sizes a view's rows and columns for its font, in proportion to the font it started with.
class RowSizes : public QObject {
public:
    RowSizes(QTableView* view, std::vector<int> columnWidths)
        : QObject(view), view_(view), widths_(std::move(columnWidths)),
          basePoints_(view->font().pointSizeF()) {
        apply();
        view->installEventFilter(this);
    }

protected:
    // Only listens: returning false lets the view handle the font change itself as well.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            apply();
        }
        return false;
    }

private:
    void apply() {
        view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
        // The titles in the view's font: a desktop's own font for headers would not follow the
        // zoom.
        view_->horizontalHeader()->setFont(view_->font());
        const double factor = basePoints_ > 0 ? view_->font().pointSizeF() / basePoints_ : 1.0;
        for (std::size_t column = 0; column < widths_.size(); ++column) {
            view_->setColumnWidth(static_cast<int>(column),
                                  static_cast<int>(std::lround(widths_[column] * factor)));
        }
    }

    QTableView* view_;
    std::vector<int> widths_;
    double basePoints_;
};

} // namespace

void setUpRows(QTableView* view, std::vector<int> columnWidths) {
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    // The view is the helper's parent and deletes it.
    new RowSizes(view, std::move(columnWidths));
}

} // namespace korin
