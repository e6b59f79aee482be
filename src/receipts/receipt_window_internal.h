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

}  // namespace ReceiptUi
