/*
 * Lays out and paints a label's text so that lines wrap between words but not inside parentheses.
 * Each newline-separated paragraph gets invisible joiners within its parenthesised parts, Qt's
 * text layout wraps it, and the joiners are stripped from the resulting lines. The height for a
 * width, the minimum size and the painting share that layout, so the space asked for fits the
 * lines drawn.
 */
#include "receipts/pending_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// No line may break here (U+2060 WORD JOINER); it is laid out, never drawn.
constexpr QChar kJoiner(0x2060);

bool opens(QChar c) { return c == QChar(0xFF08) || c == QLatin1Char('('); }
bool closes(QChar c) { return c == QChar(0xFF09) || c == QLatin1Char(')'); }

// The paragraph with every break inside its parentheses taken away.
QString joined(const QString& paragraph) {
  QString out;
  out.reserve(paragraph.size() * 2);
  int depth = 0;
  for (QChar c : paragraph) {
    // Writing J for the joiner, "a(bc)d" becomes "a(JbJcJ)d": nothing is put before "(" or after
    // ")", so a line may still break around the part where the text allows it.
    if (depth > 0) out += kJoiner;
    out += c;
    if (opens(c)) ++depth;
    // A stray closing parenthesis leaves the depth at 0; an opening one that is not closed joins
    // the rest of the paragraph.
    if (closes(c) && depth > 0) --depth;
  }
  return out;
}

// The lines of one paragraph at `width`; a part wider than `width` runs over it rather than break.
QStringList layOut(const QString& paragraph, const QFont& font, qreal width, qreal* widest = nullptr) {
  const QString text = joined(paragraph);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The maximum is only raised, so a caller can carry one variable through several paragraphs,
    // starting it at 0.
    if (widest) *widest = std::max(*widest, line.naturalTextWidth());
    // Line positions count the joiners too, so the cut is made in the joined text and not in the
    // paragraph.
    lines << text.mid(line.textStart(), line.textLength()).remove(kJoiner);
  }
  layout.endLayout();
  // A paragraph without lines still takes up one empty line.
  if (lines.isEmpty()) lines << QString();
  return lines;
}

}  // namespace

PendingLabel::PendingLabel(QWidget* parent) : QLabel(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList PendingLabel::linesAt(int width) const {
  QStringList lines;
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) lines << layOut(paragraph, font(), width);
  return lines;
}

int PendingLabel::frameWidth() const {
  const QMargins m = contentsMargins();
  return m.left() + m.right() + 2 * margin();
}

int PendingLabel::frameHeight() const {
  const QMargins m = contentsMargins();
  return m.top() + m.bottom() + 2 * margin();
}

int PendingLabel::heightForWidth(int width) const {
  // At least one pixel is left for the text when the frame takes the whole width. Three lines
  // spaced 20 in a frame of 8 give 68.
  const int lines = int(linesAt(std::max(1, width - frameWidth())).size());
  return lines * fontMetrics().lineSpacing() + frameHeight();
}

QSize PendingLabel::sizeHint() const {
  // each paragraph on one line where the room is there
  int width = 0;
  for (const QString& paragraph : text().split(QLatin1Char('\n')))
    width = std::max(width, fontMetrics().horizontalAdvance(paragraph));
  width += frameWidth() + 1;
  return {width, heightForWidth(width)};
}

QSize PendingLabel::minimumSizeHint() const {
  // the widest part no line may break inside
  qreal widest = 0;
  // At width 0 the layout breaks wherever it may, so the widest line left is the widest
  // unbreakable part.
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) layOut(paragraph, font(), 0, &widest);
  const int width = int(std::ceil(widest)) + frameWidth() + 1;
  return {width, heightForWidth(width)};
}

void PendingLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QStringList lines = linesAt(std::max(1, r.width()));
  const int spacing = fontMetrics().lineSpacing();
  // Centred vertically: 3 lines of 20 in a height of 100 start 20 down. Text taller than the room
  // starts at the top and loses its end, not its first line.
  const int top = r.top() + std::max(0, (r.height() - int(lines.size()) * spacing) / 2);
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QRect(r.left(), top + i * spacing, r.width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}
