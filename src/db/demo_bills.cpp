/*
 * Draws two receipt layouts into the database as rows of lines, fixed texts and data fields, then
 * adds one FWXZK entry. bills() calls receipt() per layout, which finds the layout's id by its
 * code and works out the positions from the paper width. The inserts go through run(), which stops
 * writing after the first failure, so the result is checked once at the end.
 */
#include "db/demo_parts.h"

// The elements of the two custom layouts of the receipts' demo data: the company-wide receipt
// "通用收款收据" (SJ, from bill books) and 翠湖花园's own "翠湖花园收费单" (CHSF, self-numbered).
namespace db::demo {
namespace {

class Layouts {
 public:
  explicit Layouts(DbError* error) : error_(error) {}
  bool ok() const { return ok_; }

  void run(const QString& sql, const QVariantList& values) {
    if (ok_ && !exec(sql, values, error_)) ok_ = false;
  }
  // MIN over no matching rows still returns one row holding null, so an unknown code gives a null
  // value and not an error.
  QVariant idOf(const QString& code) {
    if (!ok_) return {};
    Query q(QStringLiteral("SELECT MIN(ID) FROM 票据自定义格式 WHERE 编号字 = ?"));
    q.bind(code);
    if (!q.exec()) {
      if (error_) *error_ = q.error();
      ok_ = false;
      return {};
    }
    return q.next() ? q.value(0) : QVariant();
  }
  // Coordinates are bound as text; QString::number writes a decimal point whatever the locale, so
  // 25.5 stays "25.5".
  void line(const QVariant& id, double x1, double y1, double x2, double y2, int w) {
    run(QStringLiteral("INSERT INTO 票据自定义格式线 (格式ID, X1, Y1, X2, Y2, W) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, QString::number(x1), QString::number(y1), QString::number(x2), QString::number(y2), w});
  }
  void text(const QVariant& id, const QString& s, double l, double t, const QString& font, int size,
            bool bold = false) {
    run(QStringLiteral(
            "INSERT INTO 票据自定义格式文字 (格式ID, 内容, L, T, 字体, 字号, 粗体) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {id, s, QString::number(l), QString::number(t), font, size, bold ? 1 : 0});
  }
  // `row` is the item row the field belongs to, "1" to "5"; fields outside the item table get "0".
  void field(const QVariant& id, const QString& key, double l, double t, double w, const QString& row = QString(),
             int size = 10, bool bold = false) {
    run(QStringLiteral("INSERT INTO 票据自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) VALUES (?, ?, ?, "
                       "?, ?, ?, ?, ?, ?)"),
        {id, key, QString::number(l), QString::number(t), QString::number(w), row.isEmpty() ? QStringLiteral("0") : row,
         QStringLiteral("宋体"), size, bold ? 1 : 0});
  }

  // A receipt of `width` mm: title, header line, an item table of five rows, totals and footer.
  void receipt(const QString& code, const QString& title, double width) {
    const QVariant id = idOf(code);
    // A layout that does not exist is skipped without counting as a failure.
    if (!ok_ || id.isNull()) return;
    const double left = 10, right = width - 10, top = 24, rowH = 7, rows = 5;
    // Seven rows of 7 mm: one heading, five items and one for the totals, so the table runs from
    // 24 to 73.
    const double bottom = top + rowH * (rows + 2);
    text(id, title, width / 2 - 25, 6, QStringLiteral("黑体"), 16, true);
    text(id, QStringLiteral("付款单位："), left, 16, QStringLiteral("宋体"), 10);
    text(id, QStringLiteral("No."), right - 45, 16, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("付款人"), left + 20, 16, 80);
    field(id, QStringLiteral("票据编号"), right - 38, 16, 38);
    // Eight horizontal lines bound the seven rows; the outermost two are drawn thicker.
    for (int r = 0; r <= rows + 2; ++r)
      line(id, left, top + r * rowH, right, top + r * rowH, r == 0 || r == rows + 2 ? 3 : 1);
    // columns: item, summary, unit, quantity, price, amount, rate, tax
    const double cols[] = {left,       left + 32,  left + 72,  left + 84, left + 100,
                           left + 120, left + 142, left + 154, right};
    // The eight columns have nine edges in `cols`. Only the last column grows with the paper: from
    // 164 to 180 at width 190, and to 200 at width 210.
    const char* const heads[] = {"项目", "摘要", "单位", "数量", "单价", "金额", "税率", "税额"};
    // The verticals stop at 66, above the totals row, which stays undivided; the next two lines
    // carry the outer borders down to 73.
    for (double x : cols) line(id, x, top, x, top + rowH * (rows + 1), x == left || x == right ? 3 : 1);
    line(id, left, top, left, bottom, 3);
    line(id, right, top, right, bottom, 3);
    for (int c = 0; c < 8; ++c)
      text(id, QString::fromUtf8(heads[c]), cols[c] + 2, top + 1.5, QStringLiteral("宋体"), 10, true);
    // These keys must keep the order of `heads`. They differ in the third column, headed 单位 but
    // filled from 计量单位.
    const char* const keys[] = {"项目", "摘要", "计量单位", "数量", "单价", "金额", "税率", "税额"};
    // Each cell gets its own field: row 1 sits at 32.5, and the first column's field is 30 wide,
    // its 32 less a margin of 1 on both sides.
    for (int r = 1; r <= rows; ++r)
      for (int c = 0; c < 8; ++c)
        field(id, QString::fromUtf8(keys[c]), cols[c] + 1, top + r * rowH + 1.5, cols[c + 1] - cols[c] - 2,
              QString::number(r), 9);
    const double sum = top + rowH * (rows + 1) + 1.5;
    text(id, QStringLiteral("合计（大写）："), left + 2, sum, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("大写"), left + 30, sum, 90);
    // Placed between the edges of the 金额 column so that the total stands under the amounts.
    field(id, QStringLiteral("合计金额"), cols[5] + 1, sum, cols[6] - cols[5] - 2);
    const double foot = bottom + 3;
    text(id, QStringLiteral("开票日期："), left, foot, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("开票日期"), left + 20, foot, 30);
    text(id, QStringLiteral("收款方式："), left + 55, foot, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("收款方式"), left + 75, foot, 22);
    field(id, QStringLiteral("开票方式"), left + 98, foot, 12);
    text(id, QStringLiteral("开票人："), right - 45, foot, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("开票人"), right - 30, foot, 30);
    const double foot2 = foot + 7;
    text(id, QStringLiteral("地址："), left, foot2, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("地址"), left + 12, foot2, 70);
    text(id, QStringLiteral("户名："), left + 85, foot2, QStringLiteral("宋体"), 10);
    field(id, QStringLiteral("户名"), left + 97, foot2, 30);
    text(id, QStringLiteral("备注："), left + 130, foot2, QStringLiteral("宋体"), 10);
    // Takes the width left up to the right border: 28 at width 190, 48 at width 210.
    field(id, QStringLiteral("备注"), left + 142, foot2, right - left - 142);
  }

 private:
  DbError* error_;
  bool ok_ = true;
};

}  // namespace

// The FWXZK row is a plain insert and is reached only if both layouts were written or skipped
// without an error.
bool bills(DbError* error) {
  Layouts l(error);
  l.receipt(QStringLiteral("SJ"), QStringLiteral("收款收据"), 190);
  l.receipt(QStringLiteral("CHSF"), QStringLiteral("翠湖花园收费单"), 210);
  l.run(QStringLiteral("INSERT INTO FWXZK (FWXZ_ID, FWXZ_Name) VALUES (?, ?)"), {1, QStringLiteral("物业服务")});
  return l.ok();
}

}  // namespace db::demo
