#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/money.h"

// A custom bill layout as stored in 票据自定义格式 and its three element tables, and the bill
// data the print window holds beside it. Positions and sizes are millimetres from the paper's
// top-left corner; font sizes are points; a line's W is a pen width in device dots.

// The box array a data field belongs to, chosen by its key.
enum class BillFieldGroup { XM, ZY, DW, SL, DJ, JE, SE, SLV, Single };

struct BillLayoutLine {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int W = 0;
};

struct BillLayoutText {
  QString 内容;
  double L = 0, T = 0;
  QString 字体;
  double 字号 = 0;
  bool 粗体 = false;
};

struct BillLayoutField {
  QString 内容;  // the key
  double L = 0, T = 0, W = 0;
  QString 行;  // the item row, as stored (item-row keys only)
  QString 字体;
  double 字号 = 0;
  bool 粗体 = false;
  // set when loaded or filled
  BillFieldGroup group = BillFieldGroup::Single;
  int element = 0;    // index within its box array, from 1
  double height = 0;  // mm
  bool rightAligned = false;
  QString text;
};

struct CustomBillLayout {
  int ID = 0;
  bool 票据管理 = false;
  QString 编号字;
  double 宽 = 0, 高 = 0;
  std::vector<BillLayoutLine> lines;
  std::vector<BillLayoutText> texts;
  std::vector<BillLayoutField> fields;
};

struct BillLineItem {
  QString 项目, 摘要, 单位;
  Money 数量 = Money::zero(4), 单价 = Money::zero(4), 金额 = Money::zero(2), 税率 = Money::zero(4),
        税额 = Money::zero(2);
  QString 科目代号, 应税科目, 收费项目代号;
  Money 不含税单价 = Money::zero(6), 不含税金额 = Money::zero(2);
  int 非日常 = 1;
};

struct CustomBillData {
  bool 票据管理 = false;
  QString 编号字;
  QString 票据编号;
  Money 金额 = Money::zero(2);
  Money 税额 = Money::zero(2);
  QString 收款方式;
  QDate 开票日期;
  QDate 收款日期;
  int 预开 = 0;
  QString 地址;
  QString 合同编号;
  std::vector<BillLineItem> Items{1};  // used from index 1
  QStringList SummaryLines;
};

namespace CustomBill {

// What a 票据编号 field shows until the bill has its number; never printed.
inline const QString kNumberPlaceholder = QStringLiteral("<打印完成后自动生成>");

// The key → box array table (any other key is a single field).
BillFieldGroup groupOf(const QString& key);
// The objectName prefix of a box array: "TextXM", …, "Text1".
QString arrayName(BillFieldGroup group);
// The amount columns printed right-aligned whatever their box says.
bool printedRightAligned(BillFieldGroup group);

// The box height for a font whose line is `lineTwips` high: a box is a little taller than its text.
inline double boxHeightMm(double lineTwips) { return lineTwips / 48.6; }

// Millimetres to twips, the printer's unit.
inline double mmToTwips(double mm) { return mm * 1440.0 / 25.4; }

// Where the canvas goes along one axis of the viewport.
struct CanvasAxis {
  double offset = 0;  // left (or top) of the canvas, mm
  bool scrollEnabled = false;
  int scrollMaximum = 0;
};
// `inner` is the viewport's inner size, `bar` the scroll bar across this axis, `canvas` the paper.
CanvasAxis placeAxis(double inner, double bar, double canvas);

// Item box texts: plain decimal (no grouping, no trailing zeros, at most four decimals), the rate
// as a whole percentage, the tax with two decimals.
QString plainDecimal(const Money& m);
QString percentText(const Money& rate);
QString taxText(const Money& tax);

// A run of consecutive months (yyyymm) from parts[index] shortened to "first-last"; index moves to
// the last part covered. A part that is no month, or a run followed by one, comes back unchanged.
QString 简化处理(int& index, const QStringList& parts);

// Width of a text in mm in the sheet's font.
using WidthMeasure = std::function<double(const QString& text)>;
// The summary rebuilt with its month runs shortened, then cut into lines no wider than `width`
// (a character wider than the box on its own is a line of its own).
QStringList 规格型号处理(const QString& GGXH, double width, const WidthMeasure& measure);

}  // namespace CustomBill
