#pragma once
#include <QString>
#include <functional>

class FlexGrid;

namespace Openers {

// The grid export window frmToExcel filled by its opener and shown modally: every column of
// `grid` marked for export (empty headers too), the column list keeping the grid's header
// texts, header alignments and widths; the title and sheet-name boxes set; the window's tag
// (the workbook's second heading line) set to `subtitle`. Returns when the window is closed.
struct GridExportRequest {
  FlexGrid* grid = nullptr;
  QString title;
  QString sheetName;
  QString subtitle;
};

// Registered by the export window. The statistics windows use it, and fall back on
// GridExportOpen (without the subtitle) while it is not registered; the expiry reminder uses it
// with an empty subtitle.
inline std::function<void(const GridExportRequest&)> GridExportShow;

}  // namespace Openers
