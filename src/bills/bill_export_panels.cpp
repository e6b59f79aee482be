/*
 * Lays out the captions and values of two bill panels as positioned texts and paints such a list
 * onto a pixmap. payerTexts and billTexts only compute positions in twips; draw() turns them into
 * pixels.
 */
#include "bills/bill_export_panels.h"

#include <QPainter>

#include "common/twips.h"

namespace BillExportPanels {

std::vector<Text> payerTexts(const std::array<QString, 4>& captions, const std::array<QString, 5>& values) {
  std::vector<Text> out;
  for (size_t i = 0; i < captions.size(); ++i)
    out.push_back({kLabel2[i].left, kLabel2[i].top + kTextDrop, captions[i], false});
  for (size_t i = 0; i < 4; ++i) out.push_back({kText15Left[i], kLabel2[i].top + kTextDrop, values[i], true});
  // There are five values but four captions: the fifth value sits on the line of the fourth
  // caption, at its own left edge.
  out.push_back({kText15Left[4], kLabel2[3].top + kTextDrop, values[4], true});
  return out;
}

std::vector<Text> billTexts(const std::array<QString, 2>& captions, const std::array<QString, 2>& values) {
  std::vector<Text> out;
  for (size_t i = 0; i < captions.size(); ++i)
    out.push_back({kLabel3[i].left, kLabel3[i].top + kTextDrop, captions[i], false});
  for (size_t i = 0; i < values.size(); ++i)
    out.push_back({kText17[i].left, kText17[i].top + kTextDrop, values[i], true});
  return out;
}

QPixmap draw(int widthTwips, int heightTwips, const std::vector<Text>& texts, const QColor& foreground,
             const QFont& font) {
  QPixmap pixmap(twips::toPx(widthTwips), twips::toPx(heightTwips));
  // A new QPixmap has undefined content, so it must be filled before painting.
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setFont(font);
  for (const Text& t : texts) {
    if (t.text.isEmpty()) continue;
    p.setPen(t.value ? valueColor() : foreground);
    // The rectangle is as large as the whole pixmap, so a long text runs on in one line until the
    // pixmap's edge cuts it.
    p.drawText(QRect(twips::toPx(t.left), twips::toPx(t.top), pixmap.width(), pixmap.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.text);
  }
  return pixmap;
}

}  // namespace BillExportPanels
