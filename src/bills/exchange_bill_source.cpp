/*
 * Reads the source window into plain SourceData, so the filling code never touches that window.
 * What is read depends on the gatherer: a decoration bill gives only a layout name, a bill
 * exchange one grid row, an internal exchange the whole grid.
 */
#include "bills/exchange_bill_source.h"

namespace ExchangeBill {

SourceData fromSource(Openers::CustomBillGatherer gatherer, const CustomBillSource* source, const QString& picture1Tag,
                      const QString& picture3Tag) {
  SourceData d;
  switch (gatherer) {
    case Openers::CustomBillGatherer::Decoration:
      d.layoutName = picture3Tag;
      return d;
    case Openers::CustomBillGatherer::Exchange: {
      bool ok = false;
      // A tag that is no number leaves ok false. In a grid of 5 rows, 1 to 4 are accepted.
      const int row = picture1Tag.trimmed().toInt(&ok);
      // the header row is no bill
      if (!source || !ok || row < 1 || row >= source->gridRows()) {
        d.found = false;
        return d;
      }
      QStringList cells;
      for (int c = 0; c < source->gridCols(); ++c) cells << source->gridText(row, c);
      d.layoutName = cells.value(0);
      d.payer = source->text3_6();
      d.items = 调换票条目(cells);
      return d;
    }
    case Openers::CustomBillGatherer::InternalExchange: {
      if (!source) {
        d.found = false;
        return d;
      }
      // Row 0 is passed along too, so an index in rows equals the grid row.
      std::vector<QStringList> rows;
      for (int r = 0; r < source->gridRows(); ++r) {
        QStringList cells;
        for (int c = 0; c < source->gridCols(); ++c) cells << source->gridText(r, c);
        rows.push_back(cells);
      }
      d.layoutName = source->combo2Text();
      d.payer = source->text7_0();
      d.items = 内换票条目(rows);
      return d;
    }
  }
  return d;
}

}  // namespace ExchangeBill
