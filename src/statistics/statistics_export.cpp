/*
 * Passes a grid to the installed export opener, preferring the request form, which unlike the
 * other call carries the subtitle.
 */
#include "statistics/statistics_export.h"

#include "common/openers.h"
#include "common/statistics_openers.h"

void exportStatisticsGrid(FlexGrid* grid, const QString& title, const QString& sheetName, const QString& subtitle) {
  if (Openers::GridExportShow) {
    Openers::GridExportShow(Openers::GridExportRequest{grid, title, sheetName, subtitle});
    return;
  }
  Openers::call(Openers::GridExportOpen, grid, sheetName, title);
}
