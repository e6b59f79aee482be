// The receipt window's bill: bill kinds, bill books and numbers, the confirmation and printing
// roads, the receipt records, and the electronic-invoice and scan-code choices. The documents
// that are out are receipt_outstanding.cpp's.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/stored_after_loss.h"
#include "common/value_limits.h"
#include "contracts/contract_record.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/held_bills.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_booking.h"
#include "receipts/receipt_saves.h"
#include "receipts/receipt_window_internal.h"
#include "shell/login_context.h"

using namespace ReceiptRules;
using ReceiptUi::endFileEntry;
using ReceiptUi::endInside;
using ReceiptUi::k核对收款记录;

namespace {

const QString k系统提示 = QStringLiteral("系统提示");
const QString k请确定票据编号 = QStringLiteral("请确定票据编号");

// A gateway's address in 系统设置表; none when it is not set or cannot be read (the error shown).
std::optional<QString> gatewaySetting(const QString& name) {
  db::DbError e;
  const auto value = ReceiptDb::系统设置(name, &e);
  if (!value) {
    db::showError(e);
    return std::nullopt;
  }
  return *value;
}

// The open document of an issued VAT invoice on the bill `id`.
std::optional<Outstanding::Doc> issuedOn(const Outstanding::Listing& listing, qint64 id) {
  for (const Outstanding::Doc& d : listing.docs)
    if (d.kind == Outstanding::Kind::VatIssued && d.billId == id) return d;
  return std::nullopt;
}

}  // namespace

bool FrmReceiptEntry::confirmEnabled() const { return Command1->isEnabled(); }
void FrmReceiptEntry::setConfirmEnabled(bool on) { Command1->setEnabled(on); }

int FrmReceiptEntry::billKind() const { return Combo2->currentIndex() < 0 ? 0 : Combo2->currentData().toInt(); }

// --- bill kind, books and numbers ------------------------------------------------------------

void FrmReceiptEntry::Combo2_Click() {
  Check6->setEnabled(true);
  const int kind = billKind();
  Panel[5]->setText(票据类型提示(kind));
  // bills of these kinds are printed: unticking runs the Click of Check6
  if (kind == 2 || kind == 3 || kind == 4) Check6->setChecked(false);
  if (!Check6->isChecked()) {
    // the book and number of the former type would stand there, greyed, as if still chosen
    ReceiptUi::clear(Combo5);
    ReceiptUi::clear(Combo8);
    Combo5->setEnabled(false);
    Combo8->setEnabled(false);
    return;
  }
  Command16->setEnabled(false);
  ReceiptUi::select(Combo5, -1);
  ReceiptUi::select(Combo8, -1);
  Combo5->setEnabled(true);
  Combo8->setEnabled(true);
  票据本列表();
}

void FrmReceiptEntry::Check6_Click() {
  const bool noPrint = Check6->isChecked();
  Command16->setEnabled(!noPrint);
  for (QWidget* w : std::initializer_list<QWidget*>{Combo5, Combo8, DTPicker1, DTPicker2}) w->setEnabled(noPrint);
  if (!noPrint) return;
  const int kind = billKind();
  if (kind == 1 || kind == 3 || kind == 4) {
    票据本列表();
  } else if (kind == 2) {
    // the number is made when the receipt is confirmed
    ReceiptUi::clear(Combo5);
    ReceiptUi::clear(Combo8);
  }
}

void FrmReceiptEntry::票据本列表() {
  const QString text = Combo2->currentText();
  const QString typeCode = codeOf(text);
  QString typeName = nameOf(text);
  if (const qsizetype second = typeName.indexOf(QLatin1Char(' ')); second >= 0) typeName = typeName.left(second);
  db::DbError e;
  const std::optional<QStringList> books = ReceiptDb::票据本(LoginContext().DeptCode, typeCode, &e);
  ReceiptUi::clear(Combo5);
  ReceiptUi::clear(Combo8);
  if (!books) {
    db::showError(e);
    return;
  }
  for (const QString& b : *books) ReceiptUi::add(Combo5, b + QLatin1Char(' ') + typeName);
}

void FrmReceiptEntry::Combo5_Click() {
  if (Combo5->currentIndex() >= 0) 未用票据列表();
}

void FrmReceiptEntry::未用票据列表() {
  WaitCursor wait;
  db::DbError e;
  const std::optional<std::vector<BlankBill>> bills = ReceiptDb::未用票据(codeOf(Combo5->currentText()), &e);
  ReceiptUi::clear(Combo8);
  if (!bills) {
    db::showError(e);
    return;
  }
  for (const BlankBill& b : *bills) ReceiptUi::add(Combo8, b.number, b.id);
  if (Combo8->count() > 0) ReceiptUi::select(Combo8, 0);
}

void FrmReceiptEntry::Text10_Enter() {
  db::DbError e;
  const auto found = ReceiptDb::定位票据(Text10->text().trimmed(), &e);
  if (!found) {
    db::showError(e);
    return;
  }
  bool located = false;
  if (*found) {
    const auto& [book, number] = **found;
    for (int i = 0; i < Combo5->count(); ++i)
      if (codeOf(Combo5->itemText(i)) == book) {
        ReceiptUi::select(Combo5, i);
        Combo5_Click();
        const int n = Combo8->findText(number, Qt::MatchExactly);
        if (n >= 0) {
          ReceiptUi::select(Combo8, n);
          located = true;
        }
        break;
      }
  }
  if (located) return;
  // a blank bill that an invoice out stands on is not offered: it is named with its record
  QStringList books;
  for (int i = 0; i < Combo5->count(); ++i) books << codeOf(Combo5->itemText(i));
  const std::optional<QString> holder = HeldBills::holderOfNumber(Text10->text().trimmed(), books, &e);
  if (!holder) return db::showError(e);
  Prompt::show(holder->isEmpty() ? QStringLiteral("未找到匹配的票据本和票据，请核对！")
                                 : HeldBills::refusal(Text10->text().trimmed(), *holder),
               Prompt::Icon::Information, QStringLiteral("提醒"));
}

// --- receipt records -------------------------------------------------------------------------

std::vector<ReceiptDb::PlanBooking> FrmReceiptEntry::勾选收款() const {
  std::vector<ReceiptDb::PlanBooking> out;
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    if (!isTicked(r)) continue;
    const Money amount = 文本数值(MSFlexGrid1->TextMatrix(r, PlanCol::本次收款));
    if (amount.isZero()) continue;
    out.push_back({MSFlexGrid1->RowData(r).toLongLong(), amount, MSFlexGrid1->TextMatrix(r, PlanCol::收款日期),
                   MSFlexGrid1->TextMatrix(r, PlanCol::计划金额), MSFlexGrid1->TextMatrix(r, PlanCol::余额)});
  }
  return out;
}

bool FrmReceiptEntry::处理收款计划(const QString& RKD, const QString& PJBH, db::DbError* error) {
  return ReceiptDb::处理收款计划(勾选收款(), RKD, PJBH, ReceiptBooking::writingMoment(), error);
}

void FrmReceiptEntry::自定义票据最终处理() {
  FlexGrid* g = MSFlexGrid1;
  g->setVisible(false);
  int r = 1;
  while (r < g->Rows()) {
    if (!isTicked(r)) {
      ++r;
      continue;
    }
    if (g->Rows() <= 2) {
      g->setRows(1);
      break;
    }
    g->RemoveItem(r);
  }
  g->setVisible(true);
  for (int i = 1; i < g->Rows(); ++i) g->setTextMatrix(i, PlanCol::序, QString::number(i));
}

void FrmReceiptEntry::完成收款重置() {
  resetItemGrid(false);
  Text4->hide();
  TreeView3->hide();
  Command8->hide();
  // the amount just received is booked: a second confirmation must start from the plan again
  Text3[2]->clear();
  for (int i = 1; i <= 3; ++i) Text1[size_t(i)]->setText(QStringLiteral("0"));
  Picture4->hide();
  // the hint is about the bill panel's choice: it comes back with the panel
  Panel[5]->clear();
  收款计划刷新();
}

// --- checks before any write -----------------------------------------------------------------

bool FrmReceiptEntry::无收款计划拦截(bool recordOnly) {
  if (!勾选收款().empty()) return false;
  // said for the road taken: a receipt recorded without printing issues no document
  ReceiptUi::info(QStringLiteral("本次收款没有对应的收款计划，") +
                      (recordOnly ? QStringLiteral("不能登记收款。") : QStringLiteral("不能开具票据或电子发票。")) +
                      QStringLiteral("请在收款计划中勾选本次收款的期次，并填写本次收款金额！"),
                  k系统提示);
  return true;
}

bool FrmReceiptEntry::checkAmounts() {
  bool within = 在限额内(文本数值(Text1[1]->text())) && 在限额内(文本数值(Text1[3]->text()));
  for (const ReceiptDb::PlanBooking& b : 勾选收款()) within = within && 在限额内(b.amount);
  for (const ItemRow& r : itemRows()) {
    if (r[ItemCol::项目].isEmpty()) continue;
    for (int c : {int(ItemCol::金额), int(ItemCol::税额), int(ItemCol::不含税金额)})
      within = within && 在限额内(文本数值(r[size_t(c)]));
    for (int c : {int(ItemCol::数量), int(ItemCol::单价), int(ItemCol::税率), int(ItemCol::不含税单价)})
      within = within && 在限额内(文本数值(r[size_t(c)]), 12);
  }
  if (!within) {
    ReceiptUi::info(QStringLiteral("金额超出系统允许的范围，请核对！"), k系统提示);
    return false;
  }
  // money is stored as typed or not at all: a third decimal is never rounded away
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    if (!isTicked(r) || !ValueLimits::hasMoreDecimals(MSFlexGrid1->TextMatrix(r, PlanCol::本次收款))) continue;
    ReceiptUi::info(ValueLimits::tooManyDecimalsMessage(QStringLiteral("本次收款")), k系统提示);
    return false;
  }
  for (const ItemRow& r : itemRows()) {
    if (r[ItemCol::项目].isEmpty()) continue;
    for (auto [c, what] : {std::pair{int(ItemCol::金额), "金额"}, std::pair{int(ItemCol::税额), "税额"}}) {
      if (!ValueLimits::hasMoreDecimals(r[size_t(c)])) continue;
      ReceiptUi::info(ValueLimits::tooManyDecimalsMessage(QStringLiteral("收费项目的") + QString::fromUtf8(what)),
                      k系统提示);
      return false;
    }
  }
  return true;
}

bool FrmReceiptEntry::checkItemCells() {
  const std::vector<ItemRow> rows = itemRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][ItemCol::项目].isEmpty()) continue;
    for (int c = ItemCol::数量; c <= ItemCol::税额; ++c) {
      const QString& cell = rows[i][size_t(c)];
      if (!cell.isEmpty() && !是数字(cell)) {
        ReceiptUi::info(QStringLiteral("第%1行收费项目的数量、单价或金额不是数字，请修改！").arg(i + 1), k系统提示);
        return false;
      }
    }
  }
  return true;
}

// --- confirming ------------------------------------------------------------------------------

ReceiptDraft FrmReceiptEntry::draft() const {
  ReceiptDraft d;
  d.contractNo = contractNo();
  d.officeText = Combo3->currentIndex() < 0 ? QString() : Combo3->currentText();
  d.deptCode = LoginContext().DeptCode;
  d.billTypeText = Combo2->currentText();
  d.billKind = billKind();
  for (int i = 0; i < Combo2->count(); ++i) d.billTypes << Combo2->itemText(i);
  for (size_t i = 0; i < d.buyer.size(); ++i) d.buyer[i] = Text5[i]->text();
  d.total = Text1[1]->text();
  d.totalExclVat = Text1[2]->text();
  d.totalTax = Text1[3]->text();
  d.mobile = Text1[4]->text();
  d.email = Text1[5]->text();
  d.billDate = DTPicker2->date();
  d.receiptDate = DTPicker1->date();
  d.issuer = Combo6->currentText();
  d.receiver = Combo7->currentText();
  d.method = Combo1->currentText();
  d.preIssued = Check2->isChecked();
  d.items = itemRows();
  for (int row = 1; row < MSFlexGrid2->Rows(); ++row) d.itemMarks.push_back(MSFlexGrid2->RowData(row).toInt());
  d.bookings = 勾选收款();
  return d;
}

UnknownSaves::Pending FrmReceiptEntry::receiptSaves() const {
  UnknownSaves::Pending p(UnknownSaves::Road::Receipt);
  p.on(contractNo());
  const std::optional<Money> total = Money::parse(Text1[1]->text());
  p.named(Text3[0]->text(), total ? total->format(u"0.00") : QString());
  return p;
}

bool FrmReceiptEntry::收款待定核对(const QJsonObject& press) {
  UnknownSaves::Press p;
  p.same = [&press](const UnknownSaves::Save& s) { return ReceiptSaves::same(s.wrote, press); };
  p.shown = [this](const UnknownSaves::Save&) { 完成收款重置(); };
  return receiptSaves().mayWrite(p);
}

void FrmReceiptEntry::done(int result) {
  receiptSaves().tellOnClose();
  EInvoice::tellPendingOnClose(draft().contractNo);
  QDialog::done(result);
}

void FrmReceiptEntry::Command1_Click() {
  // off while a request is out: a press that reaches it meanwhile does nothing
  if (!confirmEnabled()) return;
  const ReceiptDraft pressed = draft();
  // booked without printing on a chosen bill, the bill is part of what the press writes
  const bool onChosenBill =
      !Option2[0]->isChecked() && Check6->isChecked() && billKind() != 2 && Combo8->currentIndex() >= 0;
  if (!收款待定核对(onChosenBill
                        ? ReceiptSaves::wrote(pressed, codeOf(Combo5->currentText()).trimmed(), Combo8->currentText())
                        : ReceiptSaves::wrote(pressed)))
    return;
  // a request recorded while the answer was lost is its own: it goes out as recorded
  const EInvoice::PendingRequest request = EInvoice::settlePendingRequest(*eInvoice_, pressed);
  if (request == EInvoice::PendingRequest::StillUnknown) return;
  const bool recorded = request == EInvoice::PendingRequest::Recorded;
  if (无收款计划拦截(!Option2[0]->isChecked() && Check6->isChecked())) return;
  if (文本数值(Text1[3]->text()).isZero()) {
    ReceiptUi::info(QStringLiteral("请确定收费项目!"), k系统提示);
    return;
  }
  if (Combo1->currentIndex() < 0 && !Check2->isChecked()) {
    ReceiptUi::info(QStringLiteral("请选择收款方式!"));
    return;
  }
  if (!recorded && 在途开票拦截()) return;
  {
    WaitCursor wait;
    if (recorded || Option2[0]->isChecked()) {
      if (!recorded && !checkAmounts()) return;
      const bool issued = Openers::电子发票处理 && issueEInvoice();
      // a request whose answer is not known, or an invoice issued but not filed, stays out
      在途开票刷新();
      if (issued) {
        完成收款重置();
        ReceiptUi::info(QStringLiteral("收款处理完成,电子发票已开具!"), k系统提示);
      }
      return;
    }
    if (Check6->isChecked()) {
      无打印收款();
      return;
    }
  }
  if (Prompt::show(QStringLiteral("是否要开始打印票据？"), Prompt::Icon::Information, QString(),
                   Prompt::Buttons::YesNo) == Prompt::Answer::Yes)
    Command16_Click();
}

// Recording the bill without printing: its lines, the bill row and the receipt records in one
// transaction; the bill must still be blank when it is written.
void FrmReceiptEntry::无打印收款() {
  const int kind = billKind();
  if (kind != 2 && Combo8->currentIndex() < 0) {
    ReceiptUi::info(k请确定票据编号, k系统提示);
    return;
  }
  if (!checkAmounts()) return;
  const ReceiptDraft d = draft();
  ReceiptBooking::WithoutPrint in;
  if (kind == 2) {
    ReceiptUi::clear(Combo5);
    ReceiptUi::clear(Combo8);
    if (!Openers::获取自定义编号) {
      ReceiptUi::info(k请确定票据编号, k系统提示);
      return;
    }
    // the number is made in the booking's transaction: only the statement runs there, the lists
    // are filled once the booking has ended (no read and no box while the write lock is held)
    in.takeNumber = [&d] {
      const Openers::CustomNumber n = Openers::获取自定义编号(d);
      ReceiptBooking::TakenNumber taken;
      taken.collided = n.collided;
      taken.error = n.error;
      if (n.id >= 0) taken.bill = ReceiptBooking::Bill{n.id, n.book.trimmed(), n.number};
      return taken;
    };
  } else {
    in.chosen = ReceiptBooking::Bill{Combo8->currentData().toLongLong(), codeOf(Combo5->currentText()).trimmed(),
                                     Combo8->currentText()};
  }
  in.receipt = d;
  ReceiptBooking::Result r;
  // a self-number is taken in the booking: only a chosen bill is known beforehand
  const QString what = in.chosen
                           ? QStringLiteral("票据簿%1的%2号票据的收款记录").arg(in.chosen->book, in.chosen->number)
                           : QStringLiteral("收款记录");
  {
    db::SaveLabel label(what, k核对收款记录);
    r = ReceiptBooking::recordWithoutPrint(in);
  }
  switch (r.outcome) {
    case ReceiptBooking::Result::Outcome::Done:
      StoredAfterLoss::tell(r.foundAfterLoss, what);
      break;
    case ReceiptBooking::Result::Outcome::Refused:
      ReceiptUi::info(r.message, k系统提示);
      return;
    case ReceiptBooking::Result::Outcome::Changed:
      ReceiptUi::info(r.message, k系统提示);
      if (r.planChanged)
        收款计划刷新();
      else
        未用票据列表();
      return;
    case ReceiptBooking::Result::Outcome::Failed:
      receiptSaves().keep(
          r.error, what, k核对收款记录,
          in.chosen ? ReceiptSaves::wrote(d, in.chosen->book, in.chosen->number) : ReceiptSaves::wrote(d));
      db::showError(r.error);
      return;
  }
  if (kind == 2) {
    // the self-numbered layout and its bills as they are now: the one just used is issued
    ReceiptUi::add(Combo5, d.billTypeCode() + QStringLiteral(" 自定义票据"));
    ReceiptUi::select(Combo5, Combo5->count() - 1);
    未用票据列表();
  } else {
    const int used = Combo8->currentIndex();
    const QSignalBlocker quiet(Combo8);
    Combo8->removeItem(used);
    Combo8->setCurrentIndex(Combo8->count() > 0 ? 0 : -1);
  }
  ReceiptUi::info(QStringLiteral("收款记录处理完成！"));
  完成收款重置();
}

// --- printing --------------------------------------------------------------------------------

Openers::BillPrintRequest FrmReceiptEntry::printRequest(const ReceiptDraft& d) const {
  Openers::BillPrintRequest r;
  QStringList amounts, taxes;
  for (const ItemRow& cells : d.items) {
    const QString model = Openers::规格型号处理 ? Openers::规格型号处理(cells[ItemCol::摘要]) : cells[ItemCol::摘要];
    r.vatItems.push_back({cells[ItemCol::SKXM], model, cells[ItemCol::单位], cells[ItemCol::数量],
                          cells[ItemCol::不含税单价], cells[ItemCol::不含税金额], cells[ItemCol::税率],
                          cells[ItemCol::税额], cells[ItemCol::SKDH]});
    amounts << cells[ItemCol::金额];
    taxes << cells[ItemCol::税额];
  }
  r.layoutName = d.billTypeText.section(QLatin1Char(' '), 1, 1);
  r.chooseBillInWindow = d.billKind == 3;
  r.vatTypeCaption = QStringLiteral("发票类型：") + d.billTypeText;
  r.receipt = std::make_shared<const ReceiptDraft>(d);
  r.vatTotalsCaption = QStringLiteral("价税合计：") + 格式(四位合计(amounts), u"0.00") +
                       QStringLiteral("元     税额：") + 格式(四位合计(taxes), u"0.00") + QStringLiteral("元");
  return r;
}

void FrmReceiptEntry::Command16_Click() {
  // the bill is chosen in the print window
  if (!收款待定核对(ReceiptSaves::wrote(draft()))) return;
  if (Combo2->currentIndex() < 0) {
    Prompt::show(QStringLiteral("请选择票据类型"));
    return;
  }
  const int kind = billKind();
  if (kind < 1 || kind > 3) return;
  if (无收款计划拦截(false) || !checkItemCells() || !checkAmounts()) return;
  if (在途开票拦截(kind == 1)) return;
  Openers::BillPrintRequest request = printRequest(draft());
  request.handBack = [this](const QString& answer) { Controls::setTag(Command16, answer); };
  Controls::setTag(Command16, QString());
  HandbackParts.clear();
  if (!Openers::call(Openers::BillPrintOpen, request)) return;
  // the answer is booked before the activation reloads the plan
  const Openers::BillPrintHandback answer = Openers::BillPrintHandback::parse(Controls::tag(Command16));
  if (!answer.text.isEmpty()) HandbackParts = answer.parts;
  bookPrintedBill(answer, kind);
  // a print given up leaves the entry as the clerk made it, for the next attempt
  activated(answer.text.isEmpty());
}

// After a print window's answer, on the ticks and lines as they were when printing started: the
// VAT finishing (kind 1) and the receipt records in one transaction.
bool FrmReceiptEntry::bookPrintedBill(const Openers::BillPrintHandback& answer, int kind) {
  if (answer.kind != Openers::BillPrintHandback::Kind::Bill) {
    if (answer.kind == Openers::BillPrintHandback::Kind::Nothing && !answer.text.isEmpty())
      qWarning("receipt: print answer \"%s\" not understood, nothing booked", qPrintable(answer.text));
    return false;
  }
  const ReceiptDraft d = draft();
  ReceiptBooking::AfterPrint in;
  in.receipt = d;
  in.answer = answer;
  in.vat = kind == 1;
  // the VAT invoice is out as issued until this booking ends it, in the same transaction
  const std::optional<Outstanding::Doc> out =
      in.vat && answer.id ? issuedOn(Outstanding::open(), *answer.id) : std::nullopt;
  if (Openers::票据最终处理)
    in.finish = [&d, &answer, &out](db::DbError* e) {
      return endInside(out, e) && Openers::票据最终处理(d, answer, e);
    };
  db::SaveResult r;
  const QString what = QStringLiteral("票据簿%1的%2号票据的收款记录").arg(answer.book, answer.number);
  {
    db::SaveLabel label(what, k核对收款记录);
    r = ReceiptBooking::bookPrinted(in);
  }
  if (r.done()) StoredAfterLoss::tell(r.foundAfterLoss, what);
  if (r.done() && out && out->id < 0) endFileEntry(*out);
  if (r.outcome == db::SaveResult::Outcome::Changed) {
    // the activation that follows reloads the plan
    qWarning("receipt: bill %s,%s printed but its receipt was refused: the plan changed", qPrintable(answer.book),
             qPrintable(answer.number));
    ReceiptUi::info(
        QStringLiteral("票据簿%1的%2号票据已打印，收款记录未能保存：").arg(answer.book, answer.number) + r.message,
        k系统提示);
    return false;
  }
  if (!r.done()) {
    qWarning("receipt: bill %s,%s printed but its receipt was not recorded: %s", qPrintable(answer.book),
             qPrintable(answer.number), qPrintable(r.error.description));
    // "not saved" only when that is known: an unknown outcome says what to check instead
    if (receiptSaves().keep(r.error, QStringLiteral("票据簿%1的%2号票据的收款记录").arg(answer.book, answer.number),
                            k核对收款记录, ReceiptSaves::wrote(d, answer.book, answer.number)))
      Prompt::show(QStringLiteral("票据簿%1的%2号票据已打印。").arg(answer.book, answer.number) + r.error.description,
                   Prompt::Icon::Information, QStringLiteral("提示"));
    else
      db::errorBox(r.error, QStringLiteral("票据簿%1的%2号票据已打印，收款记录未能保存：%3")
                                           .arg(answer.book, answer.number, r.error.description));
    return false;
  }
  完成收款重置();
  return true;
}

// --- electronic invoice and scan-code payment --------------------------------------------------

bool FrmReceiptEntry::issueEInvoice() {
  Openers::EInvoiceRequest r;
  r.draft = [this] { return draft(); };
  r.url = EInvoiceUrl;
  r.session = eInvoice_.get();
  r.window = this;
  r.confirmEnabled = [this] { return confirmEnabled(); };
  r.setConfirmEnabled = [this](bool on) { setConfirmEnabled(on); };
  const Openers::EInvoiceAnswer answer = Openers::电子发票处理(r);
  if (answer.issued) HandbackParts = answer.parts;
  return answer.issued;
}

void FrmReceiptEntry::获取电子发票接口设置() {
  const std::optional<QString> url = gatewaySetting(QStringLiteral("电子发票接口URL"));
  if (!url) return;
  EInvoiceUrl = *url;
  Option2[0]->setEnabled(true);
  Option2[1]->setEnabled(true);
}

void FrmReceiptEntry::获取扫码支付接口设置() {
  if (const std::optional<QString> url = gatewaySetting(QStringLiteral("扫码支付接口URL"))) ScanPayUrl = *url;
}

void FrmReceiptEntry::Option2_Click(int index) {
  if (index == 0) {
    // an electronic invoice is neither pre-issued nor recorded without being issued
    Check2->setChecked(false);
    Check6->setChecked(false);
    Check2->setEnabled(false);
    Check6->setEnabled(false);
  } else {
    Check2->setEnabled(true);
    Check6->setEnabled(true);
  }
}

void FrmReceiptEntry::Combo1_Click() {
  const bool wallet = Combo1->currentIndex() >= 0 && 是移动支付(Combo1->currentText());
  const bool scan = wallet && !ScanPayUrl.isEmpty();
  Command26->setEnabled(scan);
  Command1->setEnabled(!scan);
  if (!scan) Picture7->hide();
}

void FrmReceiptEntry::Command26_Click() {
  Picture7->setGeometry(rect());
  Picture7->show();
  Picture7->raise();
  Text12[1]->setText(Text1[1]->text());
  Text12[0]->clear();
  Text12[0]->setFocus();
}

void FrmReceiptEntry::Command19_Click() { Picture7->hide(); }
