#pragma once

class QTableView;

namespace korin {

/// Rows of one text line each, all of the same height, so that a view lays out any number of
/// them at once and draws only those on the screen; whole rows are selected, nothing is edited.
void setUpRows(QTableView* view);

} // namespace korin
