#pragma once
// Shared by the files of the receipt window; not for other windows.
#include <QComboBox>
#include <QSignalBlocker>

#include "receipts/receipt_window.h"

namespace ReceiptUi {

// Selects an entry of a list in code, as the user would, without the list's own signal: the
// caller runs the list's Click itself. -1 leaves the list without a selection.
inline void select(QComboBox* combo, int index) {
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

// Empties a list and leaves it without a selection.
inline void clear(QComboBox* combo) {
  const QSignalBlocker quiet(combo);
  combo->clear();
  combo->setCurrentIndex(-1);
}

// Adds an entry without selecting it.
inline void add(QComboBox* combo, const QString& text, const QVariant& data = {}) {
  const QSignalBlocker quiet(combo);
  const int keep = combo->currentIndex();
  combo->addItem(text, data);
  combo->setCurrentIndex(keep);
}

// The system's message forms of this window.
void info(const QString& text, const QString& title = QString());

// Where to look after a booking's answer was lost.
inline const QString k核对收款记录 = QStringLiteral(
    "请在连接恢复后重新打开本合同的收款处理，核对该票据的收款记录：已有就不要重新保存，没有再重新保存。");

// Ends the document's row inside the booking's transaction (a file entry ends after it), before
// its bill is issued: while the row is open it holds that bill against every booking.
bool endInside(const std::optional<Outstanding::Doc>& out, db::DbError* e);
// The file entry of a document whose booking committed.
void endFileEntry(const Outstanding::Doc& out);

}  // namespace ReceiptUi
