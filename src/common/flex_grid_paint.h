#pragma once

#include <QStyledItemDelegate>
#include <memory>

class FlexGrid;
namespace flexgrid {
class LaidOutTexts;
}

// Draws plain cells itself, any other as the style does, in the cell less its grid lines, and
// then the lines.
class FlexTextDelegate : public QStyledItemDelegate {
 public:
  explicit FlexTextDelegate(QWidget* view);
  ~FlexTextDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QWidget* view_;
  std::unique_ptr<flexgrid::LaidOutTexts> laid_;  // what its paints laid out
};

// Draws the cells of a grid that merges: a merged run as one cell, its text centred over the
// run, and the grid lines itself (the view's own lines would cross the runs).
class FlexMergeDelegate : public QStyledItemDelegate {
 public:
  explicit FlexMergeDelegate(FlexGrid* grid);
  ~FlexMergeDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  FlexGrid* grid_;
  std::unique_ptr<flexgrid::LaidOutTexts> laid_;
};
