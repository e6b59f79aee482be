/*
 * Shows one contract in a dialog with three tabs: its basic data, its payment or receipt plan, and
 * its milestones. A request puts the contract number into Text1 and the department code into the
 * tag of Text10; every later query starts from these two. Each activation first refills the type
 * and supplier lists and then looks up the contract, because the record's codes are matched
 * against the list entries. The contract type's category decides which side of the plan is loaded.
 * Returning from another window of the program repeats the whole load, so the data shown is
 * current.
 */
#include "common/controls.h"
#include "contracts/contract_browse.h"

#include "platform/prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/numeric_entry.h"
#include "common/twips.h"
#include "contracts/contract_browse_query.h"
#include "platform/prompt.h"
#include "shell/work_window.h"

namespace {

// Stands for "no date" in the pickers, which cannot be empty: missing dates are shown as this one,
// and a double click sets it again.
const QDate kEarliest(1000, 1, 1);
const QStringList kStates{QStringLiteral("签约中"), QStringLiteral("履行中"), QStringLiteral("中止"),
                          QStringLiteral("履行完成")};

QRect tw(int x, int y, int w, int h) { return {twips::toPx(x), twips::toPx(y), twips::toPx(w), twips::toPx(h)}; }

QDateEdit* picker(QWidget* parent, const QString& name) {
  return Controls::datePicker(parent, name, kEarliest, kEarliest);
}

QDate dateOr(const QDate& d) { return d.isValid() ? d : kEarliest; }

// The first entry whose code (the text before its first blank) is `code`, from `from` on.
int entryWithCode(const QComboBox* box, const QString& code, int from = 0) {
  // Returns -1 when no entry matches. A start of 1 lets the supplier list skip its leading entry
  // for "none".
  for (int i = from; i < box->count(); ++i)
    if (codeOf(box->itemText(i)) == code) return i;
  return -1;
}

}  // namespace

FrmContractBrowse::FrmContractBrowse(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frm合同信息浏览"));
  setWindowTitle(QStringLiteral("合同信息浏览"));
  setFixedSize(twips::toPx(8715), twips::toPx(6405));

  SSTab1 = Controls::named<QTabWidget>(this, QStringLiteral("SSTab1"));
  SSTab1->setGeometry(tw(60, 30, 8595, 5745));
  Command1 = Controls::named<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("关闭"));
  Command1->setGeometry(tw(6840, 5910, 1365, 345));

  // record tab: nine lines, each field right of its label
  auto* record = new QWidget;
  auto* g = new QGridLayout(record);
  auto edit = [&](const QString& name) { return Controls::named<QLineEdit>(record, name); };
  auto label = [&](const QString& text) { return new QLabel(text, record); };
  Text1 = edit(QStringLiteral("Text1"));
  Text2 = edit(QStringLiteral("Text2"));
  Combo1 = Controls::named<QComboBox>(record, QStringLiteral("Combo1"));
  DTPicker1 = picker(record, QStringLiteral("DTPicker1"));
  DTPicker2 = picker(record, QStringLiteral("DTPicker2"));
  Text3 = edit(QStringLiteral("Text3"));
  Combo2 = Controls::named<QComboBox>(record, QStringLiteral("Combo2"));
  // Editable, so that a unit outside the three entries can still be shown; NoInsert keeps typed
  // text from becoming a new entry.
  Combo2->setEditable(true);
  Combo2->setInsertPolicy(QComboBox::NoInsert);
  Combo2->addItems({QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")});
  Combo2->setCurrentIndex(-1);
  DTPicker3 = picker(record, QStringLiteral("DTPicker3"));
  DTPicker4 = picker(record, QStringLiteral("DTPicker4"));
  Combo3 = Controls::named<QComboBox>(record, QStringLiteral("Combo3"));
  Combo3->addItems(kStates);
  Combo3->setCurrentIndex(-1);
  Check1 = Controls::named<QCheckBox>(record, QStringLiteral("Check1"), QStringLiteral("合格供方"));
  Combo4 = Controls::named<QComboBox>(record, QStringLiteral("Combo4"));
  Combo4->setEditable(true);
  Combo4->setInsertPolicy(QComboBox::NoInsert);
  Text4 = edit(QStringLiteral("Text4"));
  Text5 = edit(QStringLiteral("Text5"));
  Text6 = edit(QStringLiteral("Text6"));
  Text7 = edit(QStringLiteral("Text7"));
  Text7->setReadOnly(true);
  Text8 = edit(QStringLiteral("Text8"));
  Text9 = edit(QStringLiteral("Text9"));
  Text10 = edit(QStringLiteral("Text10"));
  Text11 = Controls::named<QPlainTextEdit>(record, QStringLiteral("Text11"));
  Text11->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text11->setFixedSize(twips::toPx(7485), twips::toPx(2325));
  Text12 = edit(QStringLiteral("Text12"));

  auto* term = new QHBoxLayout;
  term->setContentsMargins(0, 0, 0, 0);
  term->addWidget(Text3);
  term->addWidget(Combo2);
  // One inner list per grid line, each field with its label. A null widget marks the place of the
  // contract term, which consists of two controls and is added as the layout `term`.
  const std::vector<std::vector<std::pair<QString, QWidget*>>> lines = {
      {{QStringLiteral("合同编号"), Text1}, {QStringLiteral("合同名称"), Text2}},
      {{QStringLiteral("合同类别"), Combo1},
       {QStringLiteral("合同签订日期"), DTPicker1},
       {QStringLiteral("合同生效日期"), DTPicker2}},
      {{QStringLiteral("合同期限"), nullptr},
       {QStringLiteral("合同终止日期"), DTPicker3},
       {QStringLiteral("合同中止日期"), DTPicker4}},
      {{QStringLiteral("合同状态"), Combo3}, {QString(), Check1}, {QStringLiteral("合格供方名称"), Combo4}},
      {{QStringLiteral("对方单位"), Text4}, {QStringLiteral("对方开户行"), Text5}},
      {{QStringLiteral("对方帐号"), Text6}, {QStringLiteral("对应部门"), Text7}},
      {{QStringLiteral("本方签约人"), Text8},
       {QStringLiteral("对方签约人"), Text9},
       {QStringLiteral("合同金额"), Text10}},
      {{QStringLiteral("主要条款"), Text11}},
      {{QStringLiteral("对应续约合同编号"), Text12}},
  };
  for (int r = 0; r < int(lines.size()); ++r) {
    const auto& fields = lines[size_t(r)];
    // The grid has six columns. A single field has its label in column 0 and spans columns 1 to 5;
    // two fields have labels in 0 and 3 and span two columns each; three have labels in 0, 2 and 4
    // and take one column each.
    const int span = fields.size() == 1 ? 5 : (fields.size() == 2 ? 2 : 1);
    for (int i = 0; i < int(fields.size()); ++i) {
      const auto& [text, w] = fields[size_t(i)];
      const int col = i * (fields.size() == 2 ? 3 : 2);
      // The check box carries its own caption, so its label cell stays empty.
      if (!text.isEmpty()) g->addWidget(label(text), r, col);
      if (w)
        g->addWidget(w, r, col + 1, 1, span);
      else
        g->addLayout(term, r, col + 1, 1, span);
    }
  }
  SSTab1->addTab(record, QStringLiteral("基本信息"));

  auto* planTab = new QWidget;
  MSFlexGrid1 = Controls::named<FlexGrid>(planTab, QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setGeometry(tw(60, 360, 8445, 4935));
  Label1 = Controls::named<QLabel>(planTab, QStringLiteral("Label1"), QStringLiteral("合计"));
  Label1->move(twips::toPx(90), twips::toPx(5370));
  Label1->adjustSize();
  SSTab1->addTab(planTab, QStringLiteral("付款计划及支付情况"));

  auto* milestoneTab = new QWidget;
  MSFlexGrid2 = Controls::named<FlexGrid>(milestoneTab, QStringLiteral("MSFlexGrid2"));
  MSFlexGrid2->setGeometry(tw(60, 360, 8460, 5295));
  SSTab1->addTab(milestoneTab, QStringLiteral("节点控制计划"));
  // These headers never change, so they are set once here; loadPlan() sets those of the plan on
  // every load, as they depend on its side. The empty last header makes a hidden column for the
  // row's ID.
  setFormat(MSFlexGrid2,
            {QStringLiteral("<序"), QStringLiteral("<阶段      "), QStringLiteral("<要求                     "),
             QStringLiteral("<时间节点   "), QStringLiteral("完成情况             "), QStringLiteral("检查人     "),
             QStringLiteral("检查日期"), QString()});

  // keys: Enter moves on in every text box; term and amount take numbers only
  for (QWidget* w : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9,
                                                    Text10, Text11, Text12})
    w->installEventFilter(this);
  // Mouse and key events over a picker's text go to the line edit inside it, not to the picker, so
  // that child needs the filter as well.
  for (QDateEdit* d : {DTPicker1, DTPicker2, DTPicker3, DTPicker4}) {
    d->installEventFilter(this);
    for (QObject* child : d->children())
      if (auto* e = qobject_cast<QLineEdit*>(child)) e->installEventFilter(this);
  }
  InstallNumericKeyFilter(Text3);
  InstallNumericKeyFilter(Text10);

  const std::vector<QWidget*> order = {Command1,  SSTab1,    Text10,      Text11,     Text9,  Text6,     Text5,
                                       Text4,     Combo4,    Combo3,      Combo2,     Text3,  Text2,     Combo1,
                                       Text1,     Check1,    Text7,       Text8,      Text12, DTPicker1, DTPicker2,
                                       DTPicker3, DTPicker4, MSFlexGrid1, MSFlexGrid2};
  // setTabOrder() links two widgets at a time, so the chain is built from neighbouring pairs.
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

  connect(Command1, &QPushButton::clicked, this, &QWidget::close);
  connect(Check1, &QCheckBox::toggled, Combo4, &QWidget::setEnabled);
  // `activated` is sent for a choice by the user, not when the code sets the box, so loading a
  // record does not recalculate its stored end date.
  connect(Combo2, &QComboBox::activated, this, [this] { 期限单位选择(); });
  // The check box starts unchecked and has sent no signal yet, so the matching state is set by
  // hand.
  Combo4->setEnabled(false);

  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

FrmContractBrowse* FrmContractBrowse::open(const Openers::ContractBrowseRequest& request) {
  FrmContractBrowse* w = WorkWindow::get<FrmContractBrowse>(nullptr);
  // The number and the department code must be in place before activated() runs, since its queries
  // read them from these controls.
  w->Text1->setText(request.contractNo);
  Controls::setTag(w->Text10, request.deptCode);
  WorkWindow::showInFront(w);
  // Called directly because event() loads only on a return from another window of the program,
  // which a first showing is not.
  w->activated();
  return w;
}

// Sets the hook through which other code opens this window without knowing its class.
void registerContractBrowseWindow() {
  Openers::ContractBrowseOpen = [](const Openers::ContractBrowseRequest& r) { FrmContractBrowse::open(r); };
}

bool FrmContractBrowse::event(QEvent* e) {
  // coming back from another window of the program is an activation; from a message box or
  // from another program it is not
  if (e->type() == QEvent::WindowDeactivate) {
    // Null when the focus went to another program. Message boxes are left out because a reload
    // after closing one could bring up the same message again.
    QWidget* now = QApplication::activeWindow();
    leftForProgramWindow_ = now && now != this && !qobject_cast<QMessageBox*>(now);
  } else if (e->type() == QEvent::WindowActivate && leftForProgramWindow_) {
    // Cleared before the reload, so that one return causes one load.
    leftForProgramWindow_ = false;
    const bool handled = QDialog::event(e);
    activated();
    return handled;
  }
  return QDialog::event(e);
}

// The order matters: filling the lists removes their selection, and 合同显示() then selects entries by
// searching them.
void FrmContractBrowse::activated() {
  合同类型列表();
  合同显示();
}

void FrmContractBrowse::合同类型列表() {
  Combo1->clear();
  // When a list cannot be read, its box simply stays without those entries and the contract is
  // still shown.
  if (auto types = ContractBrowse::readTypeEntries()) Combo1->addItems(*types);
  Combo1->setCurrentIndex(-1);
  Combo4->clear();
  // Must stay at index 0: 合同显示() selects it as the default and starts its search for a supplier
  // behind it.
  Combo4->addItem(QStringLiteral("无"));
  if (auto suppliers = ContractBrowse::readSupplierEntries(Controls::tag(Text10))) Combo4->addItems(*suppliers);
  Combo4->setCurrentIndex(-1);
}

void FrmContractBrowse::合同显示() {
  db::DbError error;
  const std::optional<ContractRecord> found = readContractByNumber(Text1->text(), &error);
  if (!found) {
    // Nothing is returned both for a failed read and for an unknown number; the error tells them
    // apart.
    if (error.isSet()) {
      db::showError(error);
      return;
    }
    // nothing of the contract shown before may pass for this number's
    clearShown();
    Prompt::show(QStringLiteral("没有找到合同编号为 ") + Text1->text() + QStringLiteral(" 的合同"));
    return;
  }
  const ContractRecord& c = *found;
  Text2->setText(c.text(ContractCol::合同名称));
  // The list was just refilled with nothing selected, so a missing or unknown type code leaves the
  // box blank instead of showing a wrong type.
  if (!c.isNull(ContractCol::合同类型))
    if (int i = entryWithCode(Combo1, c.text(ContractCol::合同类型)); i >= 0) Combo1->setCurrentIndex(i);
  DTPicker1->setDate(dateOr(c.date(ContractCol::合同签订日期)));
  DTPicker2->setDate(dateOr(c.date(ContractCol::合同生效日期)));
  Text3->setText(c.text(ContractCol::合同期限));
  Combo2->setEditText(c.text(ContractCol::字));
  DTPicker3->setDate(dateOr(c.date(ContractCol::合同终止日期)));
  DTPicker4->setDate(dateOr(c.date(ContractCol::合同中止日期)));
  if (!c.isNull(ContractCol::合同状态))
    if (int i = int(kStates.indexOf(c.state())); i >= 0) Combo3->setCurrentIndex(i);
  Check1->setChecked(c.flag(ContractCol::是否是合格供方));
  // `toggled` is sent only when the state changes, so the supplier box is set explicitly for a
  // record with the same state as the last.
  Combo4->setEnabled(Check1->isChecked());
  // The entry for "none" is the starting point; it is replaced only when the supplier is marked as
  // qualified and its code is found in the list.
  Combo4->setCurrentIndex(0);
  if (Check1->isChecked() && !c.isNull(ContractCol::合格供方代码))
    if (int i = entryWithCode(Combo4, c.text(ContractCol::合格供方代码), 1); i >= 0) Combo4->setCurrentIndex(i);
  Text4->setText(c.text(ContractCol::对方单位));
  Text5->setText(c.text(ContractCol::对方开户行));
  Text6->setText(c.text(ContractCol::对方帐号));
  Text8->setText(c.text(ContractCol::签约人));
  Text9->setText(c.text(ContractCol::对方签约人));
  const std::optional<Money> amount = Money::fromDb(c.value(ContractCol::合同金额));
  Text10->setText(amount ? amount->format(u"#.00") : QStringLiteral("0.00"));
  Text11->setPlainText(c.text(ContractCol::主要条款));

  // The category is looked up from the type code. Failing to read it shows the error but does not
  // stop the milestones below from loading.
  const std::optional<QString> category = ContractBrowse::readCategory(c.text(ContractCol::合同类型), &error);
  if (!category) {
    db::showError(error);
  } else if (*category == ContractCategory::付款合同) {
    loadPlan(PlanSide::Payment);
  } else if (*category == ContractCategory::收款合同) {
    loadPlan(PlanSide::Receipt);
  }
  loadMilestones();
}

// Text1 keeps the number that was searched for, as the message shown next quotes it.
void FrmContractBrowse::clearShown() {
  for (QLineEdit* e : {Text2, Text3, Text4, Text5, Text6, Text8, Text9, Text10}) e->clear();
  Text11->clear();
  for (QComboBox* c : {Combo1, Combo3, Combo4}) c->setCurrentIndex(-1);
  Combo2->setCurrentIndex(-1);
  // Resetting the index is not enough for an editable box, whose text may be a unit that is not in
  // the list.
  Combo2->setEditText(QString());
  Check1->setChecked(false);
  for (QDateEdit* d : {DTPicker1, DTPicker2, DTPicker3, DTPicker4}) d->setDate(kEarliest);
  // One row is the header, so the tables are emptied but keep their column titles.
  MSFlexGrid1->setRows(1);
  MSFlexGrid2->setRows(1);
  Label1->setText(QStringLiteral("合计"));
  Label1->adjustSize();
}

// Width of the widest line in twips, the unit of the grid's column widths. Measuring the lines
// separately keeps a text of several lines from counting as one long line.
int FrmContractBrowse::textWidthTw(const QString& text) const {
  int w = 0;
  for (const QString& line : text.split(u'\n')) w = std::max(w, fontMetrics().horizontalAdvance(line));
  return twips::fromPx(w);
}

// One more line than there are line breaks, so an empty text still has the height of one line.
int FrmContractBrowse::textHeightTw(const QString& text) const {
  return twips::fromPx(fontMetrics().height() * int(text.count(u'\n') + 1));
}

// A format string's headers: "<" aligns the column left, the text (blanks included) sets its width.
void FrmContractBrowse::setFormat(FlexGrid* grid, const QStringList& headers) {
  grid->setCols(int(headers.size()));
  // Cutting the grid to its header row also drops the rows of an earlier load.
  grid->setRows(1);
  grid->setFixedCols(1);
  for (int c = 0; c < int(headers.size()); ++c) {
    QString h = headers[c];
    if (h.startsWith(u'<')) {
      h.remove(0, 1);
      grid->setColAlignment(c, FlexAlign::LeftCenter);
    }
    grid->setTextMatrix(0, c, h.trimmed());
    // Measured before trimming, so that the blanks after a title widen its column; 120 twips are
    // added as margin. An empty header gives width 0, which hides the column.
    grid->setColWidth(c, h.isEmpty() ? 0 : textWidthTw(h) + 120);
  }
}

void FrmContractBrowse::loadPlan(PlanSide side) {
  const bool pay = side == PlanSide::Payment;
  FlexGrid* g = MSFlexGrid1;
  // Setting the headers empties the grid first, so a plan that cannot be read leaves no rows of
  // another contract.
  setFormat(g, pay ? QStringList{QStringLiteral("序"), QStringLiteral("计划付款日期"), QStringLiteral("计划付款金额"),
                                 QStringLiteral("已付金额     "), QStringLiteral("余额        "),
                                 QStringLiteral("科目代号"), QString()}
                   : QStringList{QStringLiteral("序"), QStringLiteral("计划收款日期"), QStringLiteral("计划收款金额"),
                                 QStringLiteral("已收金额     "), QStringLiteral("余额        "),
                                 QStringLiteral("科目代号"), QString()});
  db::DbError error;
  const std::optional<ContractBrowse::Plan> plan = ContractBrowse::readPlan(Text1->text(), side, &error);
  if (!plan) {
    db::showError(error);
    return;
  }
  const QDate today = QDate::currentDate();
  const QColor due = palette().color(QPalette::Button);
  int r = 0;
  for (const ContractBrowse::PlanRow& p : plan->rows) {
    r = g->Rows();
    g->setRows(r + 1);
    g->setRow(r);
    // The paid or received amount is derived from the other two: 1000.00 planned with a balance of
    // 400.00 gives 600.00. The order of the cells must match the headers, with the ID last.
    const QStringList cells{QString::number(r),        displayDate(p.date),
                            p.amount.format(u"0.00"),  (p.amount - p.balance).format(u"0.00"),
                            p.balance.format(u"0.00"), p.subject,
                            QString::number(p.id)};
    for (int c = 0; c < cells.size(); ++c) g->setTextMatrix(r, c, cells[c]);
    const QDate d = db::toDate(p.date);
    // The date is highlighted when it is today or earlier and a balance is still open. Rows
    // without a valid date are left plain.
    if (d.isValid() && d <= today && !p.balance.isZero()) g->setCellBackColor(r, 1, due);
    for (int c = 1; c < g->Cols(); ++c) {
      const int need = textWidthTw(cells[c]) + 90;
      // Columns only grow here, so the widest cell decides and the header's width is the minimum.
      if (g->ColWidth(c) < need) g->setColWidth(c, need);
    }
  }
  g->setColAlignment(1, FlexAlign::LeftBottom);
  // The widening loop above also reaches the ID column, so it is hidden again once the rows are
  // in.
  g->setColWidth(6, 0);
  Label1->setText(QStringLiteral("合同总金额：") + plan->amountTotal.format(u"0.00") +
                  (pay ? QStringLiteral("   应付余额：") : QStringLiteral("   应收余额：")) +
                  plan->balanceTotal.format(u"0.00"));
  Label1->adjustSize();
}

void FrmContractBrowse::loadMilestones() {
  FlexGrid* g = MSFlexGrid2;
  // The rows of the previous contract go before the query, so a failed read shows an empty table.
  g->setRows(1);
  g->setColWidth(g->Cols() - 1, 0);
  db::DbError error;
  const auto rows = ContractBrowse::readMilestones(Text1->text(), &error);
  if (!rows) {
    db::showError(error);
    return;
  }
  for (const ContractBrowse::Milestone& m : *rows) {
    const int r = g->Rows();
    g->setRows(r + 1);
    g->setRow(r);
    const QStringList cells{
        QString::number(r),   m.阶段, m.要求, m.时间节点, m.完成情况, m.检查人, displayDate(m.检查日期),
        QString::number(m.id)};
    for (int c = 0; c < cells.size(); ++c) g->setTextMatrix(r, c, cells[c]);
    // Stops before column 7, the ID, which would otherwise become visible.
    for (int c = 0; c <= 6; ++c) {
      // The texts may hold line breaks: the widest line sets the column's width and the number of
      // lines the row's height.
      const int w = textWidthTw(cells[c]) + 90, h = textHeightTw(cells[c]) + 40;
      if (g->ColWidth(c) < w) g->setColWidth(c, w);
      if (g->RowHeight(r) < h) g->setRowHeight(r, h);
    }
  }
  for (int c = 1; c <= 6; ++c) g->setColAlignment(c, FlexAlign::LeftCenter);
}

void FrmContractBrowse::期限单位选择() {
  // When no end date can be worked out from the effective date, the term and its unit, the picker
  // keeps its date.
  if (auto end = ContractBrowse::endDateFromTerm(DTPicker2->date(), Text3->text(), Combo2->currentText()))
    DTPicker3->setDate(*end);
}

bool FrmContractBrowse::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    // A double click on a picker, or on the line edit inside it, clears the date. The event ends
    // here, so the line edit does not also select text.
    for (QDateEdit* d : {DTPicker1, DTPicker2, DTPicker3, DTPicker4})
      if (watched == d || watched->parent() == d) {
        d->setDate(kEarliest);
        return true;
      }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Both the main Enter key and the one on the keypad count. The line edits inside the date
    // pickers are excepted and keep their usual handling of the key.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (qobject_cast<QLineEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched)) &&
        !qobject_cast<QDateEdit*>(watched->parent())) {
      // the box still gets the key (a line break in the clauses), then the focus moves on
      static_cast<QWidget*>(watched)->removeEventFilter(this);
      QCoreApplication::sendEvent(watched, event);
      static_cast<QWidget*>(watched)->installEventFilter(this);
      focusNextChild();
      // The box has already received the key, so passing it on would deliver it twice.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
