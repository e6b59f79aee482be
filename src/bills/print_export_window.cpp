/*
 * Lays out the print-file export window, keeps its settings file and makes the export workbook
 * from either the typed invoice or the batch. start() takes the opener's request, fills the boxes
 * from the settings file and leaves the window in single or batch mode, which batchMode() reports
 * from then on. An export runs from exportClicked() through a data check to a job handed to the
 * workbook engine, and success unlocks the buttons for opening the file and recording the bill.
 * The settings, the pick lists and the export meet in the text boxes: the first two fill them, and
 * the export reads its paths and invoice fields from there.
 */
#include "bills/print_export_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QToolButton>
#include <QVBoxLayout>

#include "bills/print_export_workbook.h"
#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "platform/file_dialogs.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/safe_write.h"
#include "platform/shell_open.h"
#include "platform/wait_cursor.h"
#include "receipts/document_gate.h"

namespace {

// A maxLength of 0 leaves the line edit's own default limit in place; it does not mean an empty
// box.
QLineEdit* box(QWidget* parent, const QString& name, int maxLength = 0) {
  auto* e = Controls::named<QLineEdit>(parent, name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QToolButton* arrow(QWidget* parent, const QString& name) {
  auto* b = Controls::named<QToolButton>(parent, name);
  b->setArrowType(Qt::DownArrow);
  return b;
}

// The list starts hidden. Callers here pass the window itself as parent, not the panel with the
// box, so the list can drop over neighbouring widgets without being clipped at the panel's edge.
QListWidget* pickList(QWidget* parent, const QString& name, const QStringList& entries) {
  auto* l = Controls::named<QListWidget>(parent, name);
  l->addItems(entries);
  l->hide();
  return l;
}

// Trimming also takes off the carriage return that splitting at the line feed leaves on a CRLF
// file. A resource that cannot be opened gives an empty list, so the pick list is then simply
// empty.
QStringList resourceLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& l : lines) l = l.trimmed();
  return lines;
}

}  // namespace

// Only the controls are made here. The opener's values, the settings and the choice between single
// and batch mode arrive with start().
FrmPrintExport::FrmPrintExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm打印文件导出"));
  setWindowTitle(QStringLiteral("打印文件导出"));
  build();
  resize(900, 640);
}

// Builds the controls first and connects them last, because the handlers and the layout use the
// pointers set along the way. singleArea must exist before buildSingleArea(), and Picture7 must be
// set once buildBatch() returns, since it is moved into the shared area next.
void FrmPrintExport::build() {
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* dateLabel = new QLabel(QStringLiteral("开票日期"), this);
  Label1[3] = new QLabel(this);
  top->addStretch();
  top->addWidget(dateLabel);
  top->addWidget(Label1[3]);
  root->addLayout(top);

  // the single-invoice fields and the batch grid share one place; the grid covers the fields
  auto* area = new QWidget(this);
  auto* stack = new QGridLayout(area);
  stack->setContentsMargins(0, 0, 0, 0);
  singleArea = new QWidget(area);
  buildSingleArea();
  stack->addWidget(singleArea, 0, 0);
  buildBatch();
  // QWidget::setParent() also hides the widget, so the batch frame does not cover the single
  // fields until something shows it.
  Picture7->setParent(area);
  stack->addWidget(Picture7, 0, 0);
  root->addWidget(area, 1);

  // settings panel and completion panel
  auto* middle = new QHBoxLayout;
  Picture2 = new QFrame(this);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFrameShape(QFrame::Box);
  {
    auto* g = new QGridLayout(Picture2);
    Label1[0] = new QLabel(QStringLiteral("模板文件路径及文件名"), Picture2);
    Label1[1] = new QLabel(QStringLiteral("导出文件保存文件夹"), Picture2);
    for (int i = 0; i < 2; ++i) Text1[size_t(i)] = box(Picture2, QStringLiteral("Text1_%1").arg(i));
    Command6 = Controls::button(Picture2, QStringLiteral("Command6"), QStringLiteral("浏览"));
    Command3 = Controls::button(Picture2, QStringLiteral("Command3"), QStringLiteral("浏览"));
    Command7 = Controls::button(Picture2, QStringLiteral("Command7"), QStringLiteral("保存"));
    Command2 = Controls::button(Picture2, QStringLiteral("Command2"), QStringLiteral("取消"));
    g->addWidget(Label1[0], 0, 0);
    g->addWidget(Text1[0], 0, 1);
    g->addWidget(Command6, 0, 2);
    g->addWidget(Label1[1], 1, 0);
    g->addWidget(Text1[1], 1, 1);
    g->addWidget(Command3, 1, 2);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(Command7);
    b->addWidget(Command2);
    g->addLayout(b, 2, 0, 1, 3);
  }
  Picture2->hide();
  middle->addWidget(Picture2, 1);

  Picture6 = new QFrame(this);
  Picture6->setObjectName(QStringLiteral("Picture6"));
  Picture6->setFrameShape(QFrame::Box);
  {
    auto* g = new QGridLayout(Picture6);
    Label1[4] = new QLabel(QStringLiteral("票据打印完成处理"), Picture6);
    Label1[5] = new QLabel(QStringLiteral("票据簿"), Picture6);
    Label1[6] = new QLabel(QStringLiteral("票据"), Picture6);
    Label1[2] = new QLabel(QStringLiteral("输入打印完成的票据编号"), Picture6);
    Label1[7] = new QLabel(QStringLiteral("票据张数："), Picture6);
    Combo1 = new QComboBox(Picture6);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Text16 = box(Picture6, QStringLiteral("Text16"));
    Text16->setReadOnly(true);
    Command11 = Controls::button(Picture6, QStringLiteral("Command11"), QStringLiteral("▼"));
    Text2 = box(Picture6, QStringLiteral("Text2"), 50);
    Command12 = Controls::button(Picture6, QStringLiteral("Command12"), QStringLiteral("票据作废"));
    // Starts disabled, as Text16 holds no bill yet.
    Command12->setEnabled(false);
    Command10 = Controls::button(Picture6, QStringLiteral("Command10"), QStringLiteral("确定"));
    g->addWidget(Label1[4], 0, 0, 1, 3);
    g->addWidget(Label1[5], 1, 0);
    g->addWidget(Combo1, 1, 1, 1, 2);
    g->addWidget(Label1[6], 2, 0);
    g->addWidget(Text16, 2, 1);
    g->addWidget(Command11, 2, 2);
    g->addWidget(Label1[2], 3, 0);
    g->addWidget(Text2, 3, 1, 1, 2);
    g->addWidget(Label1[7], 4, 0);
    g->addWidget(Command12, 4, 1);
    g->addWidget(Command10, 4, 2);
    // The label and box for the printed number stay hidden until exportClicked() has made a file
    // and shows them.
    Label1[2]->hide();
    Text2->hide();
  }
  Picture6->hide();
  middle->addWidget(Picture6, 1);
  root->addLayout(middle);
  // Runs after both panels are built so that the labels made in them get their names too; the null
  // test lets an unused slot of the array pass.
  for (size_t i = 0; i < Label1.size(); ++i)
    if (Label1[i]) Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  List4 = pickList(this, QStringLiteral("List4"), {});

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("Picture1"));
  auto* b = new QHBoxLayout(bar);
  Command8 = Controls::button(bar, QStringLiteral("Command8"), QStringLiteral("设置"));
  Command4 = Controls::button(bar, QStringLiteral("Command4"), QStringLiteral("生成导出文件"));
  Command5 = Controls::button(bar, QStringLiteral("Command5"), QStringLiteral("浏览导出文件"));
  Command1 = Controls::button(bar, QStringLiteral("Command1"), QStringLiteral("处理结束"));
  Command13 = Controls::button(bar, QStringLiteral("Command13"), QStringLiteral("批打印票据完成"));
  Command9 = Controls::button(bar, QStringLiteral("Command9"), QStringLiteral("取消打印"));
  for (QPushButton* c : {Command8, Command4, Command5, Command1, Command13, Command9}) b->addWidget(c);
  // These three follow the order of work: Command4 waits for both paths, Command5 and Command1 for
  // a finished export.
  Command4->setEnabled(false);
  Command5->setEnabled(false);
  Command1->setEnabled(false);
  root->addWidget(bar);

  buildPanels();

  connect(Command8, &QPushButton::clicked, this, [this] {
    Picture2->show();
    Picture2->raise();
    hidePickLists();
  });
  connect(Command6, &QPushButton::clicked, this, [this] {
    const QString f = FileDialogs::getOpenFileName(this, QString(), QString(),
                                                   QStringLiteral("Excel 文件 (*.xls *.xlsx);;所有文件 (*)"));
    if (!f.isEmpty()) Text1[0]->setText(QDir::toNativeSeparators(f));
  });
  connect(Command3, &QPushButton::clicked, this, [this] {
    const QString f = FileDialogs::getOpenFileName(this, QString(), QString(),
                                                   QStringLiteral("Excel 文件 (*.xls *.xlsx);;所有文件 (*)"));
    if (!f.isEmpty()) Text1[1]->setText(QDir::toNativeSeparators(QFileInfo(f).absolutePath() + QLatin1Char('/')));
  });
  // The export reads its paths from the boxes, not from the settings file, so the button depends
  // on the text of both boxes and not on the outcome of the write.
  connect(Command7, &QPushButton::clicked, this, [this] {
    writeSettings();
    Command4->setEnabled(!Text1[0]->text().isEmpty() && !Text1[1]->text().isEmpty());
  });
  connect(Command2, &QPushButton::clicked, this, [this] { Picture2->setVisible(!Picture2->isVisible()); });
  connect(Command4, &QPushButton::clicked, this, &FrmPrintExport::exportClicked);
  connect(Command5, &QPushButton::clicked, this, [this] { Shell::openFileOrSay(导出文件路径); });
  // The list of books is loaded again at each press, before the panel comes up, so it does not
  // depend on an earlier opening.
  connect(Command1, &QPushButton::clicked, this, [this] {
    票据簿列表();
    Picture6->show();
    Picture6->raise();
  });
  // activated is emitted for a choice by the user and not for a change made in code, so filling
  // the combo does not run chooseBook().
  connect(Combo1, &QComboBox::activated, this, [this] { chooseBook(); });
  // The place is worked out at each press, because the layout may have moved Text16 since the last
  // one. The gap of 15 twips is one pixel.
  connect(Command11, &QPushButton::clicked, this, [this] {
    placeBelow(List4, Text16, 15);
    List4->setVisible(!List4->isVisible());
    List4->raise();
  });
  connect(List4, &QListWidget::itemClicked, this, [this] { chooseBill(); });
  Controls::onClicked(this, {{Command12, &FrmPrintExport::voidClicked},
                             {Command10, &FrmPrintExport::completeClicked},
                             {Command13, &FrmPrintExport::batchComplete}});
  // close() passes through closeEvent(), so this button cannot end the window during an export
  // either.
  connect(Command9, &QPushButton::clicked, this, &QWidget::close);
}

void FrmPrintExport::buildSingleArea() {
  auto* g = new QGridLayout(singleArea);
  auto label = [this](const QString& t) { return new QLabel(t, singleArea); };
  // Text3, Text4 and Text7 are read-only: their text comes from a pick list or the settings file,
  // as a whole entry with its leading code.
  Text3 = box(singleArea, QStringLiteral("Text3"));
  Text3->setReadOnly(true);
  Text4 = box(singleArea, QStringLiteral("Text4"));
  Text4->setReadOnly(true);
  Picture3 = arrow(singleArea, QStringLiteral("Picture3"));
  Picture4 = arrow(singleArea, QStringLiteral("Picture4"));
  Picture5 = arrow(singleArea, QStringLiteral("Picture5"));
  Option1[0] = Controls::named<QRadioButton>(singleArea, QStringLiteral("Option1_0"), QStringLiteral("单位"));
  Option1[1] = Controls::named<QRadioButton>(singleArea, QStringLiteral("Option1_1"), QStringLiteral("个人"));
  // Radio buttons of one parent exclude each other, so one of the two is always checked from here
  // on; singleInvoice() relies on that and reads only the first.
  Option1[0]->setChecked(true);
  Text5 = box(singleArea, QStringLiteral("Text5"), 13);
  Text6 = box(singleArea, QStringLiteral("Text6"), 74);
  Text7 = box(singleArea, QStringLiteral("Text7"));
  Text7->setReadOnly(true);
  Text8 = box(singleArea, QStringLiteral("Text8"), 66);
  Text9 = box(singleArea, QStringLiteral("Text9"));
  Text10 = box(singleArea, QStringLiteral("Text10"));
  Text11 = box(singleArea, QStringLiteral("Text11"));
  Text13 = box(singleArea, QStringLiteral("Text13"), 100);
  Text14 = box(singleArea, QStringLiteral("Text14"));
  Text14->setAlignment(Qt::AlignRight);
  // One flat array holds three columns of five. The descriptions (0-4) are limited to 110
  // characters, the amounts (5-9) are right-aligned, and the remarks (10-14) get neither.
  for (int i = 0; i < 15; ++i) {
    Text12[size_t(i)] = box(singleArea, QStringLiteral("Text12_%1").arg(i), i < 5 ? 110 : 0);
    if (i >= 5 && i < 10) Text12[size_t(i)]->setAlignment(Qt::AlignRight);
  }
  int r = 0;
  g->addWidget(label(QStringLiteral("开票项目")), r, 0);
  g->addWidget(Text3, r, 1);
  g->addWidget(Picture4, r, 2);
  g->addWidget(label(QStringLiteral("发票种类")), r, 3);
  g->addWidget(Text4, r, 4);
  g->addWidget(Picture3, r, 5);
  ++r;
  g->addWidget(Option1[0], r, 0);
  g->addWidget(Option1[1], r, 1);
  g->addWidget(label(QStringLiteral("付款方手机号码")), r, 3);
  g->addWidget(Text5, r, 4, 1, 2);
  ++r;
  g->addWidget(label(QStringLiteral("付款方名称")), r, 0);
  g->addWidget(Text6, r, 1, 1, 5);
  ++r;
  g->addWidget(label(QStringLiteral("付款方证件号码")), r, 0);
  g->addWidget(Text7, r, 1);
  g->addWidget(Picture5, r, 2);
  g->addWidget(Text8, r, 3, 1, 3);
  ++r;
  g->addWidget(label(QStringLiteral("收款方名称")), r, 0);
  g->addWidget(Text9, r, 1, 1, 2);
  g->addWidget(label(QStringLiteral("收款方证件号码")), r, 3);
  g->addWidget(Text10, r, 4, 1, 2);
  ++r;
  g->addWidget(label(QStringLiteral("主管税务机关")), r, 0);
  g->addWidget(Text11, r, 1, 1, 5);
  ++r;
  auto* frame = new QLabel(QStringLiteral("发票明细"), singleArea);
  g->addWidget(frame, r++, 0, 1, 6);
  g->addWidget(label(QStringLiteral("开票项目说明")), r, 0, 1, 3);
  g->addWidget(label(QStringLiteral("金额")), r, 3);
  g->addWidget(label(QStringLiteral("备注")), r, 4, 1, 2);
  ++r;
  // Each pass lays out one detail line from three slots: for i = 2 these are Text12[2], Text12[7]
  // and Text12[12]. singleInvoice() uses the same offsets, so both must change together.
  for (int i = 0; i < 5; ++i, ++r) {
    g->addWidget(Text12[size_t(i)], r, 0, 1, 3);
    g->addWidget(Text12[size_t(i + 5)], r, 3);
    g->addWidget(Text12[size_t(i + 10)], r, 4, 1, 2);
  }
  g->addWidget(label(QStringLiteral("合计金额(元)")), r, 0);
  g->addWidget(Text14, r, 1, 1, 2);
  g->addWidget(label(QStringLiteral("附注")), r, 3);
  g->addWidget(Text13, r, 4, 1, 2);

  List1 = pickList(this, QStringLiteral("List1"),
                   {QStringLiteral("10000004 广东省地方税收通用发票（电子-单联平推式）"),
                    QStringLiteral("10000005 广东省地方税收通用发票（电子-两联打孔式）")});
  List2 = pickList(this, QStringLiteral("List2"),
                   resourceLines(QStringLiteral(":/bills/resources/print_export_tax_items.txt")));
  List3 = pickList(this, QStringLiteral("List3"),
                   {QStringLiteral("1 护照"), QStringLiteral("2 通行证"), QStringLiteral("3 回乡证"),
                    QStringLiteral("4 台胞证"), QStringLiteral("5 组织机构代码"), QStringLiteral("6 身份证"),
                    QStringLiteral("7 军官证"), QStringLiteral("8 纳税人识别号"), QStringLiteral("9 其他")});
  List5 = pickList(this, QStringLiteral("List5"), {QStringLiteral("0 个人"), QStringLiteral("1 单位")});

  connect(Picture3, &QToolButton::clicked, this, [this] { togglePickList(List1, Text4); });
  connect(Picture4, &QToolButton::clicked, this, [this] { togglePickList(List2, Text3); });
  // The empty tag marks List3 as opened for Text7, and clears a "pcl" left from its other use.
  connect(Picture5, &QToolButton::clicked, this, [this] { togglePickList(List3, Text7, QString()); });
  connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
    Text4->setText(i->text());
    List1->hide();
  });
  connect(List2, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
    Text3->setText(i->text());
    List2->hide();
  });
  // The target is decided at the click, from the tag set when the list was opened. Text15 is not
  // filled by this method, so its slot is looked up only when the handler runs.
  connect(List3, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
    (Controls::tag(List3) == QStringLiteral("pcl") ? Text15[3] : Text7)->setText(i->text());
    List3->hide();
  });
  connect(List5, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
    Text15[0]->setText(i->text());
    List5->hide();
  });
}

// Twips become pixels at 15 to one, in integer division: 30 gives 2 pixels, 15 gives 1, anything
// from 0 to 14 gives 0. mapTo() needs the anchor to be a descendant of this window, and its result
// fits the list because the list is a direct child. The list is widened to the anchor when
// narrower, never narrowed.
void FrmPrintExport::placeBelow(QWidget* list, QWidget* anchor, int gapTwips) {
  const QPoint p = anchor->mapTo(this, QPoint(0, anchor->height() + gapTwips / 15));
  list->move(p);
  if (list->width() < anchor->width()) list->resize(anchor->width(), list->height());
}

// List3 serves two boxes, so it alone carries a tag, and it is placed under Text7 whatever `below`
// says. The other lists go directly under `below`. A second press on the same arrow closes the
// list again.
void FrmPrintExport::togglePickList(QListWidget* list, QWidget* below, const QString& tag) {
  if (list == List3) {
    Controls::setTag(List3, tag);
    placeBelow(List3, Text7, 30);
  } else {
    placeBelow(list, below, 0);
  }
  list->setVisible(!list->isVisible());
  // The list is a sibling of the panels, so it has to be brought to the front or they could cover
  // it.
  list->raise();
}

// Closes the three lists that belong to the single-invoice fields; List4 and List5 are left as
// they are.
void FrmPrintExport::hidePickLists() {
  List1->hide();
  List2->hide();
  List3->hide();
}

// A press that no child widget takes ends up here, so clicking an empty spot of the window closes
// open pick lists.
void FrmPrintExport::mousePressEvent(QMouseEvent* event) {
  hidePickLists();
  QDialog::mousePressEvent(event);
}

// --- settings -----------------------------------------------------------------------------

QString FrmPrintExport::settingsPath() { return ProgramFolder::file(QStringLiteral("票据模板文件.ini")); }

// The file has no keys: a line's position alone says which box it fills, so this order must match
// writeSettings(). A missing file leaves the boxes untouched, a short one fills only the first
// boxes, and lines after the eighth are ignored.
void FrmPrintExport::readSettings() {
  QFile f(settingsPath());
  if (!f.open(QIODevice::ReadOnly)) return;
  QStringDecoder gbk("GBK");
  const QString text = gbk.decode(f.readAll());
  QStringList lines = text.split(QLatin1Char('\n'));
  // The closing line feed yields one empty piece too many. For "a\r\nb\r\n" the split gives three
  // pieces, and the third would blank Text3 if it stayed.
  if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
  QLineEdit* const boxes[] = {Text1[0], Text1[1], Text3, Text4, Text9, Text10, Text11, Text7};
  for (int i = 0; i < 8 && i < lines.size(); ++i) {
    QString l = lines[i];
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    boxes[i]->setText(l);
  }
}

// Writes the eight boxes in GBK, one per line, in the order readSettings() expects. A failure is
// told to the user here, so a caller need not report the false result again.
bool FrmPrintExport::writeSettings() {
  QStringEncoder gbk("GBK");
  QByteArray bytes;
  for (QLineEdit* b : {Text1[0], Text1[1], Text3, Text4, Text9, Text10, Text11, Text7}) {
    QString v = b->text();
    // A line break inside a value would push the later values down a line, and they would be read
    // back into the wrong boxes.
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    bytes += gbk.encode(v);
    bytes += "\r\n";
  }
  QString why;
  if (!SafeWrite::writeFile(settingsPath(), bytes, &why)) {
    Prompt::info(QStringLiteral("无法保存 ") + QDir::toNativeSeparators(settingsPath()) + QStringLiteral("：") + why);
    return false;
  }
  return true;
}

// --- opening --------------------------------------------------------------------------------

void FrmPrintExport::start(const Openers::PrintExportRequest& request) {
  // The request's values are stored before activated() runs at the end, since the grid is built
  // from BillExportRows and only when batchMode() is already true.
  tag_ = request.tag;
  票据类型编号 = request.票据类型编号;
  票据类型名称 = request.票据类型名称;
  handBack_ = request.handBack;
  // Cleared first, so that a single-invoice request on a window that last held a batch does not
  // stay in batch mode.
  picture7Tag_.clear();
  if (request.batch) {
    BillExportRows = request.rows;
    picture7Tag_ = QStringLiteral("batch");
  }
  Label1[3]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
  // Has to come before the test of the two paths, which looks at the boxes this fills.
  readSettings();
  if (!Text1[0]->text().isEmpty() && !Text1[1]->text().isEmpty()) {
    Command4->setEnabled(true);
  } else {
    Picture2->show();
    Picture2->raise();
  }
  // Cuts the grid back to its heading row and uncovers the single fields; in batch mode
  // activated() then builds the grid anew.
  MSFlexGrid1->setRows(1);
  Picture7->setVisible(false);
  activated();
}

void FrmPrintExport::activated() {
  if (batchMode()) buildGrid();
}

// show() returns at once, unlike exec(), so the opener's code goes on while the window is up and
// the outcome reaches it through the request's handBack.
void openPrintExport(const Openers::PrintExportRequest& request) {
  FrmPrintExport* w = Forms::get<FrmPrintExport>(request.parent);
  // Must be set before show(): Qt does not apply a changed modality to a window that is already
  // visible.
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
  w->start(request);
  w->raise();
  w->activateWindow();
}

// --- export ---------------------------------------------------------------------------------

BillExport::SingleInvoice FrmPrintExport::singleInvoice() const {
  // The texts go over as typed, amounts included; judging them is left to the data check.
  BillExport::SingleInvoice in;
  in.开票项目 = Text3->text();
  in.发票种类 = Text4->text();
  in.单位 = Option1[0]->isChecked();
  in.手机号码 = Text5->text();
  in.付款方名称 = Text6->text();
  in.证件类型 = Text7->text();
  in.证件号码 = Text8->text();
  in.合计金额 = Text14->text();
  in.附注 = Text13->text();
  for (int i = 0; i < 5; ++i)
    in.lines[size_t(i)] = {Text12[size_t(i)]->text(), Text12[size_t(i + 5)]->text(), Text12[size_t(i + 10)]->text()};
  return in;
}

// Starts at 1 to leave out the heading row, so grid row r becomes element r - 1. With five rows
// per invoice, invoice 2 stands in grid rows 6 to 10 and in elements 5 to 9.
std::vector<BillExport::GridLine> FrmPrintExport::gridRows() const {
  std::vector<BillExport::GridLine> rows;
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r)
    rows.push_back({MSFlexGrid1->TextMatrix(r, BatchCol::序),
                    {MSFlexGrid1->TextMatrix(r, BatchCol::项目), MSFlexGrid1->TextMatrix(r, BatchCol::金额),
                     MSFlexGrid1->TextMatrix(r, BatchCol::备注)}});
  return rows;
}

// The check returns the message to show, and an empty one means the data passed.
bool FrmPrintExport::数据合法性检查() {
  const QString m = BillExport::数据合法性检查(singleInvoice());
  if (m.isEmpty()) return true;
  Prompt::show(m);
  return false;
}

// Tax item and invoice kind are taken from Text3 and Text4 in batch mode too: one choice applies
// to the whole batch.
bool FrmPrintExport::P数据合法性检查() {
  const QString m = BillExport::P数据合法性检查(Text3->text(), Text4->text(), BillExportRows, gridRows());
  if (m.isEmpty()) return true;
  Prompt::show(m);
  return false;
}

// Checks the data, picks file name and job by mode, then has the engine fill the template. Each
// failure has shown its own message by the time false is returned, so the caller stays silent.
bool FrmPrintExport::导出文件() {
  const QDir folder(QDir::fromNativeSeparators(Text1[1]->text()));
  QString name;
  PrintExport::WorkbookJob job;
  if (batchMode()) {
    if (!P数据合法性检查()) return false;
    name = PrintExport::batchFileName(QDateTime::currentDateTime());
    job = PrintExport::batchJob(Text4->text(), BillExportRows, gridRows());
  } else {
    if (!数据合法性检查()) return false;
    name = PrintExport::singleFileName(Text6->text());
    // An empty name would make the target the folder itself, so the export stops before the engine
    // is started.
    if (name.isEmpty()) {
      Prompt::show(QStringLiteral("付款方名称不能用作文件名，请修改付款方名称"));
      return false;
    }
    job = PrintExport::singleJob(singleInvoice());
  }
  const QString target = QDir::toNativeSeparators(folder.absoluteFilePath(name));
  QString message;
  {
    // the engine keeps the window painting while it works: no input meanwhile, no second export
    WaitCursor wait;
    // Disabling the window stops mouse and keyboard input; the flag is what closeEvent() and
    // exportClicked() test. Both are needed, and both are undone before a message is shown.
    exporting_ = true;
    setEnabled(false);
    message = PrintExport::makeExportFile(QDir::fromNativeSeparators(Text1[0]->text()),
                                          QDir::fromNativeSeparators(target), job);
    setEnabled(true);
    exporting_ = false;
  }
  if (!message.isEmpty()) {
    Prompt::show(message);
    return false;
  }
  // Set only on success, so after a failed attempt Command5 still opens the last file that was
  // made.
  导出文件路径 = target;
  return true;
}

// Refuses to close during an export, because makeExportFile() returns into 导出文件(), which goes on
// using this window.
void FrmPrintExport::closeEvent(QCloseEvent* event) {
  if (exporting_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The tests run from cheap to costly: gate, template, folder, then the data check and the export
// itself. The first that fails ends the attempt with its message, and the completion controls
// change only after all have passed.
void FrmPrintExport::exportClicked() {
  if (exporting_) return;
  hidePickLists();
  Picture2->hide();
  // a desk ahead of its database sends no document out, a print file included
  if (const QString ahead = DocumentGate::deskAhead(QStringLiteral("暂时不能导出打印文件")); !ahead.isEmpty()) {
    Prompt::show(ahead);
    return;
  }
  const QString templatePath = QDir::fromNativeSeparators(Text1[0]->text());
  if (!QFileInfo(templatePath).isFile()) {
    Prompt::show(QStringLiteral("未找到 ") + Text1[0]->text() + QStringLiteral(" 模板文件，请核对"));
    return;
  }
  const QString folder = QDir::fromNativeSeparators(Text1[1]->text());
  // mkdir() creates one level only: for D:\a\b the folder D:\a must exist already, otherwise the
  // message appears.
  if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
    Prompt::show(QStringLiteral("无法建立文件夹 ") + Text1[1]->text());
    return;
  }
  if (!导出文件()) return;
  Prompt::show(QStringLiteral("打印文件已保存为：") + 导出文件路径 +
               QStringLiteral("\n\n您可以在票据打印软件中用该文件打印票据了"));
  // Once enabled, these stay so for later attempts; nothing in this method turns them off again
  // when another export fails.
  Command5->setEnabled(true);
  Command1->setEnabled(true);
  Label1[2]->show();
  Text2->show();
}
