/*
 * Fills tables through one helper object that remembers whether a statement has failed: after the
 * first failure its later calls do nothing, so the steps run one after another without checks
 * between them. The order matters, because a receipt is booked by filling in a blank bill that the
 * books step has stocked before. Contracts and their instalment plans are only looked up here, so
 * they must already be in the database. Most dates are counted back from the current day, which
 * keeps the data recent whenever it is written.
 */
#include "db/demo_parts.h"

#include <QDate>
#include <QDateTime>

// The demo company's receipts: office names, payment methods, charge items with their tax-disk
// settings, bill types and custom layouts, bill books issued to the projects with their blank
// bills, and a few receipts already booked on bills.
namespace db::demo {
namespace {

// Keeps the caller's error pointer without owning it, so the object must not outlive that error.
// `ok_` goes from true to false once and is not set back.
class Receipts {
 public:
  explicit Receipts(DbError* error) : error_(error) {}
  bool ok() const { return ok_; }

  void run(const QString& sql, const QVariantList& values = {}) {
    // `ok_` is tested first so that a later statement neither runs nor overwrites the error of the
    // one that failed.
    if (ok_ && !exec(sql, values, error_)) ok_ = false;
  }
  qint64 insert(const QString& table, const QStringList& cols, const QVariantList& values,
                const QString& idColumn = QStringLiteral("ID")) {
    if (!ok_) return -1;
    const qint64 id = insertReturningId(table, cols, values, idColumn, error_);
    // A negative id counts as failure. Callers that need the id get -1 both for a failed insert
    // and for one skipped after an earlier failure.
    if (id < 0) ok_ = false;
    return id;
  }
  QVariant date(const QDate& d) const { return dialect().dateParam(d); }
  QVariant moment(const QDateTime& t) const { return dialect().dateTimeParam(t); }

  // A value of a first row, or Null.
  QVariant first(const QString& sql, const QVariantList& values) {
    // Null has three meanings here: no row, a Null in the row, or a failure. Only `ok_` tells the
    // failure from the other two, which is why receipt() tests both.
    if (!ok_) return {};
    Query q(sql);
    for (const QVariant& v : values) q.bind(v);
    if (!q.exec()) {
      if (error_) *error_ = q.error();
      ok_ = false;
      return {};
    }
    return q.next() ? q.value(0) : QVariant();
  }

  void all();

 private:
  void offices();
  void chargeItems();
  void billTypes();
  void books();
  // Issues a blank bill of a book for a contract's first instalment with something open, with
  // one line of the charge item and a receipt record of `amount`.
  struct Figures {
    // Decimal text, so that the figures reach the database without passing through a double. They
    // must agree with each other: `amount` includes the tax and equals `net` plus `tax`, as in
    // 47169.81 + 2830.19 = 50000.00. `netPrice` is the same net value with six decimals.
    const char *amount, *tax, *netPrice, *net;
  };
  void receipt(const QString& contractName, const QString& book, const QString& number, const Figures& f,
               const QString& item, const QString& itemCode, const QString& office, bool preIssued, int daysAgo);

  DbError* error_;
  bool ok_ = true;
};

void Receipts::offices() {
  const char* const names[][2] = {{"01", "翠湖花园管理处"},
                                  {"02", "金桥大厦管理处"},
                                  {"03", "滨江花园管理处"},
                                  {"04", "南山花园管理处"},
                                  {"05", "海悦城管理处"}};
  // Only renames: an office code without a row in the table is passed over, since an UPDATE that
  // matches nothing is no SQL error.
  for (const auto& n : names)
    run(QStringLiteral("UPDATE 设置管理处 SET Gyd_name = ? WHERE gyd_dh = ?"),
        {QString::fromUtf8(n[1]), QString::fromUtf8(n[0])});
  // the holders of the posts, from their current assignments
  run(
      QStringLiteral("UPDATE 岗位信息new SET 工号 = (SELECT MIN(a.员工代号) FROM 岗位员工new a "
                     "WHERE a.岗位代号 = 岗位信息new.岗位代号 AND a.离岗日期 IS NULL)"));

  for (const char* m : {"现金", "银行转账", "支票", "微信", "支付宝", "POS刷卡"})
    insert(QStringLiteral("收款方式列表"), {QStringLiteral("收款方式")}, {QString::fromUtf8(m)}, QStringLiteral("id"));
}

void Receipts::chargeItems() {
  struct Item {
    const char *code, *name, *subject, *category;
    bool retired;
  };
  const Item items[] = {
      {"0101", "物业管理费", "6001", "物业服务", false},     {"0102", "公共能耗分摊费", "6001", "物业服务", false},
      {"0103", "二次供水运维费", "6001", "物业服务", true},  {"0201", "月租停车费", "6002", "停车服务", false},
      {"0202", "临时停车费", "6002", "停车服务", false},     {"0301", "维修材料费", "6051", "有偿服务", false},
      {"0302", "装修垃圾清运费", "6051", "有偿服务", false}, {"0401", "广告位使用费", "6003", "经营收入", false},
  };
  // A retired item gets a fixed end date, 2023-12-31, which does not move with the current day;
  // the others get Null.
  for (const Item& i : items)
    run(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES (?, ?, ?, ?, ?)"),
        {QString::fromUtf8(i.code), QString::fromUtf8(i.name), QString::fromUtf8(i.subject),
         QString::fromUtf8(i.category), i.retired ? date(QDate(2023, 12, 31)) : nullValue()});

  // the tax-disk settings of each office: services at 6 %, materials at 13 %
  struct Setting {
    const char *code, *goodsCode, *goodsName, *rate, *taxSubject;
  };
  // The retired item 0103 has no setting here. Seven settings for five offices, less the one left
  // out below, make 34 rows.
  const Setting settings[] = {
      {"0101", "3040502020200000000", "物业管理服务", "6", "22210105"},
      {"0102", "3040502020200000000", "物业管理服务", "6", "22210105"},
      {"0201", "3040502029902000000", "停车服务", "6", "22210105"},
      {"0202", "3040502029902000000", "停车服务", "6", "22210105"},
      {"0301", "1070101010100000000", "维修材料", "13", "22210101"},
      {"0302", "3040502020200000000", "物业管理服务", "6", "22210105"},
      {"0401", "3040502029900000000", "广告位服务", "6", "22210105"},
  };
  for (const char* office : {"01", "02", "03", "04", "05"})
    for (const Setting& s : settings) {
      // 荔园小区 has no office; 滨江花园 has not set up its materials yet
      if (QByteArray(office) == "03" && QByteArray(s.code) == "0301") continue;
      run(QStringLiteral(
              "INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES (?, ?, ?, ?, ?, ?)"),
          {QString::fromUtf8(office), QString::fromUtf8(s.code), QString::fromUtf8(s.goodsCode),
           QString::fromUtf8(s.goodsName), QString::fromUtf8(s.rate), QString::fromUtf8(s.taxSubject)});
    }
}

// The type codes written here are the ones books() puts on its books. A book may carry a layout's
// 编号字 in place of a type code, as SJ2401 does with SJ.
void Receipts::billTypes() {
  // code, name, no numbers, fixed amount
  const char* const types[][4] = {{"01", "增值税普通发票", "0", "0"},
                                  {"02", "增值税专用发票", "0", "0"},
                                  {"03", "收款收据（无编号）", "1", "0"},
                                  {"04", "定额发票", "0", "1"},
                                  {"05", "增值税电子普通发票", "0", "0"}};
  // The two flags stand in the table as text and are turned into the integers 0 or 1 before
  // binding.
  for (const auto& t : types)
    run(QStringLiteral("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES (?, ?, ?, ?)"),
        {QString::fromUtf8(t[0]), QString::fromUtf8(t[1]), QByteArray(t[2]).toInt(), QByteArray(t[3]).toInt()});
  // a managed layout for everybody and 翠湖花园's own self-numbered one
  run(QStringLiteral(
          "INSERT INTO 票据自定义格式 (部门编号, 格式名称, 高, 宽, 编号字, 票据管理) VALUES (?, ?, ?, ?, ?, ?)"),
      {QStringLiteral("01"), QStringLiteral("通用收款收据"), 93, 190, QStringLiteral("SJ"), 1});
  // Differs from the layout above in having 票据管理 at 0, and books() stocks no book under its CHSF.
  run(QStringLiteral(
          "INSERT INTO 票据自定义格式 (部门编号, 格式名称, 高, 宽, 编号字, 票据管理) VALUES (?, ?, ?, ?, ?, ?)"),
      {QStringLiteral("0201"), QStringLiteral("翠湖花园收费单"), 93, 210, QStringLiteral("CHSF"), 0});
}

// Stocks each book with its blank bills, then records which department holds which book. Books,
// bills and issues are tied together by their typed numbers, such as FP2401 and LY2401, and not by
// generated ids, so a number changed in one table must be changed in the others and in all().
void Receipts::books() {
  const QDateTime stocked(QDate::currentDate().addMonths(-6), QTime(9, 0, 0));
  // book, bill type (or layout code), first number, count
  struct Book {
    const char *no, *type;
    int first, count;
  };
  const Book books[] = {{"FP2401", "01", 1001, 20}, {"FP2402", "01", 2001, 20}, {"ZP2401", "02", 501, 10},
                        {"SJ2401", "SJ", 1, 25},    {"SK2401", "03", 1, 10},    {"FP2403", "01", 3001, 10}};
  for (const Book& b : books) {
    insert(QStringLiteral("票据入库单"),
           {QStringLiteral("入库单编号"), QStringLiteral("票据类型编号"), QStringLiteral("入库时间")},
           {QString::fromUtf8(b.no), QString::fromUtf8(b.type), moment(stocked)});
    // Numbers run from `first` for `count` bills and are padded to eight digits: FP2401 holds
    // 00001001 to 00001020. The receipts in all() name their bills in this padded form, so another
    // width would leave them without a bill to find.
    for (int n = b.first; n < b.first + b.count; ++n)
      run(QStringLiteral("INSERT INTO 票据 (入库单编号, 票据编号) VALUES (?, ?)"),
          {QString::fromUtf8(b.no), QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'))});
  }
  // issues of books to departments; FP2403 was returned by 金桥大厦
  const char* const issues[][2] = {{"LY2401", "0201"}, {"LY2402", "0202"}, {"LY2403", "0301"}};
  for (const auto& i : issues)
    run(QStringLiteral("INSERT INTO 票据领用记录 (票据领用记录编号, 领用部门代号) VALUES (?, ?)"),
        {QString::fromUtf8(i[0]), QString::fromUtf8(i[1])});
  struct Issued {
    const char *issue, *book;
    bool returned;
  };
  const Issued issued[] = {{"LY2401", "FP2401", false}, {"LY2401", "SJ2401", false}, {"LY2401", "SK2401", false},
                           {"LY2402", "FP2402", false}, {"LY2402", "FP2403", true},  {"LY2403", "ZP2401", false}};
  // Null in 归还日期 marks a book still out; the returned one gets the day one month ago.
  for (const Issued& i : issued)
    run(QStringLiteral("INSERT INTO 票据领用清单 (领用记录编号, 入库单编号, 归还日期) VALUES (?, ?, ?)"),
        {QString::fromUtf8(i.issue), QString::fromUtf8(i.book),
         i.returned ? date(QDate::currentDate().addMonths(-1)) : nullValue()});
  // 金桥大厦 may use the books issued to 翠湖花园
  run(QStringLiteral("INSERT INTO 票据共用设置 (共用部门编号, 领用部门编号) VALUES (?, ?)"),
      {QStringLiteral("0202"), QStringLiteral("0201")});
}

// Looks everything up first and writes afterwards: the bill's head, its single line, then the
// receipt record. The tax rate 0.06 and the subject 6001 are fixed in the SQL, so the figures
// passed in must be worked out at 6 %.
void Receipts::receipt(const QString& contractName, const QString& book, const QString& number, const Figures& f,
                       const QString& item, const QString& itemCode, const QString& office, bool preIssued,
                       int daysAgo) {
  const QString amount = QString::fromUtf8(f.amount), tax = QString::fromUtf8(f.tax);
  const QVariant contract =
      first(QStringLiteral("SELECT 合同编号 FROM 合同信息 WHERE 合同名称 = ? ORDER BY id"), {contractName});
  // A missing contract skips the receipt without setting a failure, so the rest of the demo data
  // is still written.
  if (!ok_ || contract.isNull()) return;
  // Takes the earliest instalment whose planned amount exceeds what is recorded against it;
  // COALESCE lets one without records count as 0 received. The new amount is not compared with
  // what is still open.
  const QVariant instalment = first(
      QStringLiteral("SELECT p.ID FROM 合同收款计划表 p WHERE p.合同编号 = ? AND p.收款金额 > COALESCE((SELECT "
                     "SUM(r.收款金额) FROM 合同收款记录 r WHERE r.合同收款计划ID = p.ID), 0) ORDER BY p.收款日期"),
      {contract});
  const QVariant bill =
      first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {book, number});
  // Last exit before the first write, so a missing instalment or bill leaves no half-booked
  // receipt behind.
  if (!ok_ || instalment.isNull() || bill.isNull()) return;
  const QVariant payer = first(QStringLiteral("SELECT 对方单位 FROM 合同信息 WHERE 合同编号 = ?"), {contract});
  // One day serves both the bill and the receipt record, so the two agree.
  const QDate issuedOn = QDate::currentDate().addDays(-daysAgo);
  // A bill issued ahead of the money keeps 收款日期, 收款人 and 收款方式 Null and has 预开 at 1. Otherwise the
  // day of issue is also the day of receipt.
  run(QStringLiteral(
          "UPDATE 票据 SET 开票部门编号 = ?, 开票日期 = ?, 开票人 = ?, 付款人 = ?, 金额 = ?, 税额 = ?, 管理处 = ?, "
          "合同编号 = ?, 预开 = ?, 收款日期 = ?, 收款人 = ?, 收款方式 = ?, 无需打印票据 = 1 WHERE ID = ?"),
      {QStringLiteral("0201"), date(issuedOn), QStringLiteral("李娜"), payer, amount, tax, office, contract,
       preIssued ? 1 : 0, preIssued ? nullValue() : date(issuedOn),
       preIssued ? nullValue() : QVariant(QStringLiteral("李娜")),
       preIssued ? nullValue() : QVariant(QStringLiteral("银行转账")), bill});
  // The quantity is 1, so `amount` serves as both unit price and line amount, tax included; the
  // net price and net amount go into their own columns.
  run(QStringLiteral(
          "INSERT INTO 票据开票数据 (票据ID, 票据编号, 入库单编号, 项目, 数量, 单价, 金额, 税率, 税额, 科目代号, "
          "收费项目代号, 不含税单价, 不含税金额, 非日常) VALUES (?, ?, ?, ?, 1, ?, ?, 0.06, ?, '6001', ?, ?, ?, 1)"),
      {bill, number, book, item, amount, amount, tax, itemCode, QString::fromUtf8(f.netPrice),
       QString::fromUtf8(f.net)});
  // Written for a pre-issued bill too. It refers to the bill by number and book, and its amount
  // lowers what the next call finds open on this instalment.
  run(QStringLiteral(
          "INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) VALUES (?, ?, ?, ?, ?)"),
      {instalment, moment(QDateTime(issuedOn, QTime(10, 30, 0))), amount, number, book});
}

// books() has to come before the receipts, which look up its bills. The last statement voids
// 00001003, the bill after the two booked from the same book, and sets nothing but the voiding
// fields on it.
void Receipts::all() {
  offices();
  chargeItems();
  billTypes();
  books();
  // amounts at 6 %: tax = amount × 0.06 / 1.06
  receipt(QStringLiteral("翠湖花园物业服务合同"), QStringLiteral("FP2401"), QStringLiteral("00001001"),
          {"50000.00", "2830.19", "47169.811321", "47169.81"}, QStringLiteral("物业管理费"), QStringLiteral("0101"),
          QStringLiteral("01"), false, 20);
  // Sees the 50000.00 booked just above: an instalment of, say, 60000.00 would still have 10000.00
  // open and be chosen again, while one of 50000.00 would be full and the next one taken. The tax
  // is 30000 × 0.06 / 1.06 = 1698.113, rounded to 1698.11.
  receipt(QStringLiteral("翠湖花园物业服务合同"), QStringLiteral("FP2401"), QStringLiteral("00001002"),
          {"30000.00", "1698.11", "28301.886792", "28301.89"}, QStringLiteral("物业管理费"), QStringLiteral("0101"),
          QStringLiteral("01"), false, 6);
  // issued before the money came: the bill query confirms it later
  receipt(QStringLiteral("金桥大厦物业服务合同"), QStringLiteral("FP2402"), QStringLiteral("00002001"),
          {"60000.00", "3396.23", "56603.773585", "56603.77"}, QStringLiteral("物业管理费"), QStringLiteral("0101"),
          QStringLiteral("02"), true, 3);
  // a misprinted bill, voided
  run(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE 入库单编号 = ? AND 票据编号 = ?"),
      {moment(QDateTime(QDate::currentDate().addDays(-6), QTime(10, 5, 0))), QStringLiteral("打印错误"),
       QStringLiteral("1002"), QStringLiteral("FP2401"), QStringLiteral("00001003")});
}

}  // namespace

// False means that a statement failed and `error` describes the first failure; a receipt skipped
// for want of a contract, instalment or bill still gives true. No transaction is opened here, so
// undoing the rows written before a failure is up to the caller.
bool receipts(DbError* error) {
  Receipts r(error);
  r.all();
  return r.ok();
}

}  // namespace db::demo
