#pragma once
#include <QString>

class FlexGrid;

// Hands a statistics grid to the export window, as it is shown: header row, rows and total rows.
void exportStatisticsGrid(FlexGrid* grid, const QString& title, const QString& sheetName,
                          const QString& subtitle = QString());
