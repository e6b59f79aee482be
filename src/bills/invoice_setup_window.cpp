#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <tuple>

#include "core/vat_rules.h"
#include "bills/vat_statements.h"
#include "common/flex_grid.h"
#include "common/subject_tree.h"
#include "common/value_limits.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"

namespace {

enum Col : int { 序 = 0, 收费项目 = 1, 显示名称 = 2, 应税科目 = 3, SKDH = 4, SKXM = 5, 税率 = 6, ID = 7 };

FrmInvoiceItemSetup* g_current = nullptr;

void msg(const QString& text) { Prompt::show(text); }

const QRegularExpression& digits() {
  static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
  return re;
}
const QRegularExpression& decimal() {
  static const QRegularExpression re(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  return re;
}

QString firstWord(const QString& s) { return s.section(QLatin1Char(' '), 0, 0); }

// A folder name typed for the rename: one plain name, nothing that leaves the folder.
bool plainFolderName(const QString& name) {
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name.contains(QStringLiteral(".."))) return false;
  static const QString reserved = QStringLiteral("<>:\"/\\|?*");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || reserved.contains(c)) return false;
  return true;
}

}  // namespace

FrmInvoiceItemSetup* FrmInvoiceItemSetup::current() { return g_current; }

FrmInvoiceItemSetup::FrmInvoiceItemSetup(QWidget* parent) : QDialog(parent) {
  g_current = this;
  setWindowTitle(QStringLiteral("开票项目设置"));
  setObjectName(QStringLiteral("frm开票项目设置"));
  buildControls();
  load();
}

FrmInvoiceItemSetup::~FrmInvoiceItemSetup() {
  if (g_current == this) g_current = nullptr;
}

void FrmInvoiceItemSetup::openModal() {
  FrmInvoiceItemSetup w;
  w.exec();
}

void FrmInvoiceItemSetup::buildControls() {
  for (size_t i = 0; i < Label1.size(); ++i) {
    Label1[i] = new QLabel(this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Label1[i]->hide();
  }
  auto button = [](QWidget* parent, QPushButton*& b, const QString& name, const QString& text) {
    b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
  };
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
    Label1[size_t(i)]->show();
    return Label1[size_t(i)];
  };

  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  button(this, Command1, QStringLiteral("Command1"), QStringLiteral("保存"));
  button(this, Command2, QStringLiteral("Command2"), QStringLiteral("退出"));
  const QStringList links = {QStringLiteral("应用到其他项目"), QStringLiteral("接口文件目录设置"), QStringLiteral("接口文件编号设置")};
  for (int i = 0; i < 3; ++i) {
    button(this, Label2[size_t(i)], QStringLiteral("Label2_%1").arg(i), links[i]);
    Label2[size_t(i)]->setFlat(true);
  }
  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  Text1 = new QLineEdit(MSFlexGrid1->viewport());
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->hide();
  button(MSFlexGrid1->viewport(), Command3, QStringLiteral("Command3"), QStringLiteral("…"));
  Command3->hide();

  // subject chooser
  panel(Picture5, "Picture5");
  TreeView1 = new QTreeWidget(Picture5);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  Text6 = new QLineEdit(Picture5);
  Text6->setObjectName(QStringLiteral("Text6"));
  button(Picture5, Command11, QStringLiteral("Command11"), QStringLiteral("确定"));
  button(Picture5, Image5, QStringLiteral("Image5"), QStringLiteral("×"));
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
  button(Picture1, Command4, QStringLiteral("Command4"), QStringLiteral("应用"));
  button(Picture1, Image1, QStringLiteral("Image1"), QStringLiteral("×"));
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
    button(Picture2, Image2, QStringLiteral("Image2"), QStringLiteral("×"));
    l->addWidget(Image2, 0, 2);
    const std::array<int, 4> labels = {4, 5, 6, 13};
    const QStringList captions = {QStringLiteral("导出文件目录"), QStringLiteral("回写文件目录"), QStringLiteral("备份文件目录"),
                                  QStringLiteral("手动导出目录")};
    for (int i = 0; i < 4; ++i) {
      Text2[size_t(i)] = new QLineEdit(Picture2);
      Text2[size_t(i)]->setObjectName(QStringLiteral("Text2_%1").arg(i));
      button(Picture2, Command6[size_t(i)], QStringLiteral("Command6_%1").arg(i), QStringLiteral("…"));
      l->addWidget(label(labels[size_t(i)], Picture2, captions[i]), i + 1, 0);
      l->addWidget(Text2[size_t(i)], i + 1, 1);
      l->addWidget(Command6[size_t(i)], i + 1, 2);
    }
    button(Picture2, Command5, QStringLiteral("Command5"), QStringLiteral("保存"));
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
  Text4 = new QLineEdit(Dir1->viewport());
  Text4->setObjectName(QStringLiteral("Text4"));
  Text4->hide();
  button(Picture3, Command9, QStringLiteral("Command9"), QStringLiteral("新建文件夹"));
  button(Picture3, Command7, QStringLiteral("Command7"), QStringLiteral("确定"));
  button(Picture3, Command8, QStringLiteral("Command8"), QStringLiteral("取消"));
  button(Picture3, Image3, QStringLiteral("Image3"), QStringLiteral("×"));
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
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) Drive1->addItem(QDir::toNativeSeparators(v.rootPath()), v.rootPath());
  dirPath_ = QDir::currentPath();

  // numbering
  panel(Picture4, "Picture4");
  {
    auto* l = new QGridLayout(Picture4);
    l->addWidget(label(8, Picture4, QStringLiteral("接口文件编号设置")), 0, 0, 1, 2);
    button(Picture4, Image4, QStringLiteral("Image4"), QStringLiteral("×"));
    l->addWidget(Image4, 0, 2);
    for (int i = 0; i < 2; ++i) {
      Text5[size_t(i)] = new QLineEdit(Picture4);
      Text5[size_t(i)]->setObjectName(QStringLiteral("Text5_%1").arg(i));
      Text5[size_t(i)]->installEventFilter(this);
    }
    Text5[0]->setMaxLength(3);
    l->addWidget(label(9, Picture4, QStringLiteral("编号字")), 1, 0);
    l->addWidget(Text5[0], 1, 1);
    l->addWidget(label(12, Picture4, QStringLiteral("（数字，最多3位，第一位不能为0）")), 1, 2);
    l->addWidget(label(10, Picture4, QStringLiteral("起始编号")), 2, 0);
    l->addWidget(Text5[1], 2, 1);
    l->addWidget(label(11, Picture4, QString()), 3, 0, 1, 3);
    Label1[11]->setWordWrap(true);
    button(Picture4, Command10, QStringLiteral("Command10"), QStringLiteral("确定"));
    l->addWidget(Command10, 4, 2);
  }

  label(0, this, QStringLiteral("请选择项目"));
  auto* top = new QHBoxLayout;
  top->addWidget(Label1[0]);
  top->addWidget(Combo1, 1);
  for (QPushButton* b : Label2) top->addWidget(b);
  auto* panels = new QHBoxLayout;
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
  connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
  connect(Command1, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
  for (int i = 0; i < 3; ++i) connect(Label2[size_t(i)], &QPushButton::clicked, this, [this, i] { Label2_Click(i); });
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, &FrmInvoiceItemSetup::MSFlexGrid1_Click);
  connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
  connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideEditor(); });
  connect(Command3, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command3_Click);
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n, int) { TreeView1_NodeClick(n); });
  connect(Command11, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command11_Click);
  connect(Image5, &QPushButton::clicked, Picture5, &QWidget::hide);
  connect(Command4, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command4_Click);
  connect(Image1, &QPushButton::clicked, this, [this] {
    Picture1->hide();
    MSFlexGrid1->setEnabled(true);
  });
  for (int i = 0; i < 4; ++i) connect(Command6[size_t(i)], &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
  connect(Command5, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command5_Click);
  connect(Image2, &QPushButton::clicked, Picture2, &QWidget::hide);
  connect(Drive1, qOverload<int>(&QComboBox::activated), this, [this](int) { Drive1_Change(); });
  connect(Dir1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Dir1_Change(item->data(Qt::UserRole).toString()); });
  connect(Command9, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command9_Click);
  connect(Command7, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command7_Click);
  connect(Command8, &QPushButton::clicked, Picture3, &QWidget::hide);
  connect(Image3, &QPushButton::clicked, Picture3, &QWidget::hide);
  connect(Command10, &QPushButton::clicked, this, &FrmInvoiceItemSetup::Command10_Click);
  connect(Image4, &QPushButton::clicked, Picture4, &QWidget::hide);
  for (QLineEdit* t : Text5) connect(t, &QLineEdit::textChanged, this, [this] { explain(); });
}

void FrmInvoiceItemSetup::load() {
  科目列表();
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
      rows.push_back({QString::number(i + 1), it.DH + QLatin1Char(' ') + it.XM, it.显示名称, it.subject, QString(), QString(),
                      QString(), QString()});
      defaultSubjects_ << it.subject;
    }
    MSFlexGrid1->setDataRows(std::move(rows));
  }
  Command1->setEnabled(false);
  for (QPushButton* b : Label2) b->setEnabled(false);
}

void FrmInvoiceItemSetup::科目列表() {
  TreeView1->clear();
  db::DbError e;
  const auto rows = VatDb::财务科目(&e);
  if (!rows) {
    db::showError(e);
    return;
  }
  std::vector<SubjectTree::Row> in;
  for (const VatDb::SubjectRow& r : *rows) in.push_back({r.code, r.name, r.parent});
  const SubjectTree::Forest f = SubjectTree::build(in);
  std::vector<QTreeWidgetItem*> items(f.nodes.size(), nullptr);
  std::function<void(int, QTreeWidgetItem*)> add = [&](int n, QTreeWidgetItem* parent) {
    const SubjectTree::Node& node = f.nodes[size_t(n)];
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    item->setText(0, node.row.code + QLatin1Char(' ') + node.row.name);
    item->setData(0, Qt::UserRole, node.row.code);
    for (int c : node.children) add(c, item);
  };
  for (int r : f.roots) add(r, nullptr);
  TreeView1->collapseAll();
}

QString FrmInvoiceItemSetup::officeCode() const { return firstWord(Combo1->currentText()); }

void FrmInvoiceItemSetup::hidePanels(bool includeCopy) {
  if (includeCopy) Picture1->hide();
  for (QFrame* f : {Picture2, Picture3, Picture4, Picture5}) f->hide();
}

void FrmInvoiceItemSetup::hideEditor() {
  Text1->hide();
  Command3->hide();
  editRow_ = editCol_ = -1;
}

void FrmInvoiceItemSetup::Combo1_Click() {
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
  g->setRedraw(false);
  for (int r = 1; r < g->Rows(); ++r) {
    // each office shows its own subjects only: start from the item's own one
    g->setTextMatrix(r, 应税科目, defaultSubjects_.value(r - 1));
    for (int c = SKDH; c <= ID; ++c) g->setTextMatrix(r, c, QString());
  }
  for (const VatDb::Setting& s : *settings) {
    for (int r = 1; r < g->Rows(); ++r) {
      if (firstWord(g->TextMatrix(r, 收费项目)) != s.DH) continue;
      g->setTextMatrix(r, SKDH, s.SKDH);
      g->setTextMatrix(r, SKXM, s.SKXM);
      g->setTextMatrix(r, 税率, s.税率);
      if (!s.subject.isEmpty()) g->setTextMatrix(r, 应税科目, s.subject);
      g->setTextMatrix(r, ID, QString::number(s.id));
      break;
    }
  }
  g->setRedraw(true);
  g->setEnabled(true);
  Command1->setEnabled(true);
  for (QPushButton* b : Label2) b->setEnabled(true);
  List1->clear();
  for (int i = 0; i < Combo1->count(); ++i)
    if (i != Combo1->currentIndex()) List1->addItem(Combo1->itemText(i));
}

// --- editing --------------------------------------------------------------------------------

void FrmInvoiceItemSetup::MSFlexGrid1_Click() {
  hideEditor();
  hidePanels(false);
  if (MSFlexGrid1->Rows() <= 1) return;
  const int c = MSFlexGrid1->Col();
  if (c >= 应税科目 && c <= 税率) editCell(MSFlexGrid1->Row(), c);
}

void FrmInvoiceItemSetup::editCell(int row, int col) {
  FlexGrid* g = MSFlexGrid1;
  g->setRow(row);
  g->setCol(col);
  editRow_ = row;
  editCol_ = col;
  const QModelIndex idx = g->model()->index(row - g->FixedRows(), col);
  g->scrollTo(idx);
  const QRect cell = g->visualRect(idx);
  Text1->setGeometry(cell);
  Text1->setText(g->TextMatrix(row, col));
  Text1->setReadOnly(col == 应税科目);
  Text1->show();
  Text1->raise();
  Text1->setFocus();
  Text1->selectAll();
  if (col == 应税科目) {
    const int w = std::min(cell.height(), 24);
    Command3->setGeometry(cell.right() - w + 1, cell.top(), w, cell.height());
    Command3->show();
    Command3->raise();
  } else {
    Command3->hide();
  }
}

bool FrmInvoiceItemSetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* k = static_cast<QKeyEvent*>(event);
  const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
  const bool edit = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Left ||
                    k->key() == Qt::Key_Right || k->key() == Qt::Key_Home || k->key() == Qt::Key_End ||
                    k->key() == Qt::Key_Tab || (k->modifiers() & Qt::ControlModifier);
  const QString text = k->text();
  const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
  if (watched == Text1) {
    if (enter) {
      Text1_Enter();
      return true;
    }
    if (edit || text.isEmpty()) return false;
    if (editCol_ == SKDH && !digit) return true;
    if (editCol_ == 税率) {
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
    const int at = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    return text == QStringLiteral("0") && at == 0;
  }
  return QDialog::eventFilter(watched, event);
}

void FrmInvoiceItemSetup::Text1_Enter() {
  if (editRow_ < 0) return;
  Label2[0]->setEnabled(false);
  const int row = editRow_, col = editCol_;
  MSFlexGrid1->setTextMatrix(row, col, Text1->text());
  if (col >= 税率) {
    hideEditor();
    return;
  }
  editCell(row, col + 1);
  if (col + 1 == SKXM && Text1->text().isEmpty()) {
    Text1->setText(MSFlexGrid1->TextMatrix(row, 收费项目).section(QLatin1Char(' '), 1, 1));
    Text1->selectAll();
  }
}

void FrmInvoiceItemSetup::Command3_Click() {
  if (Picture5->isVisible()) {
    Picture5->hide();
    return;
  }
  Picture5->show();
  Picture5->raise();
  Text6->setText(editRow_ > 0 ? MSFlexGrid1->TextMatrix(editRow_, 应税科目) : QString());
  if (Text6->text().isEmpty()) return;
  const QList<QTreeWidgetItem*> found = TreeView1->findItems(Text6->text(), Qt::MatchExactly | Qt::MatchRecursive);
  if (found.isEmpty()) return;
  TreeView1->setCurrentItem(found.first());
  TreeView1->scrollToItem(found.first());
}

void FrmInvoiceItemSetup::TreeView1_NodeClick(QTreeWidgetItem* node) {
  if (node) Text6->setText(node->text(0));
}

void FrmInvoiceItemSetup::Command11_Click() {
  if (editRow_ < 0 || editCol_ != 应税科目) {
    Picture5->hide();
    return;
  }
  Text1->setText(Text6->text());
  Picture5->hide();
  Text1_Enter();
}

// --- saving and copying -----------------------------------------------------------------------

void FrmInvoiceItemSetup::Command1_Click() {
  hideEditor();
  FlexGrid* g = MSFlexGrid1;
  std::vector<VatDb::SaveRow> rows;
  std::vector<int> gridRows;
  for (int r = 1; r < g->Rows(); ++r) {
    const QString code = g->TextMatrix(r, SKDH), name = g->TextMatrix(r, SKXM), rate = g->TextMatrix(r, 税率);
    const int filled = int(!code.isEmpty()) + int(!name.isEmpty()) + int(!rate.isEmpty());
    const QString no = g->TextMatrix(r, 序);
    if (filled > 0 && filled < 3) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，数据不完整，请核对"));
      return;
    }
    if (filled == 0) continue;
    // pasted text is checked as typed text would be
    if (!digits().match(code).hasMatch()) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，税控盘对应项目编号不正确，请核对"));
      return;
    }
    const std::optional<Money> m = Money::parse(rate, 4);
    if (!decimal().match(rate).hasMatch() || !m || !m->isValid() || *m >= Money::fromInt(100000, 4)) {
      msg(QStringLiteral("第") + no + QStringLiteral("行，税率不正确，请核对"));
      return;
    }
    for (const auto& [text, column, field] :
         {std::tuple{code, QStringLiteral("SKDH"), QStringLiteral("税控盘对应项目编号")},
          std::tuple{name, QStringLiteral("SKXM"), QStringLiteral("税控盘对应项目名称")}}) {
      if (const auto tooLong = ValueLimits::checkLength(text, QStringLiteral("税控盘收费项目设置"), column, field)) {
        msg(QStringLiteral("第") + no + QStringLiteral("行，") + *tooLong);
        return;
      }
    }
    VatDb::SaveRow s;
    if (!g->TextMatrix(r, ID).isEmpty()) s.id = g->TextMatrix(r, ID).toLongLong();
    s.DH = firstWord(g->TextMatrix(r, 收费项目));
    s.subjectCode = firstWord(g->TextMatrix(r, 应税科目));
    s.SKDH = code;
    s.SKXM = name;
    s.税率 = rate;
    rows.push_back(s);
    gridRows.push_back(r);
  }
  if (rows.empty()) return;
  db::DbError e;
  qint64 missing = 0;
  bool ok;
  {
    WaitCursor wait;
    ok = VatDb::保存设置(officeCode(), rows, &e, &missing);
  }
  if (!ok) {
    if (missing)
      msg(QStringLiteral("ID为") + QString::number(missing) + QStringLiteral("的设置已被其他用户删除，未能保存，请重新选择管理处"));
    else
      db::showError(e);
    return;
  }
  reloadOffice();
}

void FrmInvoiceItemSetup::Label2_Click(int index) {
  if (index == 0) {
    hidePanels(false);
    MSFlexGrid1->setEnabled(false);
    hideEditor();
    Picture1->show();
    Picture1->raise();
    return;
  }
  hidePanels(false);
  if (index == 1) {
    for (QLineEdit* t : Text2) t->clear();
    const std::optional<QString> name = VatRules::接口配置文件名(Combo1->currentText());
    if (name)
      if (const auto lines = VatRules::读接口配置(ProgramFolder::file(*name)))
        for (size_t i = 0; i < 4; ++i) Text2[i]->setText((*lines)[i]);
    Picture2->show();
    Picture2->raise();
    return;
  }
  获取编号();
  Picture4->show();
  Picture4->raise();
}

void FrmInvoiceItemSetup::Command4_Click() {
  QStringList targets;
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->isSelected()) targets << List1->item(i)->text();
  if (targets.isEmpty()) {
    msg(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
    return;
  }
  if (Prompt::show(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"), Prompt::Icon::Question,
                   QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  FlexGrid* g = MSFlexGrid1;
  std::vector<VatDb::SaveRow> rows;
  for (int r = 1; r < g->Rows(); ++r) {
    if (g->TextMatrix(r, ID).isEmpty()) continue;
    VatDb::SaveRow s;
    s.DH = firstWord(g->TextMatrix(r, 收费项目));
    s.subjectCode = firstWord(g->TextMatrix(r, 应税科目));
    s.SKDH = g->TextMatrix(r, SKDH);
    s.SKXM = g->TextMatrix(r, SKXM);
    s.税率 = g->TextMatrix(r, 税率);
    rows.push_back(s);
  }
  if (!rows.empty()) {
    db::DbError e;
    bool ok = true;
    {
      WaitCursor wait;
      for (const QString& t : targets)
        if (!(ok = VatDb::复制设置(firstWord(t), rows, &e))) break;
    }
    if (!ok) {
      // the offices before it are copied; this one keeps what it had
      db::showError(e);
      return;
    }
  }
  msg(QStringLiteral("应用到其他项目完成！"));
  Picture1->hide();
  MSFlexGrid1->setEnabled(true);
}

// --- directories --------------------------------------------------------------------------------

void FrmInvoiceItemSetup::Command6_Click(int i) {
  static const std::array<int, 4> labels = {4, 5, 6, 13};
  Label1[7]->setText(Label1[size_t(labels[size_t(i)])]->text());
  if (Picture3->isVisible()) {
    Picture3->hide();
  } else {
    Picture3->show();
    Picture3->raise();
  }
  const QString typed = VatRules::接口目录(Text2[size_t(i)]->text(), ProgramFolder::path());
  if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
    const QString root = QStorageInfo(typed).rootPath();
    const int d = Drive1->findData(root);
    if (d >= 0) Drive1->setCurrentIndex(d);
    fillDir(typed);
  } else {
    fillDir(dirPath_);
  }
  Picture3->setProperty("Tag", i);
}

void FrmInvoiceItemSetup::Drive1_Change() { Dir1_Change(Drive1->currentData().toString()); }

void FrmInvoiceItemSetup::fillDir(const QString& path) {
  dirPath_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  Dir1->clear();
  const QDir here(dirPath_);
  QDir up(dirPath_);
  if (up.cdUp() && up.absolutePath() != dirPath_) {
    auto* item = new QListWidgetItem(QStringLiteral(".."), Dir1);
    item->setData(Qt::UserRole, up.absolutePath());
  }
  for (const QFileInfo& f : here.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    auto* item = new QListWidgetItem(f.fileName(), Dir1);
    item->setData(Qt::UserRole, f.absoluteFilePath());
  }
  Text3->setText(QDir::toNativeSeparators(dirPath_));
}

void FrmInvoiceItemSetup::Dir1_Change(const QString& path) {
  fillDir(path);
  Text4->hide();
}

void FrmInvoiceItemSetup::Command9_Click() {
  const QString parent = QDir::fromNativeSeparators(Text3->text());
  if (!QFileInfo(parent).isDir()) {
    msg(QStringLiteral("目录不存在：") + Text3->text());
    return;
  }
  const QString base = QStringLiteral("新建文件夹");
  QString shortName = base;
  for (int n = 1; QFileInfo::exists(QDir(parent).filePath(shortName)); ++n) shortName = base + QString::number(n);
  const QString candidate = QDir::cleanPath(QDir(parent).filePath(shortName));
  if (!QDir(parent).mkdir(shortName)) {
    msg(QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(candidate));
    return;
  }
  fillDir(parent);
  QListWidgetItem* created = nullptr;
  for (int i = 0; i < Dir1->count(); ++i)
    if (QDir::cleanPath(Dir1->item(i)->data(Qt::UserRole).toString()) == candidate) created = Dir1->item(i);
  if (created) {
    Dir1->setCurrentItem(created);
    Text4->setGeometry(Dir1->visualItemRect(created));
  }
  Text4->setText(shortName);
  Text4->setProperty("Tag", candidate);
  Text4->show();
  Text4->raise();
  Text4->selectAll();
  Text4->setFocus();
}

void FrmInvoiceItemSetup::Text4_Enter() {
  const QString from = Text4->property("Tag").toString();
  const QString name = Text4->text();
  if (!plainFolderName(name)) {
    msg(QStringLiteral("文件夹名称不正确：") + name);
    return;
  }
  const QString to = QDir(dirPath_).filePath(name);
  if (to != from && !QDir().rename(from, to)) {
    msg(QStringLiteral("无法将文件夹改名为：") + QDir::toNativeSeparators(to));
    return;
  }
  fillDir(dirPath_);
  for (int i = 0; i < Dir1->count(); ++i)
    if (QDir::cleanPath(Dir1->item(i)->data(Qt::UserRole).toString()) == QDir::cleanPath(to))
      Dir1->setCurrentItem(Dir1->item(i));
  Text4->hide();
}

void FrmInvoiceItemSetup::Command7_Click() {
  const int i = Picture3->property("Tag").toInt();
  if (i >= 0 && i <= 2) {
    for (int j = 0; j <= 2; ++j) {
      if (j == i || Text3->text() != Text2[size_t(j)]->text()) continue;
      msg(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
      return;
    }
  }
  Text2[size_t(i)]->setText(Text3->text());
  Picture3->hide();
}

void FrmInvoiceItemSetup::Command5_Click() {
  const std::optional<QString> name = VatRules::接口配置文件名(Combo1->currentText());
  if (!name) {
    msg(QStringLiteral("管理处名称无法用作接口配置文件的文件名：") + Combo1->currentText());
    return;
  }
  std::array<QString, 4> lines;
  for (size_t i = 0; i < 4; ++i) lines[i] = Text2[i]->text();
  // the directories first: a failure leaves the file as it was; a relative one lies in the
  // program folder, where the VAT window looks for it
  for (const QString& typed : lines) {
    const QString d = VatRules::接口目录(typed, ProgramFolder::path());
    if (d.isEmpty() || QFileInfo(d).isDir()) continue;
    if (!QDir().mkdir(d)) {
      msg(QStringLiteral("无法建立目录：") + typed);
      return;
    }
  }
  QString error;
  if (!VatRules::写接口配置(ProgramFolder::file(*name), lines, &error)) {
    msg(error);
    return;
  }
  Picture2->hide();
}

// --- numbering ------------------------------------------------------------------------------

void FrmInvoiceItemSetup::获取编号() {
  db::DbError e;
  const auto n = VatDb::编号规则(officeCode(), &e);
  if (!n) {
    db::showError(e);
    return;
  }
  Text5[0]->setText(n->prefix ? QString::number(*n->prefix) : QStringLiteral("888"));
  Text5[1]->setText(n->next ? QString::number(*n->next) : QStringLiteral("1"));
}

void FrmInvoiceItemSetup::explain() {
  QString s = QStringLiteral("【说明】导出文件的编号将从");
  if (!Text5[0]->text().isEmpty()) s += Text5[0]->text();
  if (!Text5[1]->text().isEmpty()) {
    bool ok = false;
    const qlonglong v = Text5[1]->text().toLongLong(&ok);
    s += ok ? QStringLiteral("%1").arg(v, 8, 10, QLatin1Char('0')) : Text5[1]->text();
  }
  s += QStringLiteral("开始");
  Label1[11]->setText(s);
}

void FrmInvoiceItemSetup::Command10_Click() {
  const QString p = Text5[0]->text(), n = Text5[1]->text();
  if (p.isEmpty() || n.isEmpty()) {
    msg(QStringLiteral("编号字和起始编号不能为空"));
    return;
  }
  static const QRegularExpression prefixForm(QStringLiteral("^[1-9][0-9]{0,2}$"));
  static const QRegularExpression numberForm(QStringLiteral("^[1-9][0-9]*$"));
  if (!prefixForm.match(p).hasMatch()) {
    msg(QStringLiteral("编号字必须是数字，最多3位，第一位不能为0"));
    return;
  }
  if (!numberForm.match(n).hasMatch()) {
    msg(QStringLiteral("起始编号必须是数字，第一位不能为0"));
    return;
  }
  // the export after the largest number raises the column by one: it must still hold that
  bool ok = false;
  const qlonglong next = n.size() > 10 ? -1 : n.toLongLong(&ok);
  if (!ok || next > VatDb::kMaxSequence - 1) {
    msg(QStringLiteral("起始编号不能超过") + QString::number(VatDb::kMaxSequence - 1));
    return;
  }
  const VatDb::RuleSave s = VatDb::保存编号规则(officeCode(), p.toInt(), next);
  switch (s.outcome) {
    case VatDb::RuleSave::Outcome::PrefixTaken:
      msg(QStringLiteral("[") + p + QStringLiteral("]已经被其他项目使用，请设置另外的编号字"));
      return;
    case VatDb::RuleSave::Outcome::Lower:
      msg(QStringLiteral("起始编号必须大于等于") + QString::number(s.stored));
      return;
    case VatDb::RuleSave::Outcome::Failed:
      db::showError(s.error);
      return;
    case VatDb::RuleSave::Outcome::Saved:
      break;
  }
  Picture4->hide();
}
