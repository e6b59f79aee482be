/*
 * Builds the database rows, print requests and windows that the custom bill tests start from. The
 * layout, bill and book helpers write straight to the tables; where they check an insert
 * themselves, a failure ends the process through qFatal. request() and draftOf() build the receipt
 * in memory, openDirect() gives it to the print window, and closeWindows() clears the windows
 * away. PdfPrinter and collideOnce() work through static hooks: the first resets its own on
 * destruction, the second leaves that to the caller.
 */
#include "custom_bill_fixture.h"

#include <QApplication>

#include "bills/custom_bill_series.h"
#include "common/forms.h"
#include "platform/print_page.h"
#include "shell/login_context.h"
#include "support/login_helper.h"
#include "support/test_db.h"

namespace CustomBillFixture {

void login() {
  TestLogin::as(QStringLiteral("1002"), QStringLiteral("0201"), QStringLiteral("212"), QStringLiteral("翠湖花园项目部"),
                QStringLiteral("合同管理员"));
  // None of the arguments above carries the user's name, so it is set on the login context
  // afterwards.
  LoginContext().UserName = QStringLiteral("李娜");
}

qint64 layout(const QString& dept, const QString& name, const QString& code, bool managed, double width,
              double height) {
  db::DbError e;
  // Height comes before width in this column list, the reverse of the parameters, so the values
  // must keep that order too.
  const qint64 id = db::insertReturningId(
      QStringLiteral("票据自定义格式"), {"部门编号", "格式名称", "高", "宽", "编号字", "票据管理"},
      {dept, name, QString::number(height), QString::number(width), code, managed ? 1 : 0}, QStringLiteral("ID"), &e);
  if (id < 0) qFatal("layout: %s", qPrintable(e.description));
  return id;
}

// An empty row is stored as 0. fullLayout() numbers item rows from 1, so 0 sets the single fields
// apart.
void field(qint64 layout, const QString& key, double l, double t, double w, const QString& row, double size) {
  TestDb::run(QStringLiteral("INSERT INTO 票据自定义格式内容 (格式ID, 内容, L, T, W, 行, 字体, 字号, 粗体) "
                             "VALUES (?, ?, ?, ?, ?, ?, '宋体', ?, 0)"),
              {layout, key, QString::number(l), QString::number(t), QString::number(w),
               row.isEmpty() ? QString("0") : row, QString::number(size)});
}

void text(qint64 layout, const QString& s, double l, double t, double size, bool bold) {
  TestDb::run(
      QStringLiteral(
          "INSERT INTO 票据自定义格式文字 (格式ID, 内容, L, T, 字体, 字号, 粗体) VALUES (?, ?, ?, ?, '黑体', ?, ?)"),
      {layout, s, QString::number(l), QString::number(t), QString::number(size), bold ? 1 : 0});
}

void line(qint64 layout, double x1, double y1, double x2, double y2, int w) {
  TestDb::run(QStringLiteral("INSERT INTO 票据自定义格式线 (格式ID, X1, Y1, X2, Y2, W) VALUES (?, ?, ?, ?, ?, ?)"),
              {layout, QString::number(x1), QString::number(y1), QString::number(x2), QString::number(y2), w});
}

void fullLayout(qint64 id, int rows) {
  const QStringList items{"项目", "摘要", "计量单位", "数量", "单价", "金额", "税率", "税额"};
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < items.size(); ++c) field(id, items[c], 10 + 20 * c, 20 + 6 * r, 18, QString::number(r));
  const QStringList singles{"付款人", "合计金额", "大写", "备注",     "开票日期", "票据编号",
                            "开票人", "地址",     "户名", "收款方式", "开票方式"};
  // Singles wrap after six: k = 5 lands at L 85, T 70 and k = 6 at L 10, T 78. Five item rows end
  // at T 50, clear of them.
  for (int k = 0; k < singles.size(); ++k) field(id, singles[k], 10 + 15 * (k % 6), 70 + 8 * (k / 6), 14);
}

qint64 bill(const QString& book, const QString& number) {
  db::DbError e;
  const qint64 id = db::insertReturningId("票据", {"入库单编号", "票据编号"}, {book, number}, "ID", &e);
  if (id < 0) qFatal("bill: %s", qPrintable(e.description));
  return id;
}

void book(const QString& no, const QString& type, const QString& dept, const QStringList& numbers,
          const QString& closed) {
  TestDb::run("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES (?, ?)", {no, type});
  // The issue record's number is derived from the book's, so a second book of the same number
  // would repeat both.
  const QString issue = "LY-" + no;
  TestDb::run("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES (?, ?)", {issue, dept});
  // At most one of the two dates is set; a closed value other than these two words leaves both
  // null, as for an open book.
  TestDb::run("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 核销日期, 归还日期) VALUES (?, ?, ?, ?)",
              {issue, no, closed == "核销" ? day(QDate(2024, 1, 1)) : db::nullValue(),
               closed == "归还" ? day(QDate(2024, 1, 1)) : db::nullValue()});
  for (const QString& n : numbers) bill(no, n);
}

// The amount fills both cells 4 and 5 whatever the quantity. Cells 14 and 15 are fixed and match
// an amount of 100.00 at 6 %: 100 / 1.06 = 94.339623, rounded 94.34.
ReceiptRules::ItemRow item(const QString& name, const QString& amount, const QString& tax, const QString& quantity,
                           const QString& rate) {
  ReceiptRules::ItemRow r;
  r[0] = name;
  r[1] = QStringLiteral("202401,202402,202403");
  r[2] = QStringLiteral("月");
  r[3] = quantity;
  r[4] = amount;
  r[5] = amount;
  r[6] = rate;
  r[7] = tax;
  r[9] = QStringLiteral("6001");
  r[10] = QStringLiteral("0101");
  r[11] = QStringLiteral("222101");
  r[14] = QStringLiteral("94.339623");
  r[15] = QStringLiteral("94.34");
  return r;
}

Openers::BillPrintRequest request(int kind, const QString& billType, const std::vector<ReceiptRules::ItemRow>& items,
                                  QString* answer) {
  Openers::BillPrintRequest r;
  r.chooseBillInWindow = kind == 3;
  ReceiptDraft& d = draftOf(r);
  d.billKind = kind;
  d.billTypeText = billType;
  d.items = items;
  // every charge item picked from the tree
  d.itemMarks.assign(items.size(), 1);
  d.buyer = {QStringLiteral("翠湖置业"), QStringLiteral("91440300"), QStringLiteral("深圳市南山区"), QString(),
             QStringLiteral("一月")};
  d.contractNo = QStringLiteral("C1");
  d.method = QStringLiteral("现金");
  d.billDate = QDate(2024, 3, 5);
  d.receiptDate = QDate(2024, 3, 1);
  d.totalTax = QStringLiteral("5.66");
  // The preset text tells a hand-back that never came from one that brought an empty string. The
  // callback keeps the pointer, so the answer must outlive the request and its copies.
  if (answer) {
    *answer = QStringLiteral("<none>");
    r.handBack = [answer](const QString& a) { *answer = a; };
  }
  return r;
}

// Replaces the request's receipt with a fresh copy and returns that copy, so changes don't reach
// another request that shared the old one. A reference from an earlier call no longer belongs to
// the request.
ReceiptDraft& draftOf(Openers::BillPrintRequest& r) {
  auto d = std::make_shared<ReceiptDraft>(receiptOf(r));
  r.receipt = d;
  return *d;
}

FrmCustomBillPrint* openDirect(const Openers::BillPrintRequest& r) {
  auto* w = Forms::get<FrmCustomBillPrint>();
  w->prepare(r);
  w->show();
  QCoreApplication::processEvents();
  return w;
}

void closeWindows() {
  if (auto* w = Forms::find<FrmCustomBillPrint>()) w->done(0);
  Forms::closeAll();
  // deleteLater() normally waits for an event loop to come round; sending its events here frees
  // the windows before the next test starts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PdfPrinter::PdfPrinter() {
  // The hook captures this object, so the destructor must reset it. The count rises before the
  // file is named: the first job is bill-1.pdf, and a refused printer counts nothing.
  FrmCustomBillPrint::printerFor = [this](const QString&) -> std::unique_ptr<PrintPage> {
    if (none) return nullptr;
    ++jobs;
    return PrintPage::toPdf(dir.filePath(QStringLiteral("bill-%1.pdf").arg(jobs)));
  };
}

PdfPrinter::~PdfPrinter() { FrmCustomBillPrint::printerFor = {}; }

QString PdfPrinter::last() const { return dir.filePath(QStringLiteral("bill-%1.pdf").arg(jobs)); }

QStringList entries(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

QString collideOnce(int* hooks) {
  const QString other = TestDb::isPostgres() ? TestDb::openSecondConnection() : QString();
  CustomBillSeries::beforeInsertHook = [hooks, other](QSqlDatabase conn, const QString& book, const QString& number) {
    // The count goes up on each call, but only the first one inserts, so a single retry leaves it
    // at 2. The caller starts it at 0 and keeps it alive while the hook is set.
    if ((*hooks)++ > 0) return;
    db::Query q(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"),
                other.isEmpty() ? conn : QSqlDatabase::database(other));
    q.bind(book).bind(number);
    if (!q.exec()) qFatal("collision: %s", qPrintable(q.error().description));
  };
  // The second connection's row stays stored, so the retry moves on to 2. On SQLite the rival row
  // shares the writer's transaction, and the expected 1 relies on it going when that try is
  // undone.
  return TestDb::isPostgres() ? QStringLiteral("00000002") : QStringLiteral("00000001");
}

}  // namespace CustomBillFixture
