#pragma once
#include <QLabel>
#include <QString>
#include <QStringList>

// The red lines of the documents out under the plan grid. They wrap to the width the window
// gives them, but never inside a parenthesised part: "（结果未回写）" is read as one word, and
// the label is at least as wide as the widest such part.
class PendingLabel : public QLabel {
 public:
  explicit PendingLabel(QWidget* parent = nullptr);

  // The lines as they stand at `width` pixels of text (margins not counted).
  QStringList linesAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int frameWidth() const;
  int frameHeight() const;
};
