#pragma once
#include <QString>
#include <functional>

// Bills that another module of the suite hands to the custom bill window frm自定义票据打印: a bill
// exchange (调换票处理), an internal exchange (内换票处理) or a decoration fee. That module's window
// is the source: the print window reads its grid and boxes and answers into its buttons' tags.
class CustomBillSource {
 public:
  virtual ~CustomBillSource() = default;
  // MSFlexGrid3: its row and column counts (row 0 the header) and its cells; "" outside.
  virtual int gridRows() const = 0;
  virtual int gridCols() const = 0;
  virtual QString gridText(int row, int col) const = 0;
  virtual QString text3_6() const = 0;     // Text3(6): the payer of a bill exchange
  virtual QString text7_0() const = 0;     // Text7(0): the payer of an internal exchange
  virtual QString combo2Text() const = 0;  // Combo2: the layout of an internal exchange
  // The answer "编号字,number" after a good print: Command4 (调换票处理), Command5 (内换票处理).
  virtual void setCommand4Tag(const QString& tag) = 0;
  virtual void setCommand5Tag(const QString& tag) = 0;
};

namespace Openers {

inline const QString k调换票处理 = QStringLiteral("调换票处理");
inline const QString k内换票处理 = QStringLiteral("内换票处理");

// Which public gatherer of the print window fills the bill.
// ASCII enumerators: moc reads this header in the tests.
enum class CustomBillGatherer {
  Decoration,        // 获取装修票据数据
  Exchange,          // 获取调换票处理数据
  InternalExchange,  // 获取内换票处理数据
};

struct CustomBillSourceRequest {
  QString tag;  // the print window's mode: "调换票处理", "内换票处理", any other text for decoration
  CustomBillGatherer gatherer = CustomBillGatherer::Decoration;
  QString picture1Tag;  // the source grid's row of a bill exchange
  QString picture3Tag;  // the layout of a decoration bill
  QString panel6;       // a bill-book layout's bill type text ("编号字 格式名称"); empty otherwise
  CustomBillSource* source = nullptr;
};

// Creates the print window, sets these values, runs the gatherer and shows the window modally.
inline std::function<void(const CustomBillSourceRequest&)> CustomBillSourceOpen;

}  // namespace Openers
