/*
 * Draws the payment voucher in millimetres through SheetSurface, with PrintPageSurface converting
 * to the page's twips. draw works downwards: title, field labels, frame, values, lines, total and
 * approvals, each placed from heights measured above it, so a font change in between shifts what
 * follows. cell fits one text into its column and leaves its font size behind, which is why draw
 * sets 10.5 pt again before it goes on.
 */
#include "payments/voucher_draw.h"

#include <algorithm>
#include <cmath>

#include "core/capitals.h"
#include "payments/voucher_sheet.h"
#include "platform/print_page.h"

// Every conversion below relies on the page being in twips, so the mode is set before anything
// else. The page is held by reference and must outlive the surface.
PrintPageSurface::PrintPageSurface(PrintPage& page) : page_(page) { page_.setScaleMode(PrintPage::Twips); }
void PrintPageSurface::setFontName(const QString& name) { page_.setFontName(name); }
void PrintPageSurface::setFontSize(double points) { page_.setFontSize(points); }
void PrintPageSurface::setFontBold(bool bold) { page_.setFontBold(bold); }
double PrintPageSurface::fontSize() const { return page_.fontSize(); }
double PrintPageSurface::textWidth(const QString& text) const { return page_.textWidth(text) / kTwipsPerMm; }
double PrintPageSurface::textHeight(const QString& text) const { return page_.textHeight(text) / kTwipsPerMm; }
void PrintPageSurface::setPos(double x, double y) {
  page_.setCurrentX(x * kTwipsPerMm);
  page_.setCurrentY(y * kTwipsPerMm);
}
double PrintPageSurface::posY() const { return page_.currentY() / kTwipsPerMm; }
void PrintPageSurface::print(const QString& text) { page_.print(text); }
void PrintPageSurface::line(double x1, double y1, double x2, double y2) {
  page_.line(x1 * kTwipsPerMm, y1 * kTwipsPerMm, x2 * kTwipsPerMm, y2 * kTwipsPerMm);
}

namespace VoucherLayout {

namespace {
// Compared in single precision, so a text that is wider only by a rounding error in double still
// fits.
bool fits(double w, double tw) { return float(w) >= float(tw); }

void at(SheetSurface& s, double x, double y, const QString& text) {
  s.setPos(x, y);
  s.print(text);
}
}  // namespace

// 40 characters measuring 88 mm average 2.2 mm, so a width of 66 takes 30 of them. Without
// characters or measured width the count goes back unchanged, which avoids a division by zero.
int splitCount(double w, double textWidth, int characters) {
  if (characters <= 0 || textWidth <= 0) return characters;
  const double n = std::nearbyint(w / (textWidth / characters));
  return int(std::clamp(n, 0.0, double(characters)));
}

void cell(SheetSurface& s, const QString& text, double y, double x, double w, bool isNum) {
  s.setFontSize(10.5);
  if (isNum) {
    if (!fits(w, s.textWidth(text))) {
      s.setFontSize(8);
      if (!fits(w, s.textWidth(text))) s.setFontSize(7);
    }
    // A figure 12 mm wide in a cell at 153 with width 19 starts at 159 and ends at 171, 1 mm short
    // of the edge. The 7 pt size is not measured against the width again.
    at(s, x + w - s.textWidth(text) - 1, y + (kRow - s.textHeight(text)) / 2, text);
    return;
  }
  if (!fits(w, s.textWidth(text))) {
    s.setFontSize(8);
    if (!fits(w, s.textWidth(text))) {
      const int n = splitCount(w, s.textWidth(text), int(text.size()));
      // Both halves hang from the top of the row instead of being centred, the second one text
      // height below the first.
      at(s, x, y + 0.5, text.left(n));
      at(s, x, y + 0.5 + s.textHeight(QStringLiteral("测")), text.mid(n));
      return;
    }
  }
  at(s, x, y + (kRow - s.textHeight(text)) / 2, text);
}

void draw(SheetSurface& s, const VoucherSheet& sheet, const QString& companyTitle) {
  // title and heading
  s.setFontName(QStringLiteral("宋体"));
  s.setFontSize(16);
  s.setFontBold(true);
  at(s, (kWidth - s.textWidth(companyTitle)) / 2, 0, companyTitle);
  // Printing the title already moved to the next line; this adds an empty one at 16 pt, so the
  // heading starts two lines down.
  s.print(QString());
  s.setFontSize(14);
  const QString heading = QStringLiteral("核  算  凭  证");
  at(s, (kWidth - s.textWidth(heading)) / 2, s.posY(), heading);
  s.setFontBold(false);
  s.print(QString());
  const double yA = s.posY();

  // field rows
  s.setFontSize(10.5);
  const double h105 = s.textHeight(QStringLiteral("金"));
  at(s, 0, yA, QStringLiteral("凭证类型：付款凭证"));
  at(s, 53, yA, QStringLiteral("报销日期："));
  at(s, 101, yA, QStringLiteral("凭证编号："));
  at(s, 160, yA, QStringLiteral("附件张数："));
  s.print(QString());
  // yA and yB are used again for the values further down, which keeps each value level with its
  // label.
  const double yB = yA + 2 * h105;
  at(s, 0, yB, QStringLiteral("核算单位："));
  at(s, 78, yB, QStringLiteral("付款方式："));
  s.print(QString());
  const double yT = yB + 2 * h105;

  // the frame: a heading row, the line rows (seven, or more when the form has more) and the total row
  const int lineRows = std::max<int>(kFrameLines, int(sheet.lines.size()));
  const int rows = lineRows + 2;
  const double yBot = yT + rows * kRow;
  for (int k = 0; k <= rows; ++k) s.line(0, yT + k * kRow, kWidth, yT + k * kRow);
  for (double x : {0.0, 151.5, 171.5, 190.0}) s.line(x, yT, x, yBot);
  // These two stop above the total row, leaving it clear for the amount in words; the short line
  // at 10 sets off its label.
  for (double x : {68.2, 94.5}) s.line(x, yT, x, yBot - kRow);
  s.line(10, yBot - kRow, 10, yBot);

  struct Head {
    const char16_t* text;
    double from, to;
  };
  const Head heads[] = {{u"摘   要", 0, 68.2},
                        {u"科目代码", 68.2, 94.5},
                        {u"科目名称", 94.5, 151.5},
                        {u"借方金额", 151.5, 171.5},
                        {u"贷方金额", 171.5, 190}};
  for (const Head& h : heads) {
    const QString t = QString::fromUtf16(h.text);
    at(s, h.from + (h.to - h.from - s.textWidth(t)) / 2, yT + s.textHeight(t) / 3, t);
  }
  const QString sum = QStringLiteral("合计");
  at(s, (10 - s.textWidth(sum)) / 2, (yBot - kRow) + s.textHeight(sum) / 3, sum);
  const double yS = yBot + s.textHeight(sum) / 3;

  // header values and the payee
  at(s, 70, yA, sheet.date);
  at(s, 118, yA, sheet.voucherNo);
  at(s, 177, yA, sheet.attachments);
  at(s, 17, yB, sheet.deptName);
  at(s, 95, yB, sheet.payMethod);
  const QString de = QStringLiteral("的");
  if (sheet.payMethod == QStringLiteral("现金")) {
    at(s, 121, yB, QStringLiteral("受款人："));
    // Name and card number sit half a line above and below the row, so the pair is centred on its
    // label.
    at(s, 135, yB - s.textHeight(de) / 2, sheet.claimant);
    at(s, 135, yB + s.textHeight(de) / 2, sheet.cardNo);
  } else {
    at(s, 121, yB, QStringLiteral("对方单位："));
    // Set before the heights are measured, so the three payee lines are spaced for 9 pt.
    s.setFontSize(9);
    at(s, 138, yB - s.textHeight(de), sheet.payeeName);
    at(s, 138, yB, sheet.payeeAccount);
    at(s, 138, yB + s.textHeight(de), sheet.payeeBank);
  }
  s.setFontSize(10.5);
  at(s, 160, yS, QStringLiteral("制单人：") + sheet.maker);
  at(s, 160, yS + s.textHeight(sum) + 1, QStringLiteral("报销人：") + sheet.claimant);

  // lines
  Money total;
  double top = yT + kRow;
  for (const VoucherSheet::Line& l : sheet.lines) {
    cell(s, l.summary, top, 1, 66, false);
    cell(s, l.code, top, 69, 24, false);
    cell(s, l.name, top, 95.5, 56, false);
    // A line without an amount prints 0.00 and adds nothing to the total.
    cell(s, l.amount ? l.amount->format(u"#0.00") : QStringLiteral("0.00"), top, 153, 19, true);
    if (l.amount) total += *l.amount;
    top += kRow;
  }

  // total row
  s.setFontSize(10.5);
  // One string feeds both the words and the figures, so the two cannot differ.
  const QString figures = total.format(u"#0.00");
  at(s, 11, (yBot - kRow) + (kRow - s.textHeight(QStringLiteral("金"))) / 2,
     QStringLiteral("大写：") + AmountInCapitals(figures));
  cell(s, figures, yBot - kRow, 153, 19, true);
  s.setFontSize(10.5);

  // approvals, wrapped clear of the names at x 160
  at(s, 0, yS, QStringLiteral("审批："));
  QString line;
  double y = yS;
  const QString separator = QStringLiteral(" |  ");
  for (const QString& entry : sheet.approvals) {
    // Lines start at 11 and may measure 135, ending by 146 and so short of the names at 160. Four
    // spaces are measured along with the entry as a margin.
    if (s.textWidth(line + entry + QStringLiteral("    ")) > kApprovalLimit) {
      at(s, 11, y, line);
      line = entry + separator;
      y += s.textHeight(line) + 2.5;
    } else {
      line += entry + separator;
    }
  }
  // The loop prints a line only when the next entry overflows it, so the last one is still waiting
  // here.
  at(s, 11, y, line);
}

}  // namespace VoucherLayout
