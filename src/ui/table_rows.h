#pragma once

#include <vector>

class QTableView;

namespace korin {

/// Rows of one text line each, all of the same height, so that a view lays out any number of
/// them at once and draws only those on the screen; whole rows are selected, nothing is edited.
/// `columnWidths` are the first columns' widths at the view's font; the row height and these
/// widths follow the font when it changes (a zoomed window), keeping their proportions.
void setUpRows(QTableView* view, std::vector<int> columnWidths);

} // namespace korin
