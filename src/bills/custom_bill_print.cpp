/*
 * Draws the current layout onto a print page: ruled lines first, then fixed captions, then the
 * data fields one box group after another, and finally closes the document and returns the page's
 * answer. It works on its own copy of the layout, so clearing the number placeholder does not
 * alter what currentLayout is built from. Wrapped summary lines are the exception, as they are
 * left in billData.
 */
#include "bills/custom_bill_window.h"
#include "platform/print_page.h"

// The filled layout on paper: millimetres become twips here, and nowhere else.
bool FrmCustomBillPrint::票据打印(PrintPage& page) {
  using CustomBill::mmToTwips;
  CustomBillLayout l = currentLayout();
  for (BillLayoutField& f : l.fields)
    if (f.text == CustomBill::kNumberPlaceholder) f.text.clear();
  // This must come before any drawing or measuring, because coordinates and text widths are taken
  // as twips from here on.
  page.setScaleMode(PrintPage::Twips);
  auto font = [&page](const QString& face, double size, bool bold) {
    page.setFontBold(bold);
    // A layout without a face or a positive size falls back to 宋体 at 9 points.
    page.setFontName(face.isEmpty() ? QStringLiteral("宋体") : face);
    page.setFontSize(size > 0 ? size : 9);
  };
  auto at = [&page](double xMm, double yMm, const QString& text) {
    page.setCurrentY(mmToTwips(yMm));
    page.setCurrentX(mmToTwips(xMm));
    page.print(text);
  };
  auto rightAt = [&page](const BillLayoutField& f) {
    page.setCurrentY(mmToTwips(f.T));
    // The text ends at the box's right edge. The width depends on the current font, so font() has
    // to run before this.
    page.setCurrentX(mmToTwips(f.L + f.W) - page.textWidth(f.text));
    page.print(f.text);
  };

  for (const BillLayoutLine& line : l.lines) {
    page.setDrawWidth(line.W);
    page.line(mmToTwips(line.X1), mmToTwips(line.Y1), mmToTwips(line.X2), mmToTwips(line.Y2));
  }
  for (const BillLayoutText& t : l.texts) {
    font(t.字体, t.字号, t.粗体);
    at(t.L, t.T, t.内容);
  }
  auto each = [&l](BillFieldGroup g, const std::function<void(const BillLayoutField&)>& draw) {
    for (const BillLayoutField& f : l.fields)
      if (f.group == g) draw(f);
  };
  each(BillFieldGroup::Single, [&](const BillLayoutField& f) {
    font(f.字体, f.字号, f.粗体);
    if (f.rightAligned)
      rightAt(f);
    else
      at(f.L, f.T, f.text);
  });
  each(BillFieldGroup::XM, [&](const BillLayoutField& f) {
    font(f.字体, f.字号, f.粗体);
    at(f.L, f.T, f.text);
  });
  // the summary's width test and line pitch use the sheet's own font, its lines the first box's width
  double summaryWidth = 0;
  for (const BillLayoutField& f : l.fields)
    if (f.group == BillFieldGroup::ZY) {
      summaryWidth = f.W;
      break;
    }
  each(BillFieldGroup::ZY, [&](const BillLayoutField& f) {
    font(f.字体, f.字号, f.粗体);
    // A summary is wrapped only when it is wider than its own box.
    if (sheetTextWidth(f.text) > f.W) {
      billData.SummaryLines =
          CustomBill::规格型号处理(f.text, summaryWidth, [this](const QString& s) { return sheetTextWidth(s); });
      const double pitch = sheetTextHeight(QStringLiteral("的"));
      // At most four lines are printed (j from 0 to 3); the rest of a longer summary stays off the
      // paper.
      for (int j = 0; j < billData.SummaryLines.size() && j <= 3; ++j)
        at(f.L, f.T + j * pitch, billData.SummaryLines[j]);
    } else {
      at(f.L, f.T, f.text);
    }
  });
  each(BillFieldGroup::DW, [&](const BillLayoutField& f) {
    font(f.字体, f.字号, f.粗体);
    at(f.L, f.T, f.text);
  });
  for (BillFieldGroup g :
       {BillFieldGroup::SL, BillFieldGroup::DJ, BillFieldGroup::JE, BillFieldGroup::SLV, BillFieldGroup::SE})
    each(g, [&](const BillLayoutField& f) {
      font(f.字体, f.字号, f.粗体);
      rightAt(f);
    });
  return page.endDoc();
}
