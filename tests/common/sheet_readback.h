#pragma once
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// A written workbook read back from its XML (through the unzip program), for the export tests.
struct SheetXml {
  QString name;
  QMap<QString, QString> value;  // "A1" → text or number as written
  QMap<QString, QString> type;   // "s", "inlineStr", "n", or "" for a blank
  QMap<QString, int> style;      // index into BookXml::styles
  QStringList merges;            // "A1:C1"
  QMap<int, double> colWidth;    // 1-based column → width attribute
  QSet<int> hiddenCols;
  bool has(const QString& ref) const { return type.contains(ref); }
};

struct StyleXml {
  QString numFmt;  // "General" for none
  double fontSize = 11;
  bool italic = false;
  QString fill;  // "FFRRGGBB" of a solid fill, empty for none
  QString hAlign, vAlign;
  bool allBorders = false;
};

struct BookXml {
  bool ok = false;
  QString problem;
  QStringList sheetNames;
  std::vector<SheetXml> sheets;
  std::vector<StyleXml> styles;
  const SheetXml* sheet(const QString& name) const;
  const StyleXml& styleOf(const SheetXml& s, const QString& ref) const;
};

BookXml readBook(const QString& path);
