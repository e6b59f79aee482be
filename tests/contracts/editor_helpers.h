#pragma once
// Driving the record editor the way its tests do: typing into a box, picking a contract type from
// its list, reading which of its buttons are on, and the contract as stored.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "support/scripted.h"

namespace EditorTest {

inline ContractRecord stored(const QString& number) {
  const std::optional<ContractRecord> c = readContractByNumber(number);
  return c ? *c : ContractRecord();
}

// Replaces the box's text as a user would; an empty text is a Backspace over the selection.
inline void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Backspace);
  else
    typeText(box, text);
}

// Opens the type list with its button and clicks the entry of `code`.
inline void chooseType(FrmContractInfo* w, const QString& code) {
  w->Command5->click();
  QVERIFY(w->List1->isVisible());
  for (int i = 0; i < w->List1->count(); ++i) {
    QListWidgetItem* item = w->List1->item(i);
    if (codeOf(item->text()) != code) continue;
    QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, {}, w->List1->visualItemRect(item).center());
    return;
  }
  QFAIL(qPrintable(QStringLiteral("type %1 not offered").arg(code)));
}

// The indexes of the buttons CommandN that are enabled (shown) among `indexes`.
inline QStringList enabledOf(FrmContractInfo* w, const QList<int>& indexes) {
  QStringList on;
  for (int i : indexes) {
    auto* b = w->findChild<QPushButton*>(QStringLiteral("Command%1").arg(i));
    if (b && b->isEnabled()) on << QString::number(i);
  }
  return on;
}
inline QStringList shownOf(FrmContractInfo* w, const QList<int>& indexes) {
  QStringList on;
  for (int i : indexes) {
    auto* b = w->findChild<QPushButton*>(QStringLiteral("Command%1").arg(i));
    if (b && b->isVisibleTo(w)) on << QString::number(i);
  }
  return on;
}

inline QStringList split(const char* s) { return QString::fromUtf8(s).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

}  // namespace EditorTest
