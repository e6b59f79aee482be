/*
 * Shows the form for entering a renewal or supplement and leaves the storing to the `confirmed`
 * callback. The methods address the boxes by fixed index in Text5: 0 name, 1 number, 2 start, 3
 * end, 4 amount, 5 supplement type. setMode decides which widgets belong to the current kind, and
 * the event filter opens the calendar when a date box gets the focus. The type list and the
 * calendar are children of the editor, so they need mapped coordinates and have to be hidden
 * separately from the panel.
 */
#include "contracts/renewal_panel.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>

#include "common/controls.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "contracts/contract_record.h"

namespace {

// The index becomes part of the object name, so 27 gives "Command27".
QPushButton* makeButton(QWidget* parent, int index, const QString& caption) {
  return Controls::button(parent, QStringLiteral("Command%1").arg(index), caption);
}

}  // namespace

RenewalPanel::RenewalPanel(QWidget* editor) : QGroupBox(QStringLiteral("续签合同处理"), editor) {
  setObjectName(QStringLiteral("Picture6"));
  setAutoFillBackground(true);

  Label5 = new QLabel(this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Image1 = new QLabel(QStringLiteral("×"), this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setFixedSize(20, 20);
  // A QLabel has no clicked signal, so presses on the close picture are handled in eventFilter.
  Image1->installEventFilter(this);
  for (int i = 0; i < 6; ++i) {
    Text5[size_t(i)] = new QLineEdit(this);
    Text5[size_t(i)]->setObjectName(QStringLiteral("Text5_%1").arg(i));
    Text5[size_t(i)]->installEventFilter(this);
  }
  // These are the same columns whose lengths Renewal::check tests, so typing and checking follow
  // one limit.
  ValueLimits::limitToColumn(Text5[0], k合同信息, ContractCol::合同名称);
  ValueLimits::limitToColumn(Text5[1], k合同信息, ContractCol::合同编号);
  Text5[4]->setAlignment(Qt::AlignRight);
  // The user cannot type a type; List2_Click fills this box from the list.
  Text5[5]->setReadOnly(true);
  Check3 = new QCheckBox(QStringLiteral("采用自动编号"), this);
  Check3->setObjectName(QStringLiteral("Check3"));
  Check3->setChecked(true);
  Check4 = new QCheckBox(QStringLiteral("补充合同收付款计划合并"), this);
  Check4->setObjectName(QStringLiteral("Check4"));
  Label6 = new QLabel(this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Command27 = makeButton(this, 27, QStringLiteral("确定"));
  Command28 = makeButton(this, 28, QStringLiteral("取消"));
  Command30 = makeButton(this, 30, QStringLiteral("▲"));
  Command30->setFixedWidth(28);
  Command32 = makeButton(this, 32, QStringLiteral("..."));
  Command33 = makeButton(this, 33, QStringLiteral("..."));
  for (QPushButton* b : {Command32, Command33}) {
    b->setFixedWidth(28);
    QSizePolicy p = b->sizePolicy();
    // The hidden buttons keep their space, so the date boxes do not change width when boxFocused
    // shows or hides one.
    p.setRetainSizeWhenHidden(true);
    b->setSizePolicy(p);
    b->hide();
  }
  auto* typeCaption = new QLabel(QStringLiteral("补合同类型"), this);

  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Label5, 1);
  top->addWidget(Image1);
  grid->addLayout(top, 0, 0, 1, 6);
  grid->addWidget(new QLabel(QStringLiteral("新（补）合同名称"), this), 1, 0);
  grid->addWidget(Text5[0], 1, 1, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("新（补）合同编号"), this), 2, 0);
  grid->addWidget(Text5[1], 2, 1, 1, 3);
  grid->addWidget(Check3, 2, 4, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("新（补）合同期"), this), 3, 0);
  auto* period = new QHBoxLayout;
  period->addWidget(new QLabel(QStringLiteral("从"), this));
  period->addWidget(Text5[2], 1);
  period->addWidget(Command32);
  period->addWidget(new QLabel(QStringLiteral("至"), this));
  period->addWidget(Text5[3], 1);
  period->addWidget(Command33);
  grid->addLayout(period, 3, 1, 1, 5);
  grid->addWidget(new QLabel(QStringLiteral("新（补）合同金额"), this), 4, 0);
  grid->addWidget(Text5[4], 4, 1, 1, 2);
  grid->addWidget(typeCaption, 5, 0);
  grid->addWidget(Text5[5], 5, 1, 1, 2);
  grid->addWidget(Command30, 5, 3);
  grid->addWidget(Label6, 6, 1, 1, 2);
  grid->addWidget(Check4, 7, 0, 1, 4);
  grid->addWidget(Command27, 8, 3);
  grid->addWidget(Command28, 8, 4);
  // setMode shows and hides exactly these widgets, so this must be filled before the call at the
  // end of the constructor.
  supplementOnly_ = {typeCaption, Text5[5], Command30, Label6, Check4};
  resize(twips::toPx(7200), twips::toPx(4500));

  // over the editor, not clipped by the panel
  List2 = new QListWidget(editor);
  List2->setObjectName(QStringLiteral("List2"));
  List2->resize(twips::toPx(3600), twips::toPx(2400));
  MonthView2 = new QCalendarWidget(editor);
  MonthView2->setObjectName(QStringLiteral("MonthView2"));
  MonthView2->resize(MonthView2->sizeHint());
  List2->hide();
  MonthView2->hide();

  // The callback is looked up at the moment of the click, so it can be set after construction;
  // until then the button does nothing.
  connect(Command27, &QPushButton::clicked, this, [this] {
    if (confirmed) confirmed();
  });
  Controls::onClicked(this, {{Command28, &RenewalPanel::closePanel}, {Command30, &RenewalPanel::Command30_Click}});
  connect(Command32, &QPushButton::clicked, this, [this] { calendarButton_Click(2); });
  connect(Command33, &QPushButton::clicked, this, [this] { calendarButton_Click(3); });
  connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
  // Activation lets the keyboard choose as well. If one action raises both signals, the second run
  // just sets the same texts again.
  connect(List2, &QListWidget::itemActivated, this, [this] { List2_Click(); });
  connect(MonthView2, &QCalendarWidget::clicked, this, [this](const QDate& d) { MonthView2_DateClick(d); });

  // Must come after List2 and supplementOnly_ are set up, because setMode uses both.
  setMode(Renewal::Kind::Renewal);
  hide();
}

void RenewalPanel::setMode(Renewal::Kind kind) {
  mode_ = kind;
  const bool supplement = kind == Renewal::Kind::Supplement;
  for (QWidget* w : supplementOnly_) w->setVisible(supplement);
  // The list is not a child of the panel, so hiding the button that opens it would leave an open
  // list on screen.
  if (!supplement) List2->hide();
}

void RenewalPanel::openPanel() {
  show();
  raise();
  // Makes the confirm button usable again if it was disabled during an earlier use of the panel.
  Command27->setEnabled(true);
}

void RenewalPanel::closePanel() {
  // Hiding the panel alone would leave these two standing over the editor.
  List2->hide();
  MonthView2->hide();
  hide();
}

void RenewalPanel::Command30_Click() {
  // List2 is positioned in the editor's coordinates, so the panel has to remain a direct child of
  // the editor for this mapping to fit.
  const QPoint box = Text5[5]->mapTo(parentWidget(), QPoint(0, 0));
  // The list opens above the box: with the box top at 400, a height of 160 and a gap of 1 pixel,
  // its top is at 239.
  List2->move(box.x(), box.y() - twips::toPx(15) - List2->height());
  List2->setVisible(!List2->isVisible());
  List2->raise();
  if (List2->isVisible()) List2->setFocus();
}

void RenewalPanel::List2_Click() {
  QListWidgetItem* item = List2->currentItem();
  // The current item need not be a selected one; without a selection the box keeps its text.
  if (!item || !item->isSelected()) return;
  Text5[5]->setText(item->text());
  // The label shows the extra text that whoever fills the list stores under Qt::UserRole.
  Label6->setText(item->data(Qt::UserRole).toString());
  List2->hide();
}

void RenewalPanel::placeCalendar(int box) {
  QLineEdit* b = Text5[size_t(box)];
  // Measured from the box's right edge, so that the right edges line up: an edge at 500 and a
  // calendar 300 wide put its left side at 200.
  const QPoint at = b->mapTo(parentWidget(), QPoint(b->width(), 0));
  MonthView2->move(at.x() - MonthView2->width(), at.y() - twips::toPx(15) - MonthView2->height());
  const QDate d = dateOfEntry(b->text());
  // With an unreadable or empty date the calendar keeps the day it had selected before.
  if (d.isValid()) MonthView2->setSelectedDate(d);
  // Remembers the target box, because the calendar's click signal carries only the date.
  calendarBox_ = box;
}

void RenewalPanel::calendarButton_Click(int box) {
  // Placed before the toggle, so the calendar appears at the right box and its click writes there;
  // a second press hides it.
  placeCalendar(box);
  MonthView2->setVisible(!MonthView2->isVisible());
  MonthView2->raise();
}

void RenewalPanel::MonthView2_DateClick(const QDate& date) {
  // Only the two date boxes may be filled from the calendar, whatever index is remembered.
  if (calendarBox_ == 2 || calendarBox_ == 3)
    Text5[size_t(calendarBox_)]->setText(QLocale().toString(date, QLocale::ShortFormat));
  MonthView2->hide();
}

void RenewalPanel::boxFocused(int box) {
  // Everything is hidden first, so moving from the start to the end box leaves one button visible
  // and moving to any other box leaves none.
  Command32->hide();
  Command33->hide();
  MonthView2->hide();
  if (box != 2 && box != 3) return;
  QPushButton* button = box == 2 ? Command32 : Command33;
  button->show();
  button->raise();
  placeCalendar(box);
  MonthView2->show();
  MonthView2->raise();
}

bool RenewalPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1) {
    // the close picture shows a single-line border while it is held down
    if (event->type() == QEvent::MouseButtonPress) {
      Image1->setFrameShape(QFrame::Box);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      Image1->setFrameShape(QFrame::NoFrame);
      // The panel closes only if the button is released over the picture, so dragging off it
      // cancels the click.
      if (Image1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) closePanel();
    }
    // The event is not consumed, so the label still handles it as usual.
    return false;
  }
  // The focus event is only observed here and then passed on, so the box still takes the focus
  // normally.
  if (event->type() == QEvent::FocusIn) {
    for (int i = 0; i < 6; ++i)
      if (watched == Text5[size_t(i)]) boxFocused(i);
  }
  return QGroupBox::eventFilter(watched, event);
}
