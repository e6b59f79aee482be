#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <array>
#include <vector>

// The batch grid's cell pictures: the payer editor (Picture8 → Picture10) and the bill editor
// (Picture11 → Picture12) drawn as text at their controls' places. Positions in twips.
namespace BillExportPanels {

constexpr int kPanelHeight = 1515;
constexpr int kPayerWidth = 3645;
constexpr int kBillWidth = 1725;
// Every text stands this far below its control's top.
constexpr int kTextDrop = 225;
// &H808000: the values' colour.
inline QColor valueColor() { return QColor(0, 128, 128); }

struct Place {
  int left = 0, top = 0;
};
// Label2(0..3) "付款方式", "手机", "付款方", "证件" and the lefts of Text15(0..4).
inline const std::array<Place, 4> kLabel2{{{60, 60}, {1620, 60}, {60, 420}, {60, 780}}};
inline const std::array<int, 5> kText15Left{840, 2010, 660, 480, 1770};
// Label3(0) "实际票据编号：", Label3(1) "票据编号："; Text17(0) bill number, Text17(1) actual number.
inline const std::array<Place, 2> kLabel3{{{120, 600}, {120, 30}}};
inline const std::array<Place, 2> kText17{{{60, 300}, {60, 870}}};

struct Text {
  int left = 0, top = 0;  // top of the text
  QString text;
  bool value = false;  // drawn in valueColor()
};

// PrintTopicture10: the captions, then the five payer values (the certificate number on the
// certificate line).
std::vector<Text> payerTexts(const std::array<QString, 4>& captions, const std::array<QString, 5>& values);
// PrintTopicture12: the captions, then the bill number and the actual number.
std::vector<Text> billTexts(const std::array<QString, 2>& captions, const std::array<QString, 2>& values);

// A fresh picture of the panel (twips size) with the texts drawn on white.
QPixmap draw(int widthTwips, int heightTwips, const std::vector<Text>& texts, const QColor& foreground,
             const QFont& font);

}  // namespace BillExportPanels
