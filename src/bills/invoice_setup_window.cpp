/*
 * Builds the charge-item setup dialog, fills it and switches it between offices. The constructor
 * runs buildControls(), which creates and connects the widgets, then load(), which puts one grid
 * row per charge item and leaves saving and the links disabled. Choosing an office goes through
 * Combo1_Click to reloadOffice, which overwrites the office's cells and enables them. Grid row r
 * and defaultSubjects_[r - 1] belong to the same item, so the rows must keep their loaded order.
 * Keys typed into the cell editor, the folder name and the numbering boxes pass through
 * eventFilter first.
 */
#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bills/invoice_setup_parts.h"
#include "core/vat_rules.h"
#include "bills/vat_statements.h"
#include "common/flex_grid.h"
#include "common/subject_tree.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace invoice_setup;

namespace {

// The window constructed last, or null once that one is destroyed. It is a plain pointer and owns
// nothing.
FrmInvoiceItemSetup* g_current = nullptr;

}  // namespace

FrmInvoiceItemSetup* FrmInvoiceItemSetup::current() { return g_current; }

FrmInvoiceItemSetup::FrmInvoiceItemSetup(QWidget* parent) : QDialog(parent) {
  g_current = this;
  setWindowTitle(QStringLiteral("开票项目设置"));
  setObjectName(QStringLiteral("frm开票项目设置"));
  // The controls must exist before load(), which writes to the tree, the grid, the office list and
  // the buttons without testing them for null.
  buildControls();
  load();
}

FrmInvoiceItemSetup::~FrmInvoiceItemSetup() {
  // If a newer window has registered itself meanwhile, destroying this older one must leave the
  // newer pointer in place.
  if (g_current == this) g_current = nullptr;
}

void FrmInvoiceItemSetup::openModal() {
  // a new window each time: every opening starts from the window as created
  WorkWindow::openModal<FrmInvoiceItemSetup>([](FrmInvoiceItemSetup*) {}, {false, WorkWindow::After::Delete});
}

void FrmInvoiceItemSetup::buildControls() {
  // The captions are created up front as hidden children of the dialog. The label() helper below
  // then moves one into its panel by index and shows it, so the array must be filled before the
  // first panel is laid out.
  for (size_t i = 0; i < Label1.size(); ++i) {
    Label1[i] = new QLabel(this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Label1[i]->hide();
  }
  auto panel = [this](QFrame*& f, const char* name) {
    f = new QFrame(this);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    f->hide();
  };
  auto label = [this](int i, QWidget* parent, const QString& text) {
    Label1[size_t(i)]->setParent(parent);
    Label1[size_t(i)]->setText(text);
    // The caption was hidden explicitly, and showing its parent would not bring it back. Inside a
    // hidden panel this call takes effect once the panel itself is shown.
    Label1[size_t(i)]->show();
    return Label1[size_t(i)];
  };

  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("保存"));
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("退出"));
  const QStringList links = {QStringLiteral("应用到其他项目"), QStringLiteral("接口文件目录设置"),
                             QStringLiteral("接口文件编号设置")};
  for (int i = 0; i < 3; ++i) {
    Label2[size_t(i)] = Controls::button(this, QStringLiteral("Label2_%1").arg(i), links[i]);
    Label2[size_t(i)]->setFlat(true);
  }
  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  // The cell editor and its "…" button are children of the grid's viewport and belong to no
  // layout, so their positions are in the same coordinates as the grid's cells.
  Text1 = new QLineEdit(MSFlexGrid1->viewport());
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->hide();
  Command3 = Controls::button(MSFlexGrid1->viewport(), QStringLiteral("Command3"), QStringLiteral("…"));
  Command3->hide();

  // subject chooser
  panel(Picture5, "Picture5");
  TreeView1 = new QTreeWidget(Picture5);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  Text6 = new QLineEdit(Picture5);
  Text6->setObjectName(QStringLiteral("Text6"));
  Command11 = Controls::button(Picture5, QStringLiteral("Command11"), QStringLiteral("确定"));
  Image5 = Controls::button(Picture5, QStringLiteral("Image5"), QStringLiteral("×"));
  {
    auto* l = new QGridLayout(Picture5);
    l->addWidget(label(14, Picture5, QStringLiteral("应税科目选择")), 0, 0);
    l->addWidget(Image5, 0, 1);
    l->addWidget(TreeView1, 1, 0, 1, 2);
    l->addWidget(Text6, 2, 0);
    l->addWidget(Command11, 2, 1);
  }

  // copy panel
  panel(Picture1, "Picture1");
  List1 = new QListWidget(Picture1);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  Command4 = Controls::button(Picture1, QStringLiteral("Command4"), QStringLiteral("应用"));
  Image1 = Controls::button(Picture1, QStringLiteral("Image1"), QStringLiteral("×"));
  {
    auto* l = new QGridLayout(Picture1);
    l->addWidget(label(1, Picture1, QStringLiteral("应用到其他项目")), 0, 0);
    l->addWidget(Image1, 0, 1);
    l->addWidget(label(2, Picture1, QStringLiteral("请选择应用到的项目")), 1, 0, 1, 2);
    l->addWidget(List1, 2, 0, 1, 2);
    l->addWidget(Command4, 3, 1);
  }

  // directories
  panel(Picture2, "Picture2");
  {
    auto* l = new QGridLayout(Picture2);
    l->addWidget(label(3, Picture2, QStringLiteral("接口文件目录设置")), 0, 0, 1, 2);
    Image2 = Controls::button(Picture2, QStringLiteral("Image2"), QStringLiteral("×"));
    l->addWidget(Image2, 0, 2);
    // The caption indexes do not run on: the fourth directory uses Label1[13], because 7 to 12
    // belong to the folder browser and the numbering panel.
    const std::array<int, 4> labels = {4, 5, 6, 13};
    const QStringList captions = {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"),
                                  QStringLiteral("备份文件目录"), QStringLiteral("手动导出目录")};
    for (int i = 0; i < 4; ++i) {
      Text2[size_t(i)] = new QLineEdit(Picture2);
      Text2[size_t(i)]->setObjectName(QStringLiteral("Text2_%1").arg(i));
      Command6[size_t(i)] = Controls::button(Picture2, QStringLiteral("Command6_%1").arg(i), QStringLiteral("…"));
      l->addWidget(label(labels[size_t(i)], Picture2, captions[i]), i + 1, 0);
      l->addWidget(Text2[size_t(i)], i + 1, 1);
      l->addWidget(Command6[size_t(i)], i + 1, 2);
    }
    Command5 = Controls::button(Picture2, QStringLiteral("Command5"), QStringLiteral("保存"));
    l->addWidget(Command5, 5, 2);
  }

  // folder browser
  panel(Picture3, "Picture3");
  Drive1 = new QComboBox(Picture3);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  Dir1 = new QListWidget(Picture3);
  Dir1->setObjectName(QStringLiteral("Dir1"));
  Text3 = new QLineEdit(Picture3);
  Text3->setObjectName(QStringLiteral("Text3"));
  // The name box lies inside the folder list's viewport, so it can be placed over a list entry.
  Text4 = new QLineEdit(Dir1->viewport());
  Text4->setObjectName(QStringLiteral("Text4"));
  Text4->hide();
  Command9 = Controls::button(Picture3, QStringLiteral("Command9"), QStringLiteral("新建文件夹"));
  Command7 = Controls::button(Picture3, QStringLiteral("Command7"), QStringLiteral("确定"));
  Command8 = Controls::button(Picture3, QStringLiteral("Command8"), QStringLiteral("取消"));
  Image3 = Controls::button(Picture3, QStringLiteral("Image3"), QStringLiteral("×"));
  {
    auto* l = new QGridLayout(Picture3);
    l->addWidget(label(7, Picture3, QStringLiteral("接口文件目录设置")), 0, 0, 1, 2);
    l->addWidget(Image3, 0, 2);
    l->addWidget(Drive1, 1, 0, 1, 3);
    l->addWidget(Dir1, 2, 0, 1, 3);
    l->addWidget(Text3, 3, 0, 1, 3);
    l->addWidget(Command9, 4, 0);
    l->addWidget(Command7, 4, 1);
    l->addWidget(Command8, 4, 2);
  }
  // The browser works on these four widgets, so it is attached after they have been created.
  folders_.attach(Drive1, Dir1, Text3, Text4);

  // numbering
  panel(Picture4, "Picture4");
  {
    auto* l = new QGridLayout(Picture4);
    l->addWidget(label(8, Picture4, QStringLiteral("接口文件编号设置")), 0, 0, 1, 2);
    Image4 = Controls::button(Picture4, QStringLiteral("Image4"), QStringLiteral("×"));
    l->addWidget(Image4, 0, 2);
    for (int i = 0; i < 2; ++i) {
      Text5[size_t(i)] = new QLineEdit(Picture4);
      Text5[size_t(i)]->setObjectName(QStringLiteral("Text5_%1").arg(i));
      Text5[size_t(i)]->installEventFilter(this);
    }
    // The same limit of three characters is part of the prefix pattern in Command10_Click.
    Text5[0]->setMaxLength(3);
    l->addWidget(label(9, Picture4, QStringLiteral("编号字")), 1, 0);
    l->addWidget(Text5[0], 1, 1);
    l->addWidget(label(12, Picture4, QStringLiteral("（数字，最多3位，第一位不能为0）")), 1, 2);
    l->addWidget(label(10, Picture4, QStringLiteral("起始编号")), 2, 0);
    l->addWidget(Text5[1], 2, 1);
    // Starts empty: explain() writes the preview sentence here when a numbering box changes. The
    // sentence can be long, so it spans three columns and wraps.
    l->addWidget(label(11, Picture4, QString()), 3, 0, 1, 3);
    Label1[11]->setWordWrap(true);
    Command10 = Controls::button(Picture4, QStringLiteral("Command10"), QStringLiteral("确定"));
    l->addWidget(Command10, 4, 2);
  }

  label(0, this, QStringLiteral("请选择项目"));
  auto* top = new QHBoxLayout;
  top->addWidget(Label1[0]);
  top->addWidget(Combo1, 1);
  for (QPushButton* b : Label2) top->addWidget(b);
  auto* panels = new QHBoxLayout;
  // The panels share one row of the layout. Hidden widgets take no room in a Qt layout, so the
  // grid gets that height back when they are closed.
  for (QFrame* f : {Picture1, Picture2, Picture3, Picture4, Picture5}) panels->addWidget(f);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Command1);
  bottom->addWidget(Command2);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(MSFlexGrid1, 1);
  all->addLayout(panels);
  all->addLayout(bottom);
  resize(900, 640);

  Text1->installEventFilter(this);
  Text4->installEventFilter(this);
  // activated is emitted for a choice by the user and not for setCurrentIndex(), so filling the
  // list from code does not load an office.
  connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
  connect(Command1, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  for (int i = 0; i < 3; ++i) connect(Label2[size_t(i)], &QPushButton::clicked, this, [this, i] { Label2_Click(i); });
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, &FrmInvoiceItemSetup::MSFlexGrid1_Click);
  // Scrolling either way ends the cell edit: hideEditor() drops the editor together with the
  // remembered row and column, and does not copy the text into the grid.
  connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
  connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
  connect(Command3, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command3_Click);
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { TreeView1_NodeClick(n); });
  connect(Command11, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command11_Click);
  connect(Image5, &QPushButton::clicked, Picture5, &QWidget::hide);
  connect(Command4, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command4_Click);
  // Closing the copy panel also enables the grid again, which the plain hide() of the other close
  // buttons does not do.
  connect(Image1, &QPushButton::clicked, this, [this] {
    Picture1->hide();
    MSFlexGrid1->setEnabled(true);
  });
  for (int i = 0; i < 4; ++i)
    connect(Command6[size_t(i)], &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
  connect(Command5, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command5_Click);
  connect(Image2, &QPushButton::clicked, Picture2, &QWidget::hide);
  connect(Drive1, qOverload<int>(&QComboBox::activated), this, [this](int) { Drive1_Change(); });
  // The folder's path is taken from the entry's UserRole data, not from the text shown in the
  // list.
  connect(Dir1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Dir1_Change(item->data(Qt::UserRole).toString()); });
  Controls::onClicked(
      this, {{Command9, &FrmInvoiceItemSetup::Command9_Click}, {Command7, &FrmInvoiceItemSetup::Command7_Click}});
  connect(Command8, &QPushButton::clicked, Picture3, &QWidget::hide);
  connect(Image3, &QPushButton::clicked, Picture3, &QWidget::hide);
  connect(Command10, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command10_Click);
  connect(Image4, &QPushButton::clicked, Picture4, &QWidget::hide);
  // textChanged is emitted for setText() as well as for typing, so the preview also follows when
  // 获取编号 fills the boxes.
  for (QLineEdit* t : Text5) connect(t, &QLineEdit::textChanged, this, [this] { explain(); });
}

// The queries for subjects, offices and charge items fail independently: an error is shown and
// loading goes on with the next part, so the window can open with one list empty.
void FrmInvoiceItemSetup::load() {
  科目列表();
  // The header must keep the order of the Col enum, since cells are addressed by those numbers.
  // The last column has no caption and no width: it carries the setting's id.
  MSFlexGrid1->setHeader({{QStringLiteral("序"), 500},
                          {QStringLiteral("收费项目"), 2200},
                          {QStringLiteral("显示名称"), 1600},
                          {QStringLiteral("应税科目"), 2200},
                          {QStringLiteral("税控盘对应项目编号"), 2200},
                          {QStringLiteral("税控盘对应项目名称"), 2200},
                          {QStringLiteral("税率（%）"), 1000},
                          {QString(), 0}});
  for (int c = 0; c < MSFlexGrid1->Cols(); ++c) MSFlexGrid1->setFixedAlignment(c, 4);
  for (int c = 1; c <= 5; ++c) MSFlexGrid1->setColAlignment(c, 1);
  MSFlexGrid1->setColAlignment(税率, 7);
  MSFlexGrid1->setColWidth(ID, 0);
  db::DbError e;
  const auto offices = VatDb::用户管理处(LoginContext().UserCode, &e);
  if (!offices) {
    db::showError(e);
  } else {
    // Adding entries to an empty combo box makes the first one current. The index is set back to
    // -1, so no office is preselected, and signals are blocked meanwhile.
    const QSignalBlocker quiet(Combo1);
    Combo1->addItems(*offices);
    Combo1->setCurrentIndex(-1);
  }
  const auto items = VatDb::收费项目(&e);
  if (!items) {
    db::showError(e);
  } else {
    std::vector<QStringList> rows;
    for (size_t i = 0; i < items->size(); ++i) {
      const VatDb::Item& it = (*items)[i];
      // The second cell joins DH and XM with a space. reloadOffice later takes the code back out
      // of it with codeOf() to match a setting to its row. The last four cells depend on the
      // office and start empty.
      rows.push_back({QString::number(i + 1), it.DH + QLatin1Char(' ') + it.XM, it.显示名称, it.subject, QString(),
                      QString(), QString(), QString()});
      // Appended in step with the rows: the item in grid row 3 has its subject at index 2.
      defaultSubjects_ << it.subject;
    }
    MSFlexGrid1->setDataRows(std::move(rows));
  }
  // Without an office there is nothing to save, copy or configure. reloadOffice enables these
  // again after its query succeeds.
  Command1->setEnabled(false);
  for (QPushButton* b : Label2) b->setEnabled(false);
}

void FrmInvoiceItemSetup::科目列表() {
  // Cleared before the query, so after an error the chooser is empty and does not keep an earlier
  // tree.
  TreeView1->clear();
  db::DbError e;
  const auto rows = VatDb::财务科目(&e);
  if (!rows) {
    db::showError(e);
    return;
  }
  std::vector<SubjectTree::Row> in;
  for (const VatDb::SubjectRow& r : *rows) in.push_back({r.code, r.name, r.parent});
  // SubjectTree works out the nesting from code and parent. The callback stores the code with each
  // tree item, so it need not be parsed out of the caption.
  SubjectTree::addTo(TreeView1, SubjectTree::build(in),
                     [](QTreeWidgetItem* item, const SubjectTree::Row& r) { item->setData(0, Qt::UserRole, r.code); });
  TreeView1->collapseAll();
}

// Derived from the combo box text at every call and not cached. With no office chosen the text is
// empty, which is why reloadOffice tests the index before it asks for the code.
QString FrmInvoiceItemSetup::officeCode() const { return codeOf(Combo1->currentText()); }

// The copy panel is hidden on request only. Whether the grid is enabled is left unchanged in both
// cases.
void FrmInvoiceItemSetup::hidePanels(bool includeCopy) {
  if (includeCopy) Picture1->hide();
  for (QFrame* f : {Picture2, Picture3, Picture4, Picture5}) f->hide();
}

void FrmInvoiceItemSetup::hideEditor() {
  Text1->hide();
  Command3->hide();
  // -1 means that no cell is being edited. eventFilter compares editCol_ with column numbers, so a
  // stale value would apply the wrong key rules to Text1.
  editRow_ = editCol_ = -1;
}

void FrmInvoiceItemSetup::Combo1_Click() {
  // The editor goes first: it belongs to a cell whose value reloadOffice is about to replace with
  // the new office's.
  hideEditor();
  Picture1->hide();
  Picture2->hide();
  Picture3->hide();
  Picture4->hide();
  reloadOffice();
}

void FrmInvoiceItemSetup::reloadOffice() {
  if (Combo1->currentIndex() < 0) return;
  db::DbError e;
  const auto settings = VatDb::管理处设置(officeCode(), &e);
  if (!settings) {
    db::showError(e);
    return;
  }
  FlexGrid* g = MSFlexGrid1;
  // Redrawing is off while the cells are reset and refilled, so the intermediate blanks are not
  // painted. It has to be switched on again below.
  g->setRedraw(false);
  for (int r = 1; r < g->Rows(); ++r) {
    // each office shows its own subjects only: start from the item's own one
    g->setTextMatrix(r, 应税科目, defaultSubjects_.value(r - 1));
    // Columns SKDH to ID are emptied in each row. Without this, an item that has no setting in
    // this office would keep the previous office's values and, worse, its setting id.
    for (int c = SKDH; c <= ID; ++c) g->setTextMatrix(r, c, QString());
  }
  for (const VatDb::Setting& s : *settings) {
    for (int r = 1; r < g->Rows(); ++r) {
      // The first row with the setting's code takes it and the search stops. A setting whose item
      // is not in the grid matches no row and is passed over.
      if (codeOf(g->TextMatrix(r, 收费项目)) != s.DH) continue;
      g->setTextMatrix(r, SKDH, s.SKDH);
      g->setTextMatrix(r, SKXM, s.SKXM);
      g->setTextMatrix(r, 税率, s.税率);
      // The office's own subject replaces the item's default just when it is filled in.
      if (!s.subject.isEmpty()) g->setTextMatrix(r, 应税科目, s.subject);
      // A filled ID cell ties the row to its stored setting; a blank one means that none was
      // loaded for this office.
      g->setTextMatrix(r, ID, QString::number(s.id));
      break;
    }
  }
  g->setRedraw(true);
  g->setEnabled(true);
  Command1->setEnabled(true);
  for (QPushButton* b : Label2) b->setEnabled(true);
  List1->clear();
  // The copy targets are the other offices, so the chosen one is left out. The list has to be
  // rebuilt on each change of office.
  for (int i = 0; i < Combo1->count(); ++i)
    if (i != Combo1->currentIndex()) List1->addItem(Combo1->itemText(i));
}

// Filters keys before the boxes see them. Returning true swallows the key and false lets the box
// handle it. Other events and other widgets go to QDialog.
bool FrmInvoiceItemSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* k = static_cast<QKeyEvent*>(event);
  const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
  // Keys that move, delete or leave the box, and combinations with Ctrl, skip the character rules.
  // Pasted text is therefore not checked here; for the numbering boxes Command10_Click checks the
  // whole text again.
  const bool edit = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Left ||
                    k->key() == Qt::Key_Right || k->key() == Qt::Key_Home || k->key() == Qt::Key_End ||
                    k->key() == Qt::Key_Tab || (k->modifiers() & Qt::ControlModifier);
  const QString text = k->text();
  const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
  if (watched == Text1) {
    if (enter) {
      Text1_Enter();
      // Swallowed because an Enter that QLineEdit passes on reaches the dialog, where it could
      // press a default button.
      return true;
    }
    if (edit || text.isEmpty()) return false;
    if (editCol_ == SKDH && !digit) return true;
    if (editCol_ == 税率) {
      // One decimal point is allowed in a rate: with "1.5" in the box a second point is swallowed,
      // with "15" it is let through.
      if (text == QStringLiteral(".")) return Text1->text().contains(QLatin1Char('.'));
      if (!digit) return true;
    }
    return false;
  }
  if (watched == Text4 && enter) {
    Text4_Enter();
    return true;
  }
  if (watched == Text5[0] || watched == Text5[1]) {
    auto* box = static_cast<QLineEdit*>(watched);
    if (edit || enter || text.isEmpty()) return false;
    if (!digit) return true;
    // A typed character replaces the selection, so it lands at the selection's start. With "120"
    // fully selected, 0 would land at position 0 and is swallowed; after the 1 it is accepted and
    // gives "1020". Deleting the 1 of "10" can still leave a leading zero, which Command10_Click
    // refuses.
    const int at = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    return text == QStringLiteral("0") && at == 0;
  }
  return QDialog::eventFilter(watched, event);
}
