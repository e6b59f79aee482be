// The summary window's conditions panel: the state, date and counterparty choices.
#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>

#include "common/twips.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "statistics/summary_window.h"

namespace {

void selectedItems(const QListWidget* list, QStringList* out) {
  out->clear();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) *out << list->item(i)->text();
}

}  // namespace

// The floating cell buttons and the counterparty panel go first, so none of them lies over the
// opening panel. Layout is redone only on opening.
void FrmContractSummary::Command1_Click() {
  Command5->hide();
  Command7->hide();
  Frame2->hide();
  Picture7->setVisible(!Picture7->isVisible());
  if (Picture7->isVisible()) {
    layOutPanels();
    Picture7->raise();
  }
}

void FrmContractSummary::Command9_Click() { Picture7->hide(); }

// Uses the panel's current height and parent-relative coordinates, so the panel must be sized
// first and share a parent with the box and Check7.
void FrmContractSummary::placeAbove(QWidget* panel, QWidget* box) {
  // its lower edge 15 twips above the box, its left edge at the counterparty box's
  panel->move(Check7->x(), box->y() - twips::toPx(15) - panel->height());
  panel->raise();
}

// Unticking keeps stateCondition_ and Text3; the run tests the tick separately. Frame2 is hidden
// because both panels open at Check7's left edge.
void FrmContractSummary::Check3_Click() {
  Frame2->hide();
  const bool on = Check3->isChecked();
  Text3->setEnabled(on);
  Command14->setEnabled(on);
  if (on) {
    placeAbove(Frame4, Text3);
    Frame4->show();
  } else {
    Frame4->hide();
  }
}

void FrmContractSummary::Command14_Click() {
  placeAbove(Frame4, Text3);
  Frame4->setVisible(!Frame4->isVisible());
}

void FrmContractSummary::Command11_Click() {
  // Stored before the empty check: confirming with nothing selected wipes the earlier choice and
  // leaves the panel open. Two selected rows A and B show as "A,B".
  selectedItems(List1, &stateCondition_);
  Text3->setText(stateCondition_.join(QLatin1Char(',')));
  if (stateCondition_.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同状态"));
    return;
  }
  Frame4->hide();
}

void FrmContractSummary::Command13_Click() { Frame4->hide(); }

void FrmContractSummary::Check7_Click() {
  Frame4->hide();
  const bool on = Check7->isChecked();
  Text1->setEnabled(on);
  Command12->setEnabled(on);
  if (on) {
    placeAbove(Frame2, Text1);
    Frame2->show();
  } else {
    Frame2->hide();
  }
}

void FrmContractSummary::Command12_Click() {
  placeAbove(Frame2, Text1);
  Frame2->setVisible(!Frame2->isVisible());
}

void FrmContractSummary::Command6_Click() {
  selectedItems(List2, &counterpartyCondition_);
  Text1->setText(counterpartyCondition_.join(QLatin1Char(',')));
  if (counterpartyCondition_.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同对方单位"));
    return;
  }
  Frame2->hide();
}

void FrmContractSummary::Text2_Change() {
  db::DbError e;
  // No value means the query failed; an empty list only means no match. Confirmed names stay in
  // counterpartyCondition_ while the list is refilled.
  const std::optional<QStringList> names = counterparties(Text2->text().trimmed(), &e);
  List2->clear();
  if (!names) {
    Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
    return;
  }
  List2->addItems(*names);
}

bool FrmContractSummary::eventFilter(QObject* watched, QEvent* event) {
  // an apostrophe typed into the search box is dropped
  if (watched == Text2) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QStringLiteral("'")) return true;
    if (event->type() == QEvent::InputMethod) {
      auto* im = static_cast<QInputMethodEvent*>(event);
      // Input methods commit whole strings, so a'b is resent as ab with its replacement range
      // kept. The resent event passes this filter again, but holds no apostrophe and goes through.
      if (im->commitString().contains(QLatin1Char('\''))) {
        QInputMethodEvent stripped(im->preeditString(), im->attributes());
        stripped.setCommitString(QString(im->commitString()).remove(QLatin1Char('\'')), im->replacementStart(),
                                 im->replacementLength());
        QCoreApplication::sendEvent(Text2, &stripped);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
