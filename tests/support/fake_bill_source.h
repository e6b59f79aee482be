#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "common/exchange_bill_openers.h"

// The window of another module that hands a bill to the custom bill window: its grid MSFlexGrid3
// (row 0 the header), its boxes and the tags the print window answers into.
class FakeBillSource : public CustomBillSource {
 public:
  std::vector<QStringList> grid;  // rows of cells; the column count is that of the widest row
  QString Text3_6, Text7_0, Combo2;
  QString Command4Tag, Command5Tag;
  int answers = 0;

  int gridRows() const override { return int(grid.size()); }
  int gridCols() const override {
    int n = 0;
    for (const QStringList& r : grid) n = std::max(n, int(r.size()));
    return n;
  }
  QString gridText(int row, int col) const override {
    if (row < 0 || row >= int(grid.size())) return QString();
    return grid[size_t(row)].value(col);
  }
  QString text3_6() const override { return Text3_6; }
  QString text7_0() const override { return Text7_0; }
  QString combo2Text() const override { return Combo2; }
  void setCommand4Tag(const QString& tag) override {
    Command4Tag = tag;
    ++answers;
  }
  void setCommand5Tag(const QString& tag) override {
    Command5Tag = tag;
    ++answers;
  }
};
