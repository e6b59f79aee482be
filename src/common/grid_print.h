#pragma once
#include <QString>

class FlexGrid;
class PrintPage;

// The paged printout of a grid: on every page the organisation name, the title, the optional
// subtitle and the header row in boxes, then as many ruled data rows as the page holds, then the
// closing rule, the print date, the optional signature line and "第n页 共m页". Column widths and
// the header row's height are the grid's, in twips, used unchanged as printer units (the layout
// is right with the twips scale mode). Columns flagged MergeCol print runs of equal non-empty
// cells as one box, never across a page.
//
// A table wider than the page asks whether to change the print settings; Yes prints nothing.
// A page holds at least one row, and a grid without data rows prints its header page. A printer
// that fails is reported in a box.
void PrintGrid(PrintPage& printer, const QString& companyTitle, FlexGrid* grid, int scaleMode, const QString& title,
               const QString& subtitle, bool withSignature, int skipCols);

// The parts, for the printout and its tests.
double PrintHeaderHeight(PrintPage& printer, bool hasSubtitle, const QString& fontName, double fontSize);
double PrintFooterHeight(PrintPage& printer, bool withSignature, const QString& fontName, double fontSize);
// Draws the page header and returns the Y at which the first data row begins.
double PrintPageHeader(PrintPage& printer, const QString& companyTitle, const QString& title, const QString& subtitle,
                       const QString& fontName, double fontSize, FlexGrid* grid, int skipCols, double leftX);
void PrintPageFooter(PrintPage& printer, double totalWidth, double leftX, bool withSignature, int pageNo, int pageCount,
                     double lineY);

// The page capacity R (each page holds R − 1 data rows): the usable height, rounded half to
// even, divided by the row height plus 45, truncated.
int PrintCapacity(double pageHeight, double headEst, double footEst, double lineHeight, int rowHeight);
// Data rows per page (at least one) and the page count for N data rows (one page when N is 0).
int PrintRowsPerPage(int capacity);
int PrintPageCount(int dataRows, int capacity);

// The signature line of the footer.
inline const QString kPrintSignature = QStringLiteral("审核                制单              ");
