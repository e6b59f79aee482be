#pragma once

#include <vector>

class FlexGrid;
class QFont;
class QMdiArea;
class QWidget;

// Places a window in the middle of the main window's client area: left = (client width −
// window width) / 2, top likewise, so a window larger than the area gets a negative edge.
// An MDI child is placed inside its area; call it once the window is in its QMdiSubWindow.
// A top-level window (a dialog) is placed over the client area on the screen.
void CenterInMdi(QWidget* window);
void CenterInMdi(QWidget* window, QMdiArea* area);

// Sets every column's width to its widest cell text (fixed rows included) plus 120 twips,
// measured with `window`'s font (the grid's own when null). Columns whose header alignment
// is FlexAlign::General are skipped and keep their width; a hidden (width 0) column that is
// measured shows again. A grid without rows keeps every width. Each distinct text is
// measured at most once, and only texts that can be the widest are measured exactly.
void AutoFitColumns(FlexGrid* grid, QWidget* window);

// The widest cell text of each of `columns` in pixels, every row (fixed ones included),
// measured in `font`; 0 for a column whose cells are all empty. The measuring of
// AutoFitColumns, for windows that fit their grids by rules of their own.
std::vector<int> widestTextsPx(const FlexGrid* grid, const QFont& font, const std::vector<int>& columns);
