#include "payment_list_fixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <QWidget>

#include "db/connection.h"
#include "support/test_db.h"

namespace PayFixture {

namespace {
// An empty record means the table is absent. An empty column name therefore asks about the table
// alone, which is how table() uses it.
bool hasColumn(const QString& table, const QString& column) {
  const QSqlRecord r = db::Conn().record(table);
  return !r.isEmpty() && (column.isEmpty() || r.contains(column));
}

// A table that already exists is left as it is, even if its columns differ from the statement
// given here.
void table(const QString& name, const QString& ddl) {
  if (!hasColumn(name, QString())) TestDb::run(db::dialect().ddl(ddl));
}

// The table must exist already: for an absent one hasColumn() also answers false and the ALTER
// would run against nothing. The type passes through the dialect with the rest of the statement,
// so callers may write brace forms such as {DATE}.
void column(const QString& table, const QString& name, const QString& type) {
  if (!hasColumn(table, name))
    TestDb::run(db::dialect().ddl(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, type)));
}
}  // namespace

void ensureReimbursementTables() {
  table(QStringLiteral("报销单表"),
        QStringLiteral(
            "CREATE TABLE 报销单表 (报销单ID {ID}, 报销单编号 {STR(50)}, 部门类别编号 {STR(20)}, 部门代号 {STR(20)}, "
            "流水号 INTEGER, 报销费用类别 {STR(50)}, 报销类型 {STR(20)}, 报销日期 {DATE}, 报批日期 {DATE}, 付款方式 "
            "{STR(50)}, "
            "发卡银行 {STR(100)}, 银行卡种类 {STR(100)}, 银行卡号 {STR(50)}, 对方单位名称 {STR(200)}, 对方帐号 "
            "{STR(100)}, "
            "对方银行 {STR(200)}, 报销单类型 {STR(20)}, 制单人 {STR(50)}, 报销人 {STR(50)}, 备注 {STR(500)}, 一事一报 "
            "SMALLINT, "
            "CzyDH {STR(20)}, updatedate {STR(30)}, 审批路径编号 {STR(50)}, 审批环节序号 INTEGER, 审批通过 INTEGER, "
            "审批日期 {DATE}, 作废日期 {DATE}, 出纳退回 {FLAG}, 出纳退回原因 {STR(500)}, 出纳退回日期 {DATE}, 出纳 "
            "{STR(50)}, "
            "财务支付确认日期 {DATE}, 凭证流水号 {STR(50)}, 凭证编号 {STR(50)}, 凭证打印日期 {DATE})"));
  table(QStringLiteral("报销单明细"),
        QStringLiteral(
            "CREATE TABLE 报销单明细 (ID {ID}, 报销单ID INTEGER, 摘要 {STR(500)}, 科目代号 {STR(20)}, 金额 {MONEY}, "
            "CzyDH {STR(20)}, updatedate {STR(30)})"));
  table(QStringLiteral("报销附件"),
        QStringLiteral(
            "CREATE TABLE 报销附件 (ID {ID}, 报销单明细ID INTEGER, 附件类型 {STR(20)}, 项目 {STR(100)}, 金额 {MONEY}, "
            "附件数量 SMALLINT, 票据编号 {STR(50)}, 合同编号 {STR(50)}, 出票单位 {STR(200)}, CzyDH {STR(20)}, "
            "updatedate {STR(30)})"));
  table(QStringLiteral("报销单审批"),
        QStringLiteral("CREATE TABLE 报销单审批 (ID {ID}, 报销单ID INTEGER, 部门代号 {STR(20)}, 岗位代号 {STR(20)}, "
                       "审批环节序号 INTEGER, "
                       "同意 {FLAG}, 审批意见 {STR(1000)}, 审批日期 {DATE}, 审批人 {STR(50)})"));
  // Only columns are added to 合同付款记录; the table itself has to come from the schema.
  column(QStringLiteral("合同付款记录"), QStringLiteral("付款日期"), QStringLiteral("{DATE}"));
  column(QStringLiteral("合同付款记录"), QStringLiteral("凭证编号"), QStringLiteral("{STR(50)}"));
  column(QStringLiteral("合同付款记录"), QStringLiteral("支付确认单编号"), QStringLiteral("{STR(50)}"));
}

QVariant nul() { return db::nullValue(); }

// The balance starts equal to the amount, and record() does not reduce it when it adds a payment.
qint64 instalment(const QString& contractNo, const QString& amount) {
  return TestDb::insertRow(QStringLiteral("合同付款计划表"),
                           {{QStringLiteral("合同编号"), contractNo},
                            {QStringLiteral("付款日期"), QDate(2026, 1, 10)},
                            {QStringLiteral("付款金额"), amount},
                            {QStringLiteral("余额"), amount}},
                           QStringLiteral("ID"));
}

qint64 form(const QString& no, const QVariantHash& more) {
  QVariantHash all{{QStringLiteral("报销单编号"), no},
                   {QStringLiteral("部门代号"), QStringLiteral("0201")},
                   {QStringLiteral("报销费用类别"), QStringLiteral("保洁费")},
                   {QStringLiteral("报销类型"), QStringLiteral("预算")},
                   {QStringLiteral("报销日期"), QDate(2026, 3, 5)},
                   {QStringLiteral("付款方式"), QStringLiteral("银行-网上银行")},
                   {QStringLiteral("制单人"), QStringLiteral("林小红")},
                   {QStringLiteral("报销人"), QStringLiteral("林小红")}};
  // Inserting an existing key replaces its value, so the caller wins over the defaults above. A
  // column named in neither hash stays out of the INSERT.
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  return TestDb::insertRow(QStringLiteral("报销单表"), all, QStringLiteral("报销单ID"));
}

// The link to the form is its number in 凭证编号, not an ID, and nothing checks that such a form
// exists. Tests can thus store a payment that points to no form.
void record(qint64 plan, const QString& formNo, const QDate& paid, const QString& amount, const QVariant& confirmNo,
            int voided) {
  // The bound values follow the order of the column list, with the subject fixed between the
  // confirmation number and the void flag. An invalid confirmNo is stored as database null.
  TestDb::run(
      QStringLiteral(
          "INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 凭证编号, 支付确认单编号, 科目代号, 作废) "
          "VALUES (?, ?, ?, ?, ?, '640101', ?)"),
      {plan, day(paid), amount, formNo, confirmNo.isValid() ? confirmNo : nul(), voided});
}

// An invalid amount is stored as null, which is distinct from passing 0.
qint64 line(qint64 formId, const QString& summary, const QString& code, const QVariant& amount) {
  return TestDb::insertRow(QStringLiteral("报销单明细"),
                           {{QStringLiteral("报销单ID"), formId},
                            {QStringLiteral("摘要"), summary},
                            {QStringLiteral("科目代号"), code},
                            {QStringLiteral("金额"), amount.isValid() ? amount : nul()}},
                           QStringLiteral("ID"));
}

// A step begins as not agreed (同意 0); pass 同意, the opinion, date or approver in `more` to record a
// decision.
void approval(qint64 formId, int step, const QString& dept, const QString& post, const QVariantHash& more) {
  QVariantHash all{{QStringLiteral("报销单ID"), formId},
                   {QStringLiteral("审批环节序号"), step},
                   {QStringLiteral("部门代号"), dept},
                   {QStringLiteral("岗位代号"), post},
                   {QStringLiteral("同意"), 0}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  TestDb::insertRow(QStringLiteral("报销单审批"), all, QStringLiteral("ID"));
}

// Plain inserts without an existence check, so call this once on a fresh database.
void organisation() {
  ensureReimbursementTables();
  TestDb::run(
      QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES "
                     "('0201', '翠湖花园项目部', '03'), ('0102', '财务部', '01')"));
  TestDb::run(QStringLiteral(
      "INSERT INTO 员工档案 (工号, 姓名) VALUES ('1011', '马晓东'), ('1003', '刘洋'), ('1099', '周新')"));
  TestDb::run(
      QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES "
                     "('211', '项目经理', '0201', '1011'), ('102', '财务经理', '0102', '1003')"));
  // 640101 is the child of 6401 and the subject that record() writes on every payment.
  TestDb::run(
      QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号) VALUES "
                     "('6401', '主营业务成本', NULL), ('640101', '保洁费', '6401')"));
}

// Every widget is a child of the window, so the pointers stay valid only as long as the window
// does.
Host::Host() {
  window = new QWidget;
  window->resize(640, 540);
  auto* l = new QVBoxLayout(window);
  Text3_0 = new QLineEdit(window);
  Text3_0->setObjectName(QStringLiteral("Text3_0"));
  Text3_1 = new QLineEdit(window);
  Text3_1->setObjectName(QStringLiteral("Text3_1"));
  l->addWidget(Text3_0);
  l->addWidget(Text3_1);
  // The three panels stay out of the layout and get a fixed geometry, so they overlap at the same
  // place.
  Picture1 = new QWidget(window);
  Picture2 = new QWidget(window);
  Picture7 = new QWidget(window);
  int i = 0;
  for (QWidget* p : {Picture1, Picture2, Picture7}) {
    // The index 0, 1, 2 becomes the names Picture1, Picture2, Picture7.
    p->setObjectName(QStringLiteral("Picture%1").arg(i == 0 ? 1 : i == 1 ? 2 : 7));
    p->setGeometry(4, 4, 630, 530);
    // A child hidden explicitly stays hidden when its parent is shown. A panel found visible later
    // was therefore shown by the code under test.
    p->hide();
    ++i;
  }
  window->show();
}

// Deleting the window also deletes the line edits and panels it owns.
Host::~Host() { delete window; }

QStringList pdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  // A program that does not start, runs over 60 seconds or exits with an error gives an empty
  // list.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  // pdftotext ends each page with a form feed, so "A\fB\f" splits into "A", "B" and an empty tail.
  // Dropping the tail leaves two entries for two pages.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Walks the bounding box output in document order, so each word gets the number of the last page
// tag seen before it.
std::vector<Word> pdfWords(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  std::vector<Word> out;
  if (!p.waitForFinished(60000)) return out;
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  // One pattern matches both tags to keep them in sequence. Groups 1 to 4 are the box edges and 5
  // the text; a page match leaves them all empty.
  static const QRegularExpression re(QStringLiteral(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  int page = 0;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QStringLiteral("<page"))) {
      // The count goes up before any word of the page, so pages are numbered from 1.
      ++page;
      continue;
    }
    out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                   m.captured(4).toDouble(), page});
  }
  return out;
}

}  // namespace PayFixture
