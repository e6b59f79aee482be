// frm打印文件导出: the batch grid with its editors, the completion panel and the completions.
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "bills/bill_export_panels.h"
#include "bills/print_export_store.h"
#include "bills/print_export_window.h"
#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/receipts_openers.h"
#include "common/twips.h"
#include "common/stored_after_loss.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"

namespace {

// Value of picture7Tag_ once assignNumbers has run. gridClick then opens the bill panel instead of
// the payer panel.
const QString kAssigned = QStringLiteral("pclok");
// The two opener tags that handsBack() accepts. batchComplete hands back to the first of them
// alone.
const QString k前台收款 = QStringLiteral("前台收款");
const QString k装修登记 = QStringLiteral("装修登记");

// Draws a block's picture over its merged cell, centred, after the grid's own painting.
class CellPictureDelegate : public QStyledItemDelegate {
 public:
  // Takes the grid's general delegate as base_ at construction, so ordinary painting goes on
  // through it. The picture map is shared by pointer and still belongs to the window: it must
  // outlive the delegate, and new pictures show at the next repaint. The grid is the parent and
  // deletes the delegate.
  CellPictureDelegate(FlexGrid* grid, const std::map<std::pair<int, int>, QPixmap>* pictures)
      : QStyledItemDelegate(grid), grid_(grid), pictures_(pictures), base_(grid->itemDelegate()) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    base_->paint(painter, option, index);
    // Model rows do not count the header rows but FlexGrid rows do. With one fixed row, model row
    // 0 is grid row 1. The map and MergedRange use grid rows, the view's position calls use model
    // rows, hence the additions and subtractions of FixedRows().
    const int r = index.row() + grid_->FixedRows(), c = index.column();
    const auto [first, last] = grid_->MergedRange(r, c);
    // A picture is stored under the first row of its block, so whichever row is being painted
    // finds the same one.
    const auto it = pictures_->find({first, c});
    if (it == pictures_->end() || it->second.isNull()) return;
    const int fixed = grid_->FixedRows();
    const int top = grid_->rowViewportPosition(first - fixed);
    const int bottom = grid_->rowViewportPosition(last - fixed) + grid_->rowHeight(last - fixed);
    // The full height of the merged block, even when option.rect covers just a part of it.
    // Centring on option.rect instead would put the picture in a different place for each row.
    const QRect run(option.rect.left(), top, option.rect.width(), bottom - top);
    const QPixmap& p = it->second;
    painter->save();
    // Limits drawing to the cell being painted, less its last pixel column and row, which stay as
    // the base delegate left them.
    painter->setClipRect(option.rect.adjusted(0, 0, -1, -1));
    // Half the spare room goes on either side: a picture 60 wide in a block 100 wide starts 20 in.
    // A larger picture gets a negative offset and is cut by the clip.
    painter->drawPixmap(run.left() + (run.width() - p.width()) / 2, run.top() + (run.height() - p.height()) / 2, p);
    painter->restore();
  }

 private:
  FlexGrid* grid_;
  const std::map<std::pair<int, int>, QPixmap>* pictures_;
  QAbstractItemDelegate* base_;
};

void showListError(const db::DbError& e) {
  // A true result means that the lost connection has already been reported, so the description is
  // not shown as a second message.
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.description);
}

}  // namespace

// Builds the batch grid, hidden until buildGrid() shows it. The editors and lists used in the
// lambdas are members read when a click or a scroll happens, so they need not exist yet while the
// signals are being connected here.
void FrmPrintExport::buildBatch() {
  Picture7 = new QFrame(this);
  Picture7->setObjectName(QStringLiteral("Picture7"));
  auto* l = new QVBoxLayout(Picture7);
  l->setContentsMargins(0, 0, 0, 0);
  MSFlexGrid1 = new FlexGrid(Picture7);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  l->addWidget(MSFlexGrid1);
  const QFontMetrics fm(MSFlexGrid1->font());
  // The numbers are column widths in characters. A caption is padded with blanks to that length
  // and measured in the grid's font, so the columns follow the font.
  const std::pair<const char*, int> headers[] = {{"序", 3},    {"开票信息", 51}, {"项目", 31},
                                                 {"金额", 23}, {"备注", 36},     {"票据信息", 19}};
  std::vector<std::pair<QString, int>> columns;
  for (const auto& [text, chars] : headers) {
    const QString h = QString::fromUtf8(text);
    // 开票信息 has 4 characters and gets 47 blanks to reach 51. The max with 0 keeps a caption longer
    // than its width from giving a negative count.
    const QString padded = h + QString(std::max<qsizetype>(0, chars - h.size()), QLatin1Char(' '));
    // 8 extra pixels are added to the measured width, then it is converted, since the header takes
    // twips.
    columns.push_back({h, twips::fromPx(fm.horizontalAdvance(padded) + 8)});
  }
  MSFlexGrid1->setHeader(columns);
  for (int c : {BatchCol::开票信息, BatchCol::票据信息})
    MSFlexGrid1->setItemDelegateForColumn(c, new CellPictureDelegate(MSFlexGrid1, &pictures_));
  Picture7->hide();
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { gridClick(MSFlexGrid1->Row(), MSFlexGrid1->Col()); });
  auto hideEditors = [this] {
    Picture8->hide();
    Picture11->hide();
    List3->hide();
    List5->hide();
    List6->hide();
  };
  // The panels and lists are placed over a cell but are not children of the grid, so they would
  // stay behind when the cells move. Scrolling closes them without saving.
  connect(MSFlexGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, hideEditors);
  connect(MSFlexGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, hideEditors);
}

// Builds the two cell editors: Picture8 for the payer and Picture11 for the bill. Sizes and
// positions are given in twips and converted with toPx(). The kPanelHeight used here is also the
// height of the pictures drawn from the editors, so panel and picture match in size.
void FrmPrintExport::buildPanels() {
  using namespace BillExportPanels;
  auto place = [](QWidget* w, int left, int top) { w->move(twips::toPx(left), twips::toPx(top)); };
  Picture8 = new QFrame(this);
  Picture8->setObjectName(QStringLiteral("Picture8"));
  Picture8->setFrameShape(QFrame::Box);
  Picture8->setAutoFillBackground(true);
  Picture8->resize(twips::toPx(kPayerWidth), twips::toPx(kPanelHeight));
  const char* const payerCaptions[] = {"付款方式", "手机", "付款方", "证件"};
  // Gives, for each of the five boxes, the caption whose top it shares. Boxes 3 and 4, type and
  // number of the payer's document, both stand in the row of caption 3.
  const std::array<int, 5> text15Label{0, 1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) {
    Label2[size_t(i)] = new QLabel(QString::fromUtf8(payerCaptions[i]), Picture8);
    Label2[size_t(i)]->setObjectName(QStringLiteral("Label2_%1").arg(i));
    place(Label2[size_t(i)], kLabel2[size_t(i)].left, kLabel2[size_t(i)].top);
  }
  for (int i = 0; i < 5; ++i) {
    Text15[size_t(i)] = new QLineEdit(Picture8);
    Text15[size_t(i)]->setObjectName(QStringLiteral("Text15_%1").arg(i));
    place(Text15[size_t(i)], kText15Left[size_t(i)], kLabel2[size_t(text15Label[size_t(i)])].top);
  }
  // This box and Text15[3] take no typing; the arrow buttons beside them open List5 and List3.
  Text15[0]->setReadOnly(true);
  Text15[3]->setReadOnly(true);
  Text15[0]->resize(twips::toPx(700), Text15[0]->sizeHint().height());
  Text15[1]->resize(twips::toPx(1500), Text15[1]->sizeHint().height());
  Text15[2]->resize(twips::toPx(2900), Text15[2]->sizeHint().height());
  Text15[3]->resize(twips::toPx(1200), Text15[3]->sizeHint().height());
  Text15[4]->resize(twips::toPx(1800), Text15[4]->sizeHint().height());
  for (int i = 0; i < 7; ++i) {
    // Buttons 0 to 3 belong to the payer panel. The other three are created on the window because
    // Picture11 does not exist yet, and are moved into it below.
    Picture9[size_t(i)] = Controls::named<QToolButton>(
        i < 4 ? static_cast<QWidget*>(Picture8) : static_cast<QWidget*>(this), QStringLiteral("Picture9_%1").arg(i));
  }
  Picture9[0]->setText(QStringLiteral("保存"));
  Picture9[1]->setText(QStringLiteral("关闭"));
  Picture9[2]->setArrowType(Qt::DownArrow);
  Picture9[3]->setArrowType(Qt::DownArrow);
  place(Picture9[0], 2400, 1140);
  place(Picture9[1], 3000, 1140);
  place(Picture9[2], 1500, 60);
  place(Picture9[3], 1500, 780);
  Picture8->hide();

  Picture11 = new QFrame(this);
  Picture11->setObjectName(QStringLiteral("Picture11"));
  Picture11->setFrameShape(QFrame::Box);
  Picture11->setAutoFillBackground(true);
  Picture11->resize(twips::toPx(kBillWidth), twips::toPx(kPanelHeight));
  const char* const billCaptions[] = {"实际票据编号：", "票据编号："};
  for (int i = 0; i < 2; ++i) {
    Label3[size_t(i)] = new QLabel(QString::fromUtf8(billCaptions[i]), Picture11);
    Label3[size_t(i)]->setObjectName(QStringLiteral("Label3_%1").arg(i));
    place(Label3[size_t(i)], kLabel3[size_t(i)].left, kLabel3[size_t(i)].top);
    Text17[size_t(i)] = new QLineEdit(Picture11);
    Text17[size_t(i)]->setObjectName(QStringLiteral("Text17_%1").arg(i));
    place(Text17[size_t(i)], kText17[size_t(i)].left, kText17[size_t(i)].top);
    Text17[size_t(i)]->resize(twips::toPx(1100), Text17[size_t(i)]->sizeHint().height());
  }
  // The number is picked from List6 together with its id, which is kept in this box's tag. Typing
  // here would let number and id drift apart.
  Text17[0]->setReadOnly(true);
  for (int i = 4; i < 7; ++i) {
    Picture9[size_t(i)]->setParent(Picture11);
    // setParent() hides a widget, so the button must be shown again. It becomes visible together
    // with Picture11.
    Picture9[size_t(i)]->show();
  }
  Picture9[4]->setArrowType(Qt::DownArrow);
  Picture9[5]->setText(QStringLiteral("保存"));
  Picture9[6]->setText(QStringLiteral("关闭"));
  place(Picture9[4], 1200, 300);
  place(Picture9[5], 1200, 1140);
  place(Picture9[6], 60, 1140);
  Picture11->hide();
  List6 = new QListWidget(this);
  List6->setObjectName(QStringLiteral("List6"));
  List6->hide();

  connect(Picture9[0], &QToolButton::clicked, this, &FrmPrintExport::payerSave);
  connect(Picture9[1], &QToolButton::clicked, Picture8, &QWidget::hide);
  // Opening one list closes the other. A second press on the same arrow closes its own list, since
  // visibility is toggled.
  connect(Picture9[2], &QToolButton::clicked, this, [this] {
    List3->hide();
    // Positions inside the panel are mapped to window coordinates, so that the list comes out just
    // below the box.
    List5->move(Text15[0]->mapTo(this, QPoint(0, Text15[0]->height())));
    List5->setVisible(!List5->isVisible());
    List5->raise();
  });
  connect(Picture9[3], &QToolButton::clicked, this, [this] {
    List5->hide();
    List3->move(Text15[3]->mapTo(this, QPoint(0, twips::toPx(255))));
    List3->setVisible(!List3->isVisible());
    List3->raise();
    Controls::setTag(List3, QStringLiteral("pcl"));
  });
  connect(Picture9[4], &QToolButton::clicked, this, &FrmPrintExport::billListToggle);
  connect(Picture9[5], &QToolButton::clicked, this, &FrmPrintExport::billSave);
  connect(Picture9[6], &QToolButton::clicked, this, [this] {
    // List6 is a child of the window and not of the panel, so hiding the panel would leave it
    // standing.
    Picture11->hide();
    List6->hide();
  });
  connect(List6, &QListWidget::itemClicked, this, [this] { billListClicked(); });
}

// --- pictures ---------------------------------------------------------------------------------

void FrmPrintExport::DataToPicture8(int n) {
  // n counts invoices from 1, while the vector counts from 0. A number out of range leaves the
  // boxes as they are.
  if (n < 1 || n > int(BillExportRows.size())) return;
  const BillExportRow& r = BillExportRows[size_t(n - 1)];
  Text15[0]->setText(r.付款方类型);
  Text15[1]->setText(r.付款方手机号码);
  Text15[2]->setText(r.付款方名称);
  Text15[3]->setText(r.付款方证件类型);
  Text15[4]->setText(r.付款方证件号码);
}

void FrmPrintExport::DataToPicture11(int n) {
  if (n < 1 || n > int(BillExportRows.size())) return;
  const BillExportRow& r = BillExportRows[size_t(n - 1)];
  // The box order is the reverse of the captions: Text17[0] holds 票据编号 and Text17[1] 实际票据编号, while
  // Label3[0] names the actual number.
  Text17[0]->setText(r.票据编号);
  Text17[1]->setText(r.实际票据编号);
  // The bill's id travels with the shown number in the tag; billSave reads it back from there.
  Controls::setTag(Text17[0], r.票据ID);
}

// Draws from what the panel's boxes contain at this moment, not from a record. Callers that draw
// an invoice must load it with DataToPicture8 first, or have the user's edits in the boxes. The
// result replaces Picture10.
void FrmPrintExport::PrintTopicture10() {
  std::array<QString, 4> captions;
  std::array<QString, 5> values;
  for (size_t i = 0; i < 4; ++i) captions[i] = Label2[i]->text();
  for (size_t i = 0; i < 5; ++i) values[i] = Text15[i]->text();
  Picture10 = BillExportPanels::draw(BillExportPanels::kPayerWidth, BillExportPanels::kPanelHeight,
                                     BillExportPanels::payerTexts(captions, values),
                                     palette().color(QPalette::WindowText), font());
}

// The same for the bill panel: Text17 has to be filled before the call, and the result replaces
// Picture12.
void FrmPrintExport::PrintTopicture12() {
  const std::array<QString, 2> captions{Label3[0]->text(), Label3[1]->text()};
  const std::array<QString, 2> values{Text17[0]->text(), Text17[1]->text()};
  Picture12 = BillExportPanels::draw(BillExportPanels::kBillWidth, BillExportPanels::kPanelHeight,
                                     BillExportPanels::billTexts(captions, values),
                                     palette().color(QPalette::WindowText), font());
}

void FrmPrintExport::setCellPicture(int row, int col, const QPixmap& picture) {
  // row must be the first row of an invoice's block, because the delegate looks there. A picture
  // set before for that cell is replaced.
  pictures_[{row, col}] = picture;
  // The cell's data has not changed, so the view has no reason of its own to repaint.
  MSFlexGrid1->viewport()->update();
}

QPixmap FrmPrintExport::cellPicture(int row, int col) const {
  const auto it = pictures_.find({row, col});
  // A cell without a picture gives a null pixmap; the const lookup does not add an entry.
  return it == pictures_.end() ? QPixmap() : it->second;
}

// --- the batch grid ---------------------------------------------------------------------------

void FrmPrintExport::buildGrid() {
  Picture7->show();
  Picture7->raise();
  // A rebuilt grid starts assigning at the first invoice again, and pictures keyed by the old rows
  // are dropped.
  分配起始行 = 1;
  pictures_.clear();
  MSFlexGrid1->setRows(1);
  // An invoice takes kMaxLines rows, which together are as high as one panel picture, apart from
  // the remainder of the division. The steps of 5 used elsewhere in this code rely on kMaxLines
  // being 5.
  const int blockRow = BillExportPanels::kPanelHeight / BillExport::kMaxLines;
  std::vector<QStringList> rows;
  for (size_t n = 1; n <= BillExportRows.size(); ++n) {
    const int s = int(rows.size()) + 1;
    const std::vector<BillExport::DetailLine> lines = BillExport::splitDetail(BillExportRows[n - 1].开票明细);
    // The picture columns hold blanks whose count is the block's first row: 1 for the first
    // invoice, 6 for the second, 11 for the third. The text is equal within an invoice and differs
    // between neighbours, so merging by equal text gives one cell per invoice.
    const QString blanks(s, QLatin1Char(' '));
    for (int j = 0; j < BillExport::kMaxLines; ++j) {
      QStringList cells{QString::number(n), blanks, QString(), QString(), QString(), blanks};
      // Rows beyond the detail lines stay empty but are still added. An equal number of rows per
      // invoice is what lets the first row be computed from the invoice number.
      if (j < int(lines.size())) {
        cells[BatchCol::项目] = lines[size_t(j)].说明;
        cells[BatchCol::金额] = lines[size_t(j)].金额;
        cells[BatchCol::备注] = lines[size_t(j)].备注;
      }
      rows.push_back(cells);
    }
  }
  MSFlexGrid1->setDataRows(std::move(rows));
  for (int c : {BatchCol::序, BatchCol::开票信息, BatchCol::票据信息}) MSFlexGrid1->setMergeCol(c, true);
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) MSFlexGrid1->setRowHeight(r, blockRow);
  for (size_t n = 1; n <= BillExportRows.size(); ++n) {
    // First row of invoice n: 1, 6, 11 and so on.
    const int s = int(5 * n - 4);
    // The hidden panels serve as the drawing source: their boxes are loaded and drawn for one
    // invoice after another. Afterwards they hold the last invoice drawn, so gridClick loads them
    // again before showing one.
    DataToPicture8(int(n));
    PrintTopicture10();
    setCellPicture(s, BatchCol::开票信息, Picture10);
    // An invoice without a bill id gets no bill picture, and its cell stays blank.
    if (!BillExportRows[n - 1].票据ID.isEmpty()) {
      DataToPicture11(int(n));
      PrintTopicture12();
      setCellPicture(s, BatchCol::票据信息, Picture12);
    }
  }
}

void FrmPrintExport::gridClick(int row, int col) {
  List3->hide();
  List5->hide();
  List6->hide();
  if (row < 1 || row >= MSFlexGrid1->Rows()) return;
  // The invoice number stands in each row of its block, so a click on any of the five rows leads
  // to the same invoice.
  const int n = MSFlexGrid1->TextMatrix(row, BatchCol::序).toInt();
  if (n < 1) return;
  QFrame* panel = nullptr;
  // Before bills are assigned the payer can be edited; afterwards the bill can. Clicks in other
  // columns, or in the column of the other stage, open nothing.
  if (col == BatchCol::开票信息 && picture7Tag_ != kAssigned) {
    DataToPicture8(n);
    panel = Picture8;
  } else if (col == BatchCol::票据信息 && picture7Tag_ == kAssigned) {
    DataToPicture11(n);
    panel = Picture11;
  }
  if (!panel) return;
  // Makes the block's first row current, for example 11 for invoice 3. The local row still holds
  // the clicked row, from which the panel's position is taken below.
  MSFlexGrid1->setRow(5 * n - 4);
  const QModelIndex index = MSFlexGrid1->model()->index(row - MSFlexGrid1->FixedRows(), col);
  const QRect cell = MSFlexGrid1->visualRect(index);
  panel->move(MSFlexGrid1->viewport()->mapTo(this, cell.topLeft()));
  // payerSave, billSave and billListClicked learn from this tag which invoice the open panel
  // belongs to.
  Controls::setTag(panel, QString::number(n));
  panel->show();
  panel->raise();
}

// Copies the payer boxes into the invoice named by the panel's tag, then redraws the picture from
// the same boxes, so grid and record agree. Closing the panel without this call leaves the record
// untouched.
void FrmPrintExport::payerSave() {
  const int n = Controls::tag(Picture8).toInt();
  if (n < 1 || n > int(BillExportRows.size())) return;
  BillExportRow& r = BillExportRows[size_t(n - 1)];
  r.付款方类型 = Text15[0]->text();
  r.付款方手机号码 = Text15[1]->text();
  r.付款方名称 = Text15[2]->text();
  r.付款方证件类型 = Text15[3]->text();
  r.付款方证件号码 = Text15[4]->text();
  PrintTopicture10();
  setCellPicture(5 * n - 4, BatchCol::开票信息, Picture10);
  Picture8->hide();
}

void FrmPrintExport::billListToggle() {
  const QPoint boxTop = Text17[0]->mapTo(this, QPoint(0, 0));
  // The list opens below the box unless it would pass the lower edge of Picture7; then it opens
  // above. With the box at 400, 255 twips taken as 17 pixels, a list 200 high and the edge at 600,
  // 417 + 200 is too much, so the list starts at 200.
  const int below = boxTop.y() + twips::toPx(255);
  const int limit = Picture7->mapTo(this, QPoint(0, Picture7->height())).y();
  if (below + List6->height() > limit)
    List6->move(boxTop.x(), boxTop.y() - List6->height());
  else
    List6->move(boxTop.x(), below);
  List6->setVisible(!List6->isVisible());
  List6->raise();
}

// Tells whether another invoice of the batch already holds this bill. The invoice asking is left
// out, so choosing its own bill again is no conflict.
bool FrmPrintExport::票据冲突(qint64 id, int invoice) const {
  for (size_t n = 1; n <= BillExportRows.size(); ++n)
    if (int(n) != invoice && BillExportRows[n - 1].票据ID == QString::number(id)) return true;
  return false;
}

void FrmPrintExport::billListClicked() {
  const QListWidgetItem* item = List6->currentItem();
  if (!item) return;
  const qint64 id = item->data(Qt::UserRole).toLongLong();
  if (票据冲突(id, Controls::tag(Picture11).toInt())) {
    Prompt::show(item->text() + QStringLiteral("号票据已经被选择，请选择其他编号票据"));
    return;
  }
  // The choice changes the panel's box and tag alone. The invoice takes it over in billSave, so
  // closing the panel discards it.
  Text17[0]->setText(item->text());
  Controls::setTag(Text17[0], QString::number(id));
  List6->hide();
}

void FrmPrintExport::billSave() {
  const int n = Controls::tag(Picture11).toInt();
  if (n < 1 || n > int(BillExportRows.size())) return;
  BillExportRow& r = BillExportRows[size_t(n - 1)];
  r.票据编号 = Text17[0]->text();
  r.实际票据编号 = Text17[1]->text();
  // The tag was set by DataToPicture11 or by a pick from List6. It must be saved with the number,
  // since conflicts and completion go by the id.
  r.票据ID = Controls::tag(Text17[0]);
  r.入库单编号 = codeOf(Combo1->currentText());
  PrintTopicture12();
  setCellPicture(5 * n - 4, BatchCol::票据信息, Picture12);
  Picture11->hide();
}

// --- the completion panel ------------------------------------------------------------------

void FrmPrintExport::票据簿列表() {
  Combo1->clear();
  std::vector<PrintExportStore::Book> books;
  db::DbError error;
  const bool ok = PrintExportStore::books(LoginContext().DeptCode, 票据类型编号, &books, &error);
  // Books that were read before an error are still listed. The count of unissued bills is kept as
  // the entry's data for chooseBook to show.
  for (const PrintExportStore::Book& b : books) Combo1->addItem(b.code + QLatin1Char(' ') + 票据类型名称, b.unissued);
  // Takes back the automatic choice of the first entry, so that completeClicked can insist on a
  // chosen book.
  Combo1->setCurrentIndex(-1);
  if (!ok && !db::showConnectionLoss(error))
    Prompt::show(error.number + QLatin1Char(' ') + error.description, Prompt::Icon::Information, Prompt::appTitle());
}

void FrmPrintExport::chooseBook() {
  if (Combo1->currentIndex() < 0) return;
  Label1[7]->setText(QStringLiteral("票据剩余张数：") + Combo1->currentData().toString());
  单张未用票据列表();
}

namespace {
// Fills a list with the unissued bills of a book: the number as text, the id as UserRole data. The
// list is emptied first, so a failed query leaves it empty and returns false after the error was
// shown. Ids in own are passed on to the query.
bool fillBills(QListWidget* list, const QString& book, const std::vector<qint64>& own = {}) {
  WaitCursor wait;
  list->clear();
  std::vector<BlankBill> bills;
  db::DbError error;
  if (!PrintExportStore::unissued(book, &bills, &error, own)) {
    showListError(error);
    return false;
  }
  for (const BlankBill& b : bills) {
    auto* item = new QListWidgetItem(b.number, list);
    item->setData(Qt::UserRole, b.id);
  }
  return true;
}
}  // namespace

void FrmPrintExport::单张未用票据列表() {
  if (!fillBills(List4, codeOf(Combo1->currentText()))) return;
  // The first bill is chosen right away, so the usual case needs no click. An empty book chooses
  // nothing.
  if (List4->count() > 0) {
    List4->setCurrentRow(0);
    chooseBill();
  }
}

void FrmPrintExport::未用票据列表() {
  // the bills this window marked itself stay its own to give out again
  std::vector<qint64> own;
  for (const PrintExportStore::Marked::Bill& b : marked_.bills) own.push_back(b.id);
  if (!fillBills(List6, codeOf(Combo1->currentText()), own)) return;
  if (List6->count() > 0) List6->setCurrentRow(0);
}

void FrmPrintExport::chooseBill() {
  const QListWidgetItem* item = List4->currentItem();
  if (!item) return;
  Text16->setText(item->text());
  // The list closes after a choice, and Command12 is enabled because there is now a bill to act
  // on.
  List4->hide();
  Command12->setEnabled(true);
}

void FrmPrintExport::voidClicked() {
  const QListWidgetItem* item = List4->currentItem();
  if (!item) return;
  // Voiding asks first. A refusal ends here with nothing written.
  if (!Prompt::askYesNo(QStringLiteral("确定要作废 ") + Text16->text() + QStringLiteral(" 这张票据？"))) return;
  db::DbError error;
  bool foundAfterLoss = false;
  const PrintExportStore::Write w = PrintExportStore::voidBill(item->data(Qt::UserRole).toLongLong(),
                                                               LoginContext().UserCode, &error, &foundAfterLoss);
  if (w == PrintExportStore::Write::Failed) {
    if (!db::showConnectionLoss(error)) Prompt::show(error.description);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss);
  // A bill taken by someone else is reported, and then the list is read again as after a success,
  // because in both cases the bill is no longer free.
  if (w == PrintExportStore::Write::Taken) Prompt::show(QStringLiteral("所选票据已被其他用户使用或作废，请重新选择"));
  单张未用票据列表();
  // The fresh count goes into the book's entry too; otherwise choosing the book again would show
  // the old number.
  if (Combo1->currentIndex() >= 0) Combo1->setItemData(Combo1->currentIndex(), List4->count());
  Label1[7]->setText(QStringLiteral("票据剩余张数：") + QString::number(List4->count()));
  // Reading the list again has already preselected its first bill. Clearing the number undoes
  // that, so the next bill must be chosen deliberately.
  Text16->clear();
  Command12->setEnabled(false);
}

void FrmPrintExport::completeClicked() {
  // The comma with void() turns the call into a void expression, which a void function may return.
  if (Combo1->currentIndex() < 0) return Prompt::show(QStringLiteral("请选择票据簿")), void();
  if (batchMode()) return assignNumbers();
  completeSingle();
}

// Needs both a known opener tag and a callback. completeSingle uses the answer to decide who
// records the bill as issued.
bool FrmPrintExport::handsBack() const { return (tag_ == k前台收款 || tag_ == k装修登记) && handBack_; }

void FrmPrintExport::handBack(const QString& text) {
  if (handsBack()) handBack_(Openers::BillPrintHandback::parse(text));
}

namespace {
PrintExportStore::Issue issueNow() {
  const LoginContextT& login = LoginContext();
  // The date is that of this computer's clock, the department and user those of the login.
  return {QDate::currentDate(), login.DeptCode, login.UserName};
}
}  // namespace

void FrmPrintExport::completeSingle() {
  const QListWidgetItem* item = List4->currentItem();
  // The number is tested besides the list entry: after voidClicked the list can still have a
  // current entry while the number has been cleared.
  if (!item || Text16->text().isEmpty()) return Prompt::show(QStringLiteral("请选择票据")), void();
  const qint64 id = item->data(Qt::UserRole).toLongLong();
  QString number;
  db::DbError error;
  // a bill handed back is recorded by its opener; one handed to nobody is marked issued here
  const PrintExportStore::Issue issue = issueNow();
  bool foundAfterLoss = false;
  const PrintExportStore::Write w = PrintExportStore::completeSingle(id, Text2->text(), handsBack() ? nullptr : &issue,
                                                                     Text6->text(), &number, &error, &foundAfterLoss);
  if (w == PrintExportStore::Write::Failed) {
    if (!db::showConnectionLoss(error)) Prompt::show(error.description);
    return;
  }
  StoredAfterLoss::tell(foundAfterLoss);
  if (w == PrintExportStore::Write::Taken) {
    Prompt::show(QStringLiteral("所选票据已被其他用户使用或作废，请重新选择"));
    return;
  }
  // The exported file is deleted after the bill has been stored, so a failed or refused write
  // leaves it in place.
  if (!导出文件路径.isEmpty()) QFile::remove(导出文件路径);
  // Three fields separated by commas: book code, bill number and id, such as 12,00345,78. The
  // number is the one completeSingle returned, not the text in the window.
  handBack(codeOf(Combo1->currentText()) + QLatin1Char(',') + number + QLatin1Char(',') + QString::number(id));
  Prompt::show(QStringLiteral("打印处理完成！"));
  close();
}

// Gives the book's bills to the invoices in grid order, one each, beginning at 分配起始行. The records
// change in memory only; the database is written by batchComplete. When a book runs out, the
// method stops and a further press goes on with the next book.
void FrmPrintExport::assignNumbers() {
  未用票据列表();
  picture7Tag_ = kAssigned;
  Picture6->hide();
  int k = 0;
  for (int r = 分配起始行; r < MSFlexGrid1->Rows(); r += 5) {
    const int n = MSFlexGrid1->TextMatrix(r, BatchCol::序).toInt();
    // a book chosen again lists the bills given out before: those stay with their invoices
    while (k < List6->count() && 票据冲突(List6->item(k)->data(Qt::UserRole).toLongLong(), n)) ++k;
    if (k >= List6->count()) {
      // Remembers the first invoice without a bill. With three invoices and two bills left, rows 1
      // and 6 are served and 11 is kept, so the next press starts there.
      分配起始行 = r;
      Prompt::show(Combo1->currentText() + QStringLiteral(" 的票据已经用完，请选择另外的票据簿"));
      Picture6->show();
      Picture6->raise();
      // The following book is selected in advance if there is one; the user still confirms by
      // pressing again. On the last book the selection stays.
      if (Combo1->currentIndex() + 1 < Combo1->count()) {
        Combo1->setCurrentIndex(Combo1->currentIndex() + 1);
        chooseBook();
      }
      return;
    }
    const QListWidgetItem* entry = List6->item(k);
    // The number goes through the bill panel's boxes because PrintTopicture12 draws from them.
    Text17[0]->setText(entry->text());
    Controls::setTag(Text17[0], entry->data(Qt::UserRole).toString());
    Text17[1]->clear();
    PrintTopicture12();
    setCellPicture(r, BatchCol::票据信息, Picture12);
    if (n >= 1 && n <= int(BillExportRows.size())) {
      BillExportRow& rec = BillExportRows[size_t(n - 1)];
      rec.票据编号 = entry->text();
      // An actual number typed for an earlier bill does not apply to the newly assigned one.
      rec.实际票据编号.clear();
      rec.票据ID = QString::number(entry->data(Qt::UserRole).toLongLong());
      rec.入库单编号 = codeOf(Combo1->currentText());
    }
    ++k;
  }
}

// True when the records still match what this window last marked, invoice by invoice in the same
// order: bill id, actual number and payer name. batchComplete then has nothing to write again.
// Other payer fields are not compared, so a change to them alone does not cause a new write.
bool FrmPrintExport::asMarked() const {
  if (marked_.bills.size() != BillExportRows.size()) return false;
  for (size_t n = 0; n < BillExportRows.size(); ++n) {
    const PrintExportStore::Marked::Bill& b = marked_.bills[n];
    const Openers::BillExportRow& r = BillExportRows[n];
    if (QString::number(b.id) != r.票据ID || b.actual != r.实际票据编号 || b.payer != r.付款方名称) return false;
  }
  return true;
}

void FrmPrintExport::batchComplete() {
  if (!batchMode()) return Prompt::show(QStringLiteral("没有批处理的票据")), void();
  // The whole batch is checked before the first write, and the message names the first invoice
  // without a bill.
  for (size_t n = 1; n <= BillExportRows.size(); ++n)
    if (BillExportRows[n - 1].票据ID.isEmpty())
      return Prompt::show(QStringLiteral("第%1份票据没有确认票据编号").arg(n)), void();
  // pressed again after the file could not be deleted: the bills are the ones this window
  // marked issued itself; what changed since (bills assigned again, actual numbers typed) is
  // written over its own marks, never refused as taken
  if (!asMarked()) {
    int failedAt = 0, otherAt = 0;
    db::DbError error;
    // the batch hands back no bill, so nobody else records these as issued
    bool foundAfterLoss = false;
    const PrintExportStore::Write w = PrintExportStore::completeBatch(BillExportRows, issueNow(), &marked_, &failedAt,
                                                                      &otherAt, &error, &foundAfterLoss);
    if (w == PrintExportStore::Write::Failed) {
      if (!db::showConnectionLoss(error)) Prompt::show(error.number + QLatin1Char(' ') + error.description);
      return;
    }
    StoredAfterLoss::tell(foundAfterLoss);
    if (w == PrintExportStore::Write::Taken) {
      // failedAt is the number of the invoice whose bill was refused. The window stays open, so
      // the bills can be assigned anew.
      Prompt::show(QStringLiteral("第%1份票据已被使用或作废，请重新分配").arg(failedAt));
      return;
    }
    if (w == PrintExportStore::Write::Duplicate) {
      Prompt::show(QStringLiteral("第%1份票据与第%2份票据的票据编号相同，请重新分配").arg(failedAt).arg(otherAt));
      return;
    }
  }
  // remove() also fails for a missing file, so existence is tested first. If deletion fails the
  // bills are already marked; after the file is closed, another press finds asMarked() true and
  // goes straight to this step.
  if (!导出文件路径.isEmpty() && QFile::exists(导出文件路径) && !QFile::remove(导出文件路径)) {
    Prompt::show(QStringLiteral("导出的打印文件打开之中，无法删除，请先关闭") + 导出文件路径);
    return;
  }
  // The batch text names no bill; it tells the opener just that the batch is done. It is sent
  // after the file is gone, so a failed deletion does not report completion.
  if (tag_ == k前台收款 && handBack_) handBack_(Openers::BillPrintHandback::parse(QStringLiteral("批处理完成")));
  Prompt::show(QStringLiteral("打印处理完成！"));
  close();
}
