#include "db/demo_data.h"

#include "db/demo_parts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <deque>

// The demo company: a property-management company with a head office, two regions and their
// projects, the posts and rights of its staff, its suppliers, and about forty contracts in every
// state. Dates are laid out around the day the demo is built, so that some instalments are due,
// some contracts expire soon and some have run out.

namespace db {
namespace {

QString yuan(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char('.') +
         QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

QVariant flag(int v) { return v < 0 ? nullValue() : QVariant(v); }

struct Party {
  QString name, bank, account, tax, contact;
  bool qualified = false;
};

struct Contract {
  QString name, dept, type, amount;
  QDate start;
  int months = 12;
  QString state;
  QString no;        // typed number; empty: the type's prefix and the next serial
  QString supplier;  // chosen from the supplier register
  QString party;     // typed counterparty (key of the party table)
  bool approvedAtOnce = false;   // type without route, approved when submitted a few days ago
  bool flowDone = false;         // 签约中 renewal that went through its route
  QString office;                // the office document it was filed as (its UniqueID)
  QDate officeEnded;             // end of that document's flow, when copied back
  QDate terminated;
  QString termKind, reason, penaltyWay, penalty;
  QDate penaltyDate;
  int writeOff = -1, renew = -1;
  int term = 0;
  QString unit;
  bool supplement = false;
  int merge = -1;
  const Contract* mainContract = nullptr;
  const Contract* renewedBy = nullptr;  // renewal made in the editor (the old row names the new one)
  const Contract* renews = nullptr;     // renewal made by the expiry handling (the new row names the old one)
  QDate updated;
  int year = 0;
  // filled while writing
  QString number;
  int serial = 0;
  qint64 id = 0;

  QDate end() const { return start.addMonths(months).addDays(-1); }
};

class Writer {
 public:
  explicit Writer(DbError* error) : error_(error), d_(dialect()), today_(QDate::currentDate()) {}

  bool ok() const { return ok_; }

  void insert(const QString& table, const QStringList& columns, const QVariantList& values) {
    if (!ok_) return;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                        columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                        marks.join(QLatin1Char(',')) + QLatin1Char(')');
    ok_ = exec(sql, values, error_);
  }

  qint64 insertId(const QString& table, const QStringList& columns, const QVariantList& values,
                  const QString& idColumn) {
    if (!ok_) return -1;
    const qint64 id = insertReturningId(table, columns, values, idColumn, error_);
    ok_ = id > 0;
    return id;
  }

  QVariant date(const QDate& d) const { return d.isValid() ? d_.dateParam(d) : nullValue(); }
  QVariant moment(const QDateTime& t) const { return t.isValid() ? d_.dateTimeParam(t) : nullValue(); }
  const QDate& today() const { return today_; }
  // First day of the month `k` months from the present one.
  QDate month(int k) const { return QDate(today_.year(), today_.month(), 1).addMonths(k); }

  void organisation();
  void rights();
  void suppliers();
  void subjectsAndTypes();
  void contracts();

 private:
  void writeContract(Contract& c);
  void receiptPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial = 0);
  void paymentPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial = 0,
                   bool voidedTry = false);
  void milestone(const Contract& c, const QString& stage, const QString& requirement, const QDate& due,
                 const QString& result, const QString& checker, const QDate& checked);
  void attachment(const Contract& c, const QString& name, const QString& text);
  qint64 officeDocument(const Contract& c, const QDate& ended, int approved);

  DbError* error_;
  Dialect d_;
  QDate today_;
  bool ok_ = true;
  QHash<QString, QString> prefix_, subject_, signer_, clerk_;
  QHash<QString, QList<QPair<QString, QString>>> route_;  // type → steps (department, post)
  QHash<QString, Party> suppliers_, parties_;
};

void Writer::organisation() {
  const QStringList cat{QStringLiteral("部门类别代号"), QStringLiteral("部门类别名称")};
  insert(QStringLiteral("职能部门类别"), cat, {QStringLiteral("01"), QStringLiteral("职能部门")});
  insert(QStringLiteral("职能部门类别"), cat, {QStringLiteral("02"), QStringLiteral("分公司区域")});
  insert(QStringLiteral("职能部门类别"), cat, {QStringLiteral("03"), QStringLiteral("管理项目")});

  // code, name, category code, ended
  struct Dept {
    const char* code;
    const char* name;
    const char* cat;
    QDate ended;
  };
  const Dept depts[] = {
      {"01", "公司总部", "01", {}},
      {"0101", "总经理办公室", "01", {}},
      {"0102", "财务部", "01", {}},
      {"0103", "工程技术部", "01", {}},
      {"0104", "合约法务部", "01", {}},
      {"0105", "人力行政部", "01", {}},
      {"0106", "市场拓展部", "01", QDate(2022, 12, 31)},
      {"02", "华东区域", "02", {}},
      {"0201", "翠湖花园项目部", "03", {}},
      {"0202", "金桥大厦项目部", "03", {}},
      {"0203", "滨江花园项目部", "03", {}},
      {"03", "华南区域", "02", {}},
      {"0301", "南山花园项目部", "03", {}},
      {"0302", "海悦城商业广场项目部", "03", {}},
      {"0303", "荔园小区项目部", "03", {}},
  };
  static const char* const kinds[] = {"", "职能部门", "分公司区域", "管理项目"};
  for (const Dept& d : depts)
    insert(QStringLiteral("职能部门new"),
           {QStringLiteral("职能部门编号"), QStringLiteral("职能部门名称"), QStringLiteral("职能部门类别代号"),
            QStringLiteral("app部门类别"), QStringLiteral("终止日期")},
           {QString::fromUtf8(d.code), QString::fromUtf8(d.name), QString::fromUtf8(d.cat),
            QString::fromUtf8(kinds[QByteArray(d.cat).toInt()]), date(d.ended)});

  // the hierarchy with its history: 滨江花园 belonged to 华南 before it moved to 华东
  struct Link {
    const char* code;
    const char* parent;
    QDate from, until;
  };
  const Link links[] = {
      {"01", nullptr, QDate(2015, 1, 1), {}},
      {"0101", "01", QDate(2015, 1, 1), {}},
      {"0102", "01", QDate(2015, 1, 1), {}},
      {"0103", "01", QDate(2015, 1, 1), {}},
      {"0104", "01", QDate(2016, 3, 1), {}},
      {"0105", "01", QDate(2015, 1, 1), {}},
      {"0106", "01", QDate(2016, 3, 1), QDate(2022, 12, 31)},
      {"02", "01", QDate(2016, 1, 1), {}},
      {"0201", "02", QDate(2016, 5, 1), {}},
      {"0202", "02", QDate(2018, 9, 1), {}},
      {"0203", "03", QDate(2019, 3, 1), QDate(2021, 6, 30)},
      {"0203", "02", QDate(2021, 7, 1), {}},
      {"03", "01", QDate(2017, 6, 1), {}},
      {"0301", "03", QDate(2017, 6, 1), {}},
      {"0302", "03", QDate(2019, 10, 1), {}},
      {"0303", "03", QDate(2022, 4, 1), {}},
  };
  for (const Link& l : links)
    insert(QStringLiteral("上级部门new"),
           {QStringLiteral("职能部门编号"), QStringLiteral("上级部门编号"), QStringLiteral("起始日期"),
            QStringLiteral("终止日期")},
           {QString::fromUtf8(l.code), l.parent ? QVariant(QString::fromUtf8(l.parent)) : nullValue(),
            date(l.from), date(l.until)});

  // management offices of the projects; 荔园小区 has none yet, so its region does not see it
  const char* const offices[][2] = {{"01", "0201"}, {"02", "0202"}, {"03", "0203"}, {"04", "0301"}, {"05", "0302"}};
  for (const auto& o : offices)
    insert(QStringLiteral("设置管理处"), {QStringLiteral("gyd_dh"), QStringLiteral("对应部门代号")},
           {QString::fromUtf8(o[0]), QString::fromUtf8(o[1])});

  const QStringList pcat{QStringLiteral("岗位类别编号"), QStringLiteral("岗位类别名称")};
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("01"), QStringLiteral("公司领导")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("02"), QStringLiteral("部门负责人")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("03"), QStringLiteral("项目负责人")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("04"), QStringLiteral("业务专员")});

  const char* const posts[][4] = {
      {"101", "总经理", "0101", "01"},        {"102", "财务经理", "0102", "02"},
      {"103", "出纳", "0102", "04"},          {"104", "合约主管", "0104", "02"},
      {"105", "合约专员", "0104", "04"},      {"106", "工程经理", "0103", "02"},
      {"107", "人事专员", "0105", "04"},      {"201", "华东区域总经理", "02", "01"},
      {"202", "区域合同管理员", "02", "04"},  {"211", "项目经理", "0201", "03"},
      {"212", "合同管理员", "0201", "04"},    {"221", "项目经理", "0202", "03"},
      {"231", "项目经理", "0203", "03"},      {"301", "华南区域总经理", "03", "01"},
      {"311", "项目经理", "0301", "03"},      {"312", "客服主管", "0301", "04"},
      {"321", "项目经理", "0302", "03"},      {"331", "项目经理", "0303", "03"},
  };
  for (const auto& p : posts)
    insert(QStringLiteral("岗位信息new"),
           {QStringLiteral("岗位代号"), QStringLiteral("岗位名称"), QStringLiteral("职能部门代号"),
            QStringLiteral("岗位类别代号")},
           {QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), QString::fromUtf8(p[2]), QString::fromUtf8(p[3])});

  // number, name, date left
  struct Employee {
    const char* no;
    const char* name;
    QDate left;
  };
  const Employee employees[] = {
      {"1001", "王建国", {}}, {"1002", "李娜", {}},   {"1003", "刘洋", {}},   {"1004", "陈静", QDate(2024, 3, 31)},
      {"1005", "赵敏", {}},   {"1006", "孙磊", {}},   {"1007", "周芳", {}},   {"1008", "吴刚", {}},
      {"1009", "郑丽", {}},   {"1010", "黄强", {}},   {"1011", "马晓东", {}}, {"1012", "林小红", {}},
      {"1013", "何俊", {}},   {"1014", "高峰", {}},   {"1015", "罗婷", {}},
  };
  // the suite keeps these passwords as they are; the demo gives everybody the same one
  for (const Employee& e : employees)
    insert(QStringLiteral("员工档案"),
           {QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("帐号密码"), QStringLiteral("离职日期")},
           {QString::fromUtf8(e.no), QString::fromUtf8(e.name), QStringLiteral("123456"), date(e.left)});

  // employee, post, main post (1, 0, -1 = Null), assignment ended
  struct Assignment {
    const char* employee;
    const char* post;
    int main;
    QDate ended;
  };
  const Assignment assignments[] = {
      {"1001", "101", 1, {}},  {"1001", "201", 0, {}},  {"1002", "212", 1, {}},
      {"1003", "102", 1, {}},  {"1003", "103", -1, {}}, {"1004", "107", 1, {}},
      {"1005", "301", 1, {}},  {"1006", "321", 1, QDate(2023, 6, 30)},
      {"1006", "311", 1, {}},  {"1007", "106", 1, {}},  {"1008", "221", 1, {}},
      {"1009", "104", 1, {}},  {"1009", "202", 0, {}},  {"1010", "231", 1, {}},
      {"1011", "211", 1, {}},  {"1012", "105", 1, {}},  {"1013", "321", 1, {}},
      {"1014", "331", 1, {}},  {"1015", "312", 1, {}},
  };
  for (const Assignment& a : assignments)
    insert(QStringLiteral("岗位员工new"),
           {QStringLiteral("员工代号"), QStringLiteral("岗位代号"), QStringLiteral("主要岗位"), QStringLiteral("离岗日期")},
           {QString::fromUtf8(a.employee), QString::fromUtf8(a.post), flag(a.main), date(a.ended)});

  // who signs and who types the contracts of a department
  const char* const people[][3] = {
      {"0201", "马晓东", "1002"}, {"0202", "吴刚", "1008"}, {"0203", "黄强", "1010"}, {"0301", "孙磊", "1006"},
      {"0302", "何俊", "1013"},   {"0303", "高峰", "1014"}, {"02", "王建国", "1009"}, {"03", "赵敏", "1005"},
      {"0103", "周芳", "1007"},   {"0104", "郑丽", "1012"},
  };
  for (const auto& p : people) {
    signer_.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
    clerk_.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[2]));
  }
}

void Writer::rights() {
  const QStringList all{QStringLiteral("PactoraC"), QStringLiteral("合同信息"), QStringLiteral("统计"),
                        QStringLiteral("合同收付款统计"), QStringLiteral("合同到期提醒"),
                        QStringLiteral("合同汇总统计"), QStringLiteral("其它模块"), QStringLiteral("退出系统"),
                        QStringLiteral("退出"), QStringLiteral("注销"), QStringLiteral("关于"),
                        QStringLiteral("关于软件"), QStringLiteral("联系我们")};
  const QStringList cols{QStringLiteral("GroupID"), QStringLiteral("FormName"), QStringLiteral("Popedom")};
  auto grant = [&](const QString& group, const QString& entry, int on) {
    insert(QStringLiteral("GroupPrivilege"), cols, {group, entry, on});
  };
  // 01 everything
  for (const QString& e : all) grant(QStringLiteral("01"), e, 1);
  // 02 the contract register and the exit menu; statistics expressly denied
  for (const char* e : {"PactoraC", "合同信息", "退出系统", "退出", "注销", "关于软件", "联系我们"})
    grant(QStringLiteral("02"), QString::fromUtf8(e), 1);
  for (const char* e : {"统计", "合同收付款统计", "合同汇总统计", "合同到期提醒"})
    grant(QStringLiteral("02"), QString::fromUtf8(e), 0);
  // 03 statistics
  for (const char* e : {"统计", "合同收付款统计", "合同汇总统计", "合同到期提醒"})
    grant(QStringLiteral("03"), QString::fromUtf8(e), 1);
  // 04 the expiry reminder only
  for (const char* e : {"统计", "合同到期提醒"}) grant(QStringLiteral("04"), QString::fromUtf8(e), 1);

  // post, group, in force
  const char* const grants[][3] = {
      {"101", "01", "1"}, {"102", "02", "1"}, {"102", "03", "1"}, {"103", "02", "1"}, {"104", "02", "1"},
      {"104", "03", "1"}, {"105", "02", "1"}, {"106", "02", "1"}, {"106", "04", "1"}, {"107", "02", "1"},
      {"201", "02", "1"}, {"201", "03", "1"}, {"202", "02", "1"}, {"211", "02", "1"}, {"211", "04", "1"},
      {"212", "02", "1"}, {"212", "03", "0"}, {"221", "02", "1"}, {"221", "04", "1"}, {"231", "02", "1"},
      {"231", "04", "1"}, {"301", "02", "1"}, {"301", "03", "1"}, {"311", "02", "1"}, {"311", "04", "1"},
      {"321", "02", "1"}, {"321", "04", "1"}, {"331", "02", "1"}, {"331", "04", "1"},
  };
  for (const auto& g : grants)
    insert(QStringLiteral("岗位权限设置"),
           {QStringLiteral("岗位代号"), QStringLiteral("组代号"), QStringLiteral("授权")},
           {QString::fromUtf8(g[0]), QString::fromUtf8(g[1]), QByteArray(g[2]).toInt()});

  // the company-wide right of the general manager; the finance grant belongs to another module
  const QStringList sp{QStringLiteral("类型"), QStringLiteral("部门代号"), QStringLiteral("岗位代号")};
  insert(QStringLiteral("专项审核权限表"), sp, {QStringLiteral("Pactora"), QStringLiteral("0101"), QStringLiteral("101")});
  insert(QStringLiteral("专项审核权限表"), sp, {QStringLiteral("报销管理"), QStringLiteral("0102"), QStringLiteral("102")});

  const QStringList rm{QStringLiteral("类型"), QStringLiteral("部门代号"), QStringLiteral("岗位代号"),
                       QStringLiteral("启用提醒")};
  insert(QStringLiteral("合同提醒设置"), rm, {QStringLiteral("普通合同"), QStringLiteral("0101"), QStringLiteral("101"), 1});
  insert(QStringLiteral("合同提醒设置"), rm, {QStringLiteral("普通合同"), QStringLiteral("02"), QStringLiteral("201"), 1});
  insert(QStringLiteral("合同提醒设置"), rm, {QStringLiteral("普通合同"), QStringLiteral("0201"), QStringLiteral("211"), 1});
  insert(QStringLiteral("合同提醒设置"), rm, {QStringLiteral("普通合同"), QStringLiteral("0102"), QStringLiteral("102"), 0});

  insert(QStringLiteral("SystemSetup"), {QStringLiteral("Code"), QStringLiteral("Value")},
         {QStringLiteral("合同同步"), QStringLiteral("0")});
}

void Writer::suppliers() {
  struct Supplier {
    const char* code;
    const char* name;
    int qualified;
    QDate ended;
    const char* bank;
    const char* account;
    const char* tax;
    const char* contact;
  };
  const Supplier list[] = {
      {"G001", "上海洁美保洁服务有限公司", 1, {}, "中国工商银行上海徐汇支行", "1001260009014567890",
       "91310104MA1K4B2X7Q", "陈志强"},
      {"G002", "苏州绿源园林绿化工程有限公司", 1, {}, "中国农业银行苏州工业园区支行", "10540101040012345",
       "91320594MA1MXY3T5K", "徐海涛"},
      {"G003", "上海恒升电梯工程有限公司", 1, {}, "招商银行上海分行营业部", "121909876510601",
       "91310115MA1H8PQ63C", "韩明"},
      {"G004", "深圳市卫安秩序服务有限公司", 1, {}, "中国建设银行深圳南山支行", "44250100003600001234",
       "91440300MA5DTR8Y2W", "彭勇"},
      {"G005", "上海鑫源机电设备安装有限公司", 0, {}, "交通银行上海闵行支行", "310066726018000123456",
       "91310112MA1GB7LJ0N", "曹文斌"},
      {"G006", "杭州美庭清洁服务有限公司", 1, QDate(2022, 12, 31), "中国银行杭州西湖支行", "367658912345",
       "91330106MA2B0K6H4R", "沈丽"},
      {"G007", "深圳市青禾园林景观有限公司", 1, {}, "中国银行深圳福田支行", "769873456123",
       "91440304MA5F2NQ81U", "邓佳"},
  };
  for (const Supplier& s : list) {
    const QString code = QString::fromUtf8(s.code), name = QString::fromUtf8(s.name);
    insert(QStringLiteral("供方信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("供应商名称"), QStringLiteral("合格供方"),
            QStringLiteral("结束日期"), QStringLiteral("客户编号"), QStringLiteral("客户名称")},
           {code, name, s.qualified, date(s.ended), code, name});
    insert(QStringLiteral("供方单位基本信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("开户行"), QStringLiteral("帐号"), QStringLiteral("税号")},
           {code, QString::fromUtf8(s.bank), QString::fromUtf8(s.account), QString::fromUtf8(s.tax)});
    suppliers_.insert(code, Party{name, QString::fromUtf8(s.bank), QString::fromUtf8(s.account),
                                  QString::fromUtf8(s.tax), QString::fromUtf8(s.contact), s.qualified == 1});
  }
  const char* const assigned[][2] = {
      {"G001", "0201"}, {"G001", "0202"}, {"G001", "0203"}, {"G001", "0301"}, {"G001", "0302"}, {"G001", "0303"},
      {"G002", "0201"}, {"G002", "0202"}, {"G002", "0203"}, {"G003", "0103"}, {"G003", "0201"}, {"G003", "0202"},
      {"G003", "0203"}, {"G003", "02"},   {"G004", "0201"}, {"G004", "0203"}, {"G004", "0301"}, {"G004", "0302"},
      {"G005", "0203"}, {"G007", "0301"}, {"G007", "0302"},
  };
  for (const auto& a : assigned)
    insert(QStringLiteral("供方对应部门"), {QStringLiteral("供应商编号"), QStringLiteral("职能部门编号")},
           {QString::fromUtf8(a[0]), QString::fromUtf8(a[1])});

  // counterparties typed in the editor: owners, developers, tenants
  const char* const typed[][5] = {
      {"上海翠湖置业有限公司", "中国银行上海长宁支行", "452360789012", "91310105MA1FW2P58D", "钱文华"},
      {"上海悦享餐饮管理有限公司", "上海浦东发展银行长宁支行", "98760154800012345", "91310105MA1G3L7K2E", "冯晓"},
      {"上海金桥商务楼宇发展有限公司", "中国工商银行上海金桥支行", "1001244509000654321", "91310115MA1JT4D96X",
       "蒋立新"},
      {"上海星光传媒广告有限公司", "招商银行上海张江支行", "121912345610902", "91310115MA1K8W5R3A", "卫东"},
      {"上海冠捷机电工程有限公司", "中国建设银行上海浦东分行", "31050161393600004567", "91310115MA1HBX2E7M",
       "沈建平"},
      {"上海滨江房地产开发有限公司", "交通银行上海徐汇支行", "310066580018800765432", "91310104MA1FPQ5C2L", "杨帆"},
      {"深圳南山置地发展有限公司", "中国工商银行深圳南山支行", "4000023309200123456", "91440300MA5EKL3U8P", "朱永康"},
      {"深圳市安泊停车管理有限公司", "中国农业银行深圳科技园支行", "41005300040012345", "91440300MA5G1YH47B", "秦磊"},
      {"深圳海悦城投资管理有限公司", "中国银行深圳蛇口支行", "765432198765", "91440300MA5DN6P09F", "许志伟"},
      {"深圳市新视点广告传播有限公司", "招商银行深圳车公庙支行", "755912345610801", "91440300MA5F8R2K5J", "何静"},
      {"深圳味道餐饮连锁有限公司", "中国建设银行深圳福田支行", "44250100000900012345", "91440300MA5H3T6Q1D",
       "吕小军"},
      {"深圳荔园小区业主委员会", "中国邮政储蓄银行深圳罗湖支行", "944005010000123456", "", "施国华"},
      {"上海智维信息技术有限公司", "上海银行徐汇支行", "31654300012345678", "91310104MA1FX8L21T", "孔令辉"},
      {"上海明正律师事务所", "中国工商银行上海静安支行", "1001201209000111222", "31310000MD0123456X", "严明"},
  };
  for (const auto& t : typed)
    parties_.insert(QString::fromUtf8(t[0]), Party{QString::fromUtf8(t[0]), QString::fromUtf8(t[1]),
                                                   QString::fromUtf8(t[2]), QString::fromUtf8(t[3]),
                                                   QString::fromUtf8(t[4]), false});
}

void Writer::subjectsAndTypes() {
  const char* const subjects[][3] = {
      {"1002", "银行存款", ""},        {"1122", "应收账款", ""},       {"2202", "应付账款", ""},
      {"6001", "主营业务收入", ""},    {"600101", "物业服务收入", "6001"}, {"600102", "停车服务收入", "6001"},
      {"600103", "租赁收入", "6001"},  {"6051", "其他业务收入", ""},   {"605101", "广告位收入", "6051"},
      {"6401", "主营业务成本", ""},    {"640101", "保洁费", "6401"},   {"640102", "绿化养护费", "6401"},
      {"640103", "电梯维保费", "6401"}, {"640104", "秩序维护费", "6401"}, {"640105", "维修费", "6401"},
      {"6602", "管理费用", ""},        {"660201", "咨询费", "6602"},
  };
  for (const auto& s : subjects)
    insert(QStringLiteral("财务科目"),
           {QStringLiteral("科目代号"), QStringLiteral("科目名称"), QStringLiteral("上级科目代号")},
           {QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), textOrNull(QString::fromUtf8(s[2]))});

  // code, name, category, public, prefix, single-level, head of department first, subject
  struct Type {
    const char* code;
    const char* name;
    const char* category;
    int common;
    const char* prefix;
    int single;
    int head;
    const char* subject;
  };
  const Type types[] = {
      {"01", "物业服务合同", "收款合同", 1, "WF", 0, 1, "600101"},
      {"02", "停车场租赁合同", "收款合同", 1, "TC", 0, 0, "600102"},
      {"03", "租赁合同", "收款合同", 1, "ZL", 0, 0, "600103"},
      {"04", "保洁外包合同", "付款合同", 1, "BJ", 0, 0, "640101"},
      {"05", "电梯维保合同", "付款合同", 0, "DT", 1, 0, "640103"},
      {"06", "绿化养护合同", "付款合同", 1, "LH", 0, 0, "640102"},
      {"07", "秩序维护外包合同", "付款合同", 1, "ZX", 0, 1, "640104"},
      {"08", "广告位出租合同", "收款合同", 0, "GG", 0, 0, "605101"},
      {"09", "其他付款合同", "付款合同", 1, "", 0, 0, "6602"},
      {"10", "咨询服务合同", "付款合同", 1, "ZS", 0, 0, "660201"},
  };
  for (const Type& t : types) {
    const QString code = QString::fromUtf8(t.code);
    insert(QStringLiteral("合同类型"),
           {QStringLiteral("合同类型编号"), QStringLiteral("合同类型"), QStringLiteral("合同类别"),
            QStringLiteral("公用"), QStringLiteral("字"), QStringLiteral("单级流转"), QStringLiteral("部门主管审批"),
            QStringLiteral("对应科目")},
           {code, QString::fromUtf8(t.name), QString::fromUtf8(t.category), t.common,
            textOrNull(QString::fromUtf8(t.prefix)), t.single, t.head, QString::fromUtf8(t.subject)});
    prefix_.insert(code, QString::fromUtf8(t.prefix));
    subject_.insert(code, QString::fromUtf8(t.subject));
  }

  // the types that are not public, offered to departments
  const char* const offered[][2] = {{"0103", "05"}, {"02", "05"},   {"0201", "05"}, {"0202", "05"}, {"0203", "05"},
                                    {"0301", "05"}, {"0302", "05"}, {"0202", "08"}, {"0302", "08"}};
  for (const auto& o : offered)
    insert(QStringLiteral("合同使用部门设置"), {QStringLiteral("部门"), QStringLiteral("合同类型编号")},
           {QString::fromUtf8(o[0]), QString::fromUtf8(o[1])});

  // default routes: type, step, department, post
  const char* const steps[][4] = {
      {"01", "1", "0104", "104"}, {"01", "2", "0102", "102"}, {"01", "3", "0101", "101"},
      {"04", "1", "0104", "104"}, {"04", "2", "0102", "102"}, {"05", "1", "0103", "106"},
      {"05", "2", "0102", "102"}, {"06", "1", "0104", "104"}, {"07", "1", "0104", "104"},
      {"07", "2", "0102", "102"}, {"07", "3", "0101", "101"},
  };
  for (const auto& s : steps) {
    insert(QStringLiteral("合同类型流转路径设置"),
           {QStringLiteral("合同类型编号"), QStringLiteral("环节序号"), QStringLiteral("部门编号"),
            QStringLiteral("岗位编号")},
           {QString::fromUtf8(s[0]), QByteArray(s[1]).toInt(), QString::fromUtf8(s[2]), QString::fromUtf8(s[3])});
    route_[QString::fromUtf8(s[0])].append({QString::fromUtf8(s[2]), QString::fromUtf8(s[3])});
  }
}

QString clausesOf(const QString& type) {
  static const QHash<QString, QString> text{
      {QStringLiteral("01"),
       QStringLiteral("一、服务范围：房屋共用部位及设施设备维修养护、公共区域保洁、绿化养护、秩序维护、停车管理。\r\n"
                      "二、服务标准：按二级物业服务标准执行，业主满意度不低于85%。\r\n"
                      "三、物业服务费：按季度预收，每季度首月10日前支付。")},
      {QStringLiteral("02"),
       QStringLiteral("一、租赁标的：地面及地下停车位。\r\n二、租金按季度支付，逾期按日加收万分之五滞纳金。")},
      {QStringLiteral("03"), QStringLiteral("一、租赁用途：餐饮经营。\r\n二、租金按季度预付，押金为两个月租金。")},
      {QStringLiteral("04"),
       QStringLiteral("一、服务内容：公共区域日常保洁及垃圾清运。\r\n二、考核：每月考核一次，不合格扣减当月服务费5%。\r\n"
                      "三、付款：按月支付，凭考核结果及发票付款。")},
      {QStringLiteral("05"),
       QStringLiteral("一、维保范围：全部客梯、货梯及自动扶梯。\r\n二、响应时间：接报后30分钟内到场。\r\n"
                      "三、年检：乙方负责配合特种设备年度检验。")},
      {QStringLiteral("06"), QStringLiteral("一、养护内容：乔灌木修剪、草坪养护、病虫害防治。\r\n二、付款：按月支付。")},
      {QStringLiteral("07"), QStringLiteral("一、服务内容：门岗值守、巡逻、车辆疏导。\r\n二、人员：乙方派驻持证保安员。")},
      {QStringLiteral("08"), QStringLiteral("一、广告位：大堂及外立面广告位。\r\n二、发布内容须符合广告法规定。")},
      {QStringLiteral("09"), QStringLiteral("按双方确认的报价单执行，验收合格后付款。")},
      {QStringLiteral("10"), QStringLiteral("一、服务内容：常年法律顾问。\r\n二、费用按季度支付。")},
  };
  return text.value(type);
}

void Writer::writeContract(Contract& c) {
  if (!ok_) return;
  const QString& s = c.state;
  const bool inForce = s == QStringLiteral("履行中") || s == QStringLiteral("已中止") || s == QStringLiteral("中止") ||
                       s == QStringLiteral("履行完成");
  const bool signedUp = inForce || s == QStringLiteral("签约完成");
  const bool approved = signedUp || s == QStringLiteral("审批通过") || s == QStringLiteral("已作废") || c.flowDone;
  const bool decided = approved || s == QStringLiteral("审批未通过");
  const bool submitted = decided || s == QStringLiteral("审批中");

  // a plausible history: submitted, approved, signed, in force from the start of the term.
  // A type without route was approved on the day it was submitted.
  const bool atOnce = c.approvedAtOnce || (submitted && c.office.isEmpty() && route_.value(c.type).isEmpty());
  QDateTime submittedAt;
  QDate flowEnd, signedOn, effective, voided;
  if (atOnce) {
    flowEnd = c.approvedAtOnce ? today_.addDays(-3) : std::min(c.start.addDays(-10), today_.addDays(-4));
    submittedAt = QDateTime(flowEnd, QTime(0, 0));
  } else if (submitted) {
    submittedAt = QDateTime(std::min(c.start.addDays(-20), today_.addDays(-8)), QTime(9, 30));
    if (decided) flowEnd = c.officeEnded.isValid() ? c.officeEnded : std::min(c.start.addDays(-10), today_.addDays(-4));
  }
  if (signedUp) signedOn = std::min(c.start.addDays(-5), today_.addDays(-2));
  if (inForce) effective = c.start;
  if (s == QStringLiteral("已作废")) voided = today_.addDays(-1);

  const Party* party = nullptr;
  const QHash<QString, Party>& from = c.supplier.isEmpty() ? parties_ : suppliers_;
  const QString key = c.supplier.isEmpty() ? c.party : c.supplier;
  if (!key.isEmpty()) {
    const auto it = from.constFind(key);
    if (it == from.constEnd()) {
      ok_ = false;
      if (error_) *error_ = DbError{QStringLiteral("-1"), QStringLiteral("demo data: no counterparty ") + key};
      return;
    }
    party = &*it;
  }
  // chosen from the register: the marker and the code only for a qualified supplier
  const bool qualified = party && party->qualified;

  const Contract* link = c.renewedBy ? c.renewedBy : c.renews;
  const QStringList cols{
      QStringLiteral("合同编号"),     QStringLiteral("流水号"),         QStringLiteral("年份"),
      QStringLiteral("合同名称"),     QStringLiteral("合同类型"),       QStringLiteral("对应部门"),
      QStringLiteral("合同状态"),     QStringLiteral("合同金额"),       QStringLiteral("合同起始日期"),
      QStringLiteral("合同终止日期"), QStringLiteral("合同期限"),       QStringLiteral("字"),
      QStringLiteral("主要条款"),     QStringLiteral("对方单位"),       QStringLiteral("对方开户行"),
      QStringLiteral("对方帐号"),     QStringLiteral("对方税号"),       QStringLiteral("是否是合格供方"),
      QStringLiteral("合格供方代码"), QStringLiteral("对方签约人"),     QStringLiteral("签约人"),
      QStringLiteral("提交日期"),     QStringLiteral("行政审批编号"),   QStringLiteral("流转结束日期"),
      QStringLiteral("流转通过"),     QStringLiteral("合同签订日期"),   QStringLiteral("合同生效日期"),
      QStringLiteral("合同中止日期"), QStringLiteral("中止类别"),       QStringLiteral("中止原因"),
      QStringLiteral("违约金处理方式"), QStringLiteral("违约金"),       QStringLiteral("违约金收付日期"),
      QStringLiteral("余款勾销"),     QStringLiteral("合同续签"),       QStringLiteral("作废日期"),
      QStringLiteral("对应续约合同编号"), QStringLiteral("补充"),       QStringLiteral("主合同编号"),
      QStringLiteral("收付款计划合并"), QStringLiteral("CzyDH"),        QStringLiteral("updatedate")};
  const QVariantList values{
      c.number,
      c.serial > 0 ? QVariant(c.serial) : nullValue(),
      c.year > 0 ? QVariant(c.year) : nullValue(),
      c.name,
      c.type,
      c.dept,
      c.state,
      textOrNull(c.amount),
      date(c.start),
      date(c.end()),
      c.term > 0 ? QVariant(c.term) : nullValue(),
      textOrNull(c.unit),
      textOrNull(clausesOf(c.type)),
      party ? QVariant(party->name) : nullValue(),
      party ? textOrNull(party->bank) : nullValue(),
      party ? textOrNull(party->account) : nullValue(),
      party ? textOrNull(party->tax) : nullValue(),
      qualified ? 1 : 0,
      qualified ? QVariant(c.supplier) : nullValue(),
      party ? textOrNull(party->contact) : nullValue(),
      textOrNull(signer_.value(c.dept)),
      moment(submittedAt),
      textOrNull(c.office),
      date(flowEnd),
      decided ? QVariant(approved ? 1 : 0) : nullValue(),
      date(signedOn),
      date(effective),
      date(c.terminated),
      textOrNull(c.termKind),
      textOrNull(c.reason),
      textOrNull(c.penaltyWay),
      textOrNull(c.penalty),
      date(c.penaltyDate),
      flag(c.writeOff),
      flag(c.renew),
      date(voided),
      link ? QVariant(link->number) : nullValue(),
      c.supplement ? QVariant(1) : nullValue(),
      c.mainContract ? QVariant(c.mainContract->number) : nullValue(),
      flag(c.merge),
      textOrNull(clerk_.value(c.dept)),
      date(c.updated)};
  c.id = insertId(QStringLiteral("合同信息"), cols, values, QStringLiteral("id"));

  // the internal route's tasks of a contract that was submitted on its type's route
  if (submitted && c.office.isEmpty() && !atOnce)
    for (int step = 1; step <= route_.value(c.type).size(); ++step)
      insert(QStringLiteral("合同流转信息表"), {QStringLiteral("合同编号"), QStringLiteral("环节序号")},
             {c.number, step});
}

void Writer::receiptPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial) {
  for (int k = 0; k < count && ok_; ++k) {
    const qint64 received = k < paid ? each : k == paid ? partial : 0;
    const qint64 id = insertId(QStringLiteral("合同收款计划表"),
                               {QStringLiteral("合同编号"), QStringLiteral("收款日期"), QStringLiteral("收款金额"),
                                QStringLiteral("余额")},
                               {c.number, date(c.start.addMonths(k * stepMonths)), yuan(each), yuan(each - received)},
                               QStringLiteral("ID"));
    if (received > 0)
      insert(QStringLiteral("合同收款记录"),
             {QStringLiteral("合同收款计划ID"), QStringLiteral("收款金额"), QStringLiteral("科目代号")},
             {id, yuan(received), subject_.value(c.type)});
  }
}

void Writer::paymentPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial,
                         bool voidedTry) {
  const QStringList rec{QStringLiteral("合同付款计划ID"), QStringLiteral("付款金额"), QStringLiteral("科目代号"),
                        QStringLiteral("作废")};
  for (int k = 0; k < count && ok_; ++k) {
    const qint64 payedOut = k < paid ? each : k == paid ? partial : 0;
    const qint64 id = insertId(QStringLiteral("合同付款计划表"),
                               {QStringLiteral("合同编号"), QStringLiteral("付款日期"), QStringLiteral("付款金额"),
                                QStringLiteral("余额")},
                               {c.number, date(c.start.addMonths(k * stepMonths)), yuan(each), yuan(each - payedOut)},
                               QStringLiteral("ID"));
    if (payedOut > 0) insert(QStringLiteral("合同付款记录"), rec, {id, yuan(payedOut), subject_.value(c.type), 0});
    // a payment that was voided afterwards: it stays recorded and leaves the balance open
    if (voidedTry && k == paid) insert(QStringLiteral("合同付款记录"), rec, {id, yuan(each), subject_.value(c.type), 1});
  }
}

void Writer::milestone(const Contract& c, const QString& stage, const QString& requirement, const QDate& due,
                       const QString& result, const QString& checker, const QDate& checked) {
  insert(QStringLiteral("合同履行计划表"),
         {QStringLiteral("合同编号"), QStringLiteral("阶段"), QStringLiteral("要求"), QStringLiteral("时间节点"),
          QStringLiteral("完成情况"), QStringLiteral("检查人"), QStringLiteral("检查日期")},
         {c.number, stage, requirement, due.toString(QStringLiteral("yyyy-MM-dd")), textOrNull(result),
          textOrNull(checker), date(checked)});
}

void Writer::attachment(const Contract& c, const QString& name, const QString& text) {
  insert(QStringLiteral("合同信息附件"),
         {QStringLiteral("合同ID"), QStringLiteral("名称"), QStringLiteral("附件"), QStringLiteral("类别")},
         {c.id, name, text.toUtf8(), QStringLiteral("文件")});
}

qint64 Writer::officeDocument(const Contract& c, const QDate& ended, int approved) {
  const qint64 id = insertId(QStringLiteral("XZ文件记录"),
                             {QStringLiteral("对应合同编号"), QStringLiteral("结束日期"), QStringLiteral("是否同意")},
                             {c.number, date(ended), flag(approved)}, QStringLiteral("UniqueID"));
  // one delivery per step of the type's route
  for (int i = 0; i < route_.value(c.type).size() && ok_; ++i)
    insert(QStringLiteral("XZ文件流转情况"), {QStringLiteral("文件ID")}, {id});
  return id;
}

void Writer::contracts() {
  std::deque<Contract> all;
  auto add = [&](const char* name, const char* dept, const char* type, const char* amount, int startMonth,
                 int months, const char* state) -> Contract& {
    Contract c;
    c.name = QString::fromUtf8(name);
    c.dept = QString::fromUtf8(dept);
    c.type = QString::fromUtf8(type);
    c.amount = QString::fromUtf8(amount);
    c.start = month(startMonth);
    c.months = months;
    c.state = QString::fromUtf8(state);
    all.push_back(c);
    return all.back();
  };
  auto expired = [&](Contract& c) {
    c.terminated = c.end();
    c.termKind = QStringLiteral("合同到期");
    c.writeOff = 0;
    c.renew = 1;
    c.term = c.months;
    c.unit = QStringLiteral("月");
  };
  // a renewal created by the expiry handling, shortly before the old contract ran out
  auto renewal = [&](Contract& n, const Contract& old) {
    n.renews = &old;
    n.updated = old.end().addDays(-25);
    n.year = n.updated.year();
    n.term = old.months;
    n.unit = QStringLiteral("月");
  };

  // 翠湖花园 (华东)
  Contract& chWy = add("翠湖花园物业服务合同", "0201", "01", "3600000.00", -10, 36, "履行中");
  chWy.party = QStringLiteral("上海翠湖置业有限公司");
  chWy.no = QStringLiteral("CHWY-%1-01").arg(chWy.start.year());
  Contract& chBc = add("翠湖花园物业服务补充协议（地下车库纳入服务范围）", "0201", "01", "240000.00", -4, 30, "履行中");
  chBc.party = chWy.party;
  chBc.supplement = true;
  chBc.mainContract = &chWy;
  chBc.merge = 1;
  Contract& chTc = add("翠湖花园停车场租赁合同", "0201", "02", "180000.00", -6, 12, "履行中");
  chTc.party = chWy.party;
  Contract& chBj = add("翠湖花园保洁外包合同", "0201", "04", "456000.00", -8, 12, "履行中");
  chBj.supplier = QStringLiteral("G001");
  Contract& chDt = add("翠湖花园电梯维保合同", "0201", "05", "96000.00", -11, 12, "履行中");
  chDt.supplier = QStringLiteral("G003");
  Contract& chLh = add("翠湖花园绿化养护合同", "0201", "06", "72000.00", 1, 12, "审批中");
  chLh.supplier = QStringLiteral("G002");
  Contract& chZx = add("翠湖花园秩序维护外包合同", "0201", "07", "540000.00", 1, 12, "未提交");
  chZx.supplier = QStringLiteral("G004");
  Contract& chZl = add("翠湖花园会所租赁合同", "0201", "03", "120000.00", -3, 24, "履行中");
  chZl.party = QStringLiteral("上海悦享餐饮管理有限公司");

  // 金桥大厦
  Contract& jqWy = add("金桥大厦物业服务合同", "0202", "01", "2880000.00", -14, 24, "履行中");
  jqWy.party = QStringLiteral("上海金桥商务楼宇发展有限公司");
  jqWy.no = QStringLiteral("JQWY-%1-01").arg(jqWy.start.year());
  Contract& jqBj = add("金桥大厦保洁外包合同", "0202", "04", "312000.00", 1, 12, "签约完成");
  jqBj.supplier = QStringLiteral("G001");
  Contract& jqDtOld = add("金桥大厦电梯维保合同", "0202", "05", "150000.00", -12, 12, "履行完成");
  jqDtOld.supplier = QStringLiteral("G003");
  expired(jqDtOld);
  Contract& jqDtNew = add("金桥大厦电梯维保合同(续)", "0202", "05", "150000.00", 0, 12, "签约中");
  jqDtNew.supplier = QStringLiteral("G003");
  renewal(jqDtNew, jqDtOld);
  Contract& jqLh = add("金桥大厦绿化养护合同", "0202", "06", "36000.00", -18, 12, "中止");
  jqLh.supplier = QStringLiteral("G002");
  jqLh.terminated = month(-9).addDays(14);
  jqLh.termKind = QStringLiteral("提前解除");
  jqLh.reason = QStringLiteral("供方人员配置长期不足，经协商提前解除合同");
  jqLh.penaltyWay = QStringLiteral("收取违约金");
  jqLh.penalty = QStringLiteral("3000.00");
  jqLh.penaltyDate = month(-9).addDays(24);
  jqLh.writeOff = 1;
  jqLh.renew = 0;
  jqLh.term = 12;
  jqLh.unit = QStringLiteral("月");
  Contract& jqGg = add("金桥大厦广告位出租合同", "0202", "08", "260000.00", -5, 12, "履行中");
  jqGg.party = QStringLiteral("上海星光传媒广告有限公司");
  Contract& jqWx = add("金桥大厦空调系统维修合同", "0202", "09", "48500.00", -1, 3, "审批通过");
  jqWx.party = QStringLiteral("上海冠捷机电工程有限公司");
  jqWx.approvedAtOnce = true;

  // 滨江花园
  Contract& bjWy = add("滨江花园物业服务合同", "0203", "01", "1980000.00", -20, 36, "履行中");
  bjWy.party = QStringLiteral("上海滨江房地产开发有限公司");
  Contract& bjBj = add("滨江花园保洁外包合同", "0203", "04", "288000.00", -13, 12, "已中止");
  bjBj.supplier = QStringLiteral("G001");
  bjBj.terminated = month(-2).addDays(9);
  bjBj.reason = QStringLiteral("服务质量考核连续三个月不合格");
  Contract& bjDt = add("滨江花园电梯维保合同", "0203", "05", "110000.00", 2, 12, "审批未通过");
  bjDt.supplier = QStringLiteral("G005");  // in the register, but not a qualified supplier
  Contract& bjZx = add("滨江花园秩序维护外包合同", "0203", "07", "620000.00", 1, 12, "审批中");
  bjZx.supplier = QStringLiteral("G004");
  Contract& bjLh = add("滨江花园绿化养护合同", "0203", "06", "54000.00", 1, 12, "审批中");
  bjLh.supplier = QStringLiteral("G002");

  // 南山花园 (华南)
  Contract& nsWy = add("南山花园物业服务合同", "0301", "01", "2400000.00", -9, 24, "履行中");
  nsWy.party = QStringLiteral("深圳南山置地发展有限公司");
  nsWy.no = QStringLiteral("NSWY-%1-01").arg(nsWy.start.year());
  Contract& nsBj = add("南山花园保洁外包合同", "0301", "04", "264000.00", -7, 12, "履行中");
  nsBj.supplier = QStringLiteral("G001");
  Contract& nsZx = add("南山花园秩序维护外包合同", "0301", "07", "480000.00", -10, 12, "履行中");
  nsZx.supplier = QStringLiteral("G004");
  Contract& nsDt = add("南山花园电梯维保合同", "0301", "05", "84000.00", -12, 12, "履行中");
  nsDt.supplier = QStringLiteral("G003");
  Contract& nsTc = add("南山花园停车场租赁合同", "0301", "02", "96000.00", 1, 12, "未提交");
  nsTc.party = QStringLiteral("深圳市安泊停车管理有限公司");
  Contract& nsLh = add("南山花园绿化养护合同", "0301", "06", "60000.00", -1, 12, "已作废");
  nsLh.supplier = QStringLiteral("G007");

  // 海悦城商业广场
  Contract& hyWy = add("海悦城商业广场物业服务合同", "0302", "01", "5400000.00", -6, 36, "履行中");
  hyWy.party = QStringLiteral("深圳海悦城投资管理有限公司");
  hyWy.no = QStringLiteral("HYWY-%1-01").arg(hyWy.start.year());
  Contract& hyGg = add("海悦城广告位出租合同", "0302", "08", "360000.00", -3, 12, "履行中");
  hyGg.party = QStringLiteral("深圳市新视点广告传播有限公司");
  Contract& hyZl = add("海悦城商铺租赁合同", "0302", "03", "450000.00", -8, 36, "履行中");
  hyZl.party = QStringLiteral("深圳味道餐饮连锁有限公司");
  Contract& hyBj = add("海悦城保洁外包合同", "0302", "04", "720000.00", 2, 12, "审批通过");
  hyBj.supplier = QStringLiteral("G001");
  Contract& hyDtOld = add("海悦城电梯维保合同", "0302", "05", "340000.00", -12, 12, "履行完成");
  hyDtOld.supplier = QStringLiteral("G003");
  expired(hyDtOld);
  Contract& hyDtNew = add("海悦城电梯维保合同(续)", "0302", "05", "340000.00", 0, 12, "签约中");
  hyDtNew.supplier = QStringLiteral("G003");
  hyDtNew.flowDone = true;
  renewal(hyDtNew, hyDtOld);

  // 荔园小区
  Contract& lyWy = add("荔园小区物业服务合同", "0303", "01", "960000.00", -2, 24, "履行中");
  lyWy.party = QStringLiteral("深圳荔园小区业主委员会");
  Contract& lyBj = add("荔园小区保洁外包合同", "0303", "04", "168000.00", 0, 12, "签约完成");
  lyBj.supplier = QStringLiteral("G001");

  // regions and head office
  Contract& hdDt = add("华东区域电梯年检配合服务框架合同", "02", "05", "200000.00", -3, 12, "履行中");
  hdDt.supplier = QStringLiteral("G003");
  Contract& hnPx = add("华南区域秩序维护培训服务合同", "03", "07", "65000.00", -4, 6, "履行中");
  hnPx.supplier = QStringLiteral("G004");
  Contract& hnPx2 = add("华南区域秩序维护培训服务合同", "03", "07", "65000.00", 2, 6, "未提交");
  hnPx2.supplier = QStringLiteral("G004");
  hnPx.renewedBy = &hnPx2;
  Contract& gcXt = add("设备设施维保管理系统采购合同", "0103", "09", "85000.00", -5, 12, "履行中");
  gcXt.party = QStringLiteral("上海智维信息技术有限公司");
  Contract& hyFw = add("常年法律顾问服务合同", "0104", "10", "120000.00", -6, 12, "履行中");
  hyFw.party = QStringLiteral("上海明正律师事务所");
  Contract& jqBc = add("金桥大厦物业服务补充协议（服务费调整）", "0202", "01", "-96000.00", 1, 9, "未提交");
  jqBc.party = jqWy.party;
  jqBc.supplement = true;
  jqBc.mainContract = &jqWy;
  jqBc.merge = 0;

  // numbers: typed ones as they are, the others from the type's prefix and one serial over the
  // whole table; the expiry handling's renewals by year
  int serial = 0;
  QHash<int, int> perYear;
  for (Contract& c : all) {
    if (!c.no.isEmpty()) {
      c.number = c.no;
    } else if (c.renews) {
      c.serial = ++perYear[c.year];
      c.number = QStringLiteral("%1-%2").arg(c.year).arg(c.serial, 7, 10, QLatin1Char('0'));
    } else {
      c.serial = ++serial;
      c.number = prefix_.value(c.type) + QStringLiteral("-%1").arg(c.serial, 8, 10, QLatin1Char('0'));
    }
  }

  // office documents: one still running, one finished and approved (the next login copies it
  // back), one rejected and copied back already
  bjZx.office = QString::number(officeDocument(bjZx, {}, -1));
  const qint64 approvedDoc = officeDocument(bjLh, today_.addDays(-1), 1);
  bjLh.office = QString::number(approvedDoc);
  bjDt.officeEnded = today_.addDays(-6);
  bjDt.office = QString::number(officeDocument(bjDt, bjDt.officeEnded, 0));
  insert(QStringLiteral("XZ文件附件"),
         {QStringLiteral("行政文件ID"), QStringLiteral("附件标题"), QStringLiteral("扩展名"), QStringLiteral("附件内容")},
         {approvedDoc, QStringLiteral("会签意见汇总"), QStringLiteral("txt"),
          QStringLiteral("合约法务部：同意。\r\n财务部：同意，按月付款。\r\n").toUtf8()});

  for (Contract& c : all) writeContract(c);

  // schedules and what was received or paid against them
  receiptPlan(chWy, 12, 3, 30000000, 3, 10000000);
  receiptPlan(chBc, 4, 3, 6000000, 1);
  receiptPlan(chTc, 4, 3, 4500000, 2, 2500000);
  paymentPlan(chBj, 12, 1, 3800000, 7, 0, true);
  paymentPlan(chDt, 4, 3, 2400000, 3);
  receiptPlan(jqWy, 24, 1, 12000000, 13);
  paymentPlan(jqDtOld, 4, 3, 3750000, 4);
  paymentPlan(jqLh, 12, 1, 300000, 9);
  receiptPlan(nsWy, 8, 3, 30000000, 2, 18000000);
  paymentPlan(nsBj, 12, 1, 2200000, 6);
  paymentPlan(nsZx, 4, 3, 12000000, 3, 6000000);
  paymentPlan(bjBj, 12, 1, 2400000, 11);
  receiptPlan(hyWy, 12, 3, 45000000, 2);
  receiptPlan(hyGg, 2, 6, 18000000, 1);
  paymentPlan(hyDtOld, 4, 3, 8500000, 4);
  receiptPlan(lyWy, 24, 1, 4000000, 1);
  paymentPlan(hdDt, 4, 3, 5000000, 1);
  paymentPlan(hyFw, 4, 3, 3000000, 2);

  // milestones
  milestone(chWy, QStringLiteral("承接查验"), QStringLiteral("完成共用部位及设施设备承接查验，资料移交清单双方签字"),
            chWy.start, QStringLiteral("已完成，遗留问题12项已移交开发商整改"), QStringLiteral("马晓东"),
            chWy.start.addDays(10));
  milestone(chWy, QStringLiteral("首季度考核"), QStringLiteral("业主满意度不低于85%\r\n投诉处理及时率100%"),
            chWy.start.addMonths(3), QStringLiteral("满意度88%，达标"), QStringLiteral("王建国"),
            chWy.start.addMonths(3).addDays(5));
  milestone(chWy, QStringLiteral("年度考核"), QStringLiteral("按二级服务标准进行年度综合考核"), chWy.start.addMonths(12),
            QString(), QString(), {});
  milestone(hyWy, QStringLiteral("开业保障"), QStringLiteral("商场开业前完成保洁开荒、消防联动测试"), hyWy.start,
            QStringLiteral("已完成"), QStringLiteral("何俊"), hyWy.start.addDays(3));
  milestone(hyWy, QStringLiteral("半年度考核"), QStringLiteral("商户满意度不低于90%"), hyWy.start.addMonths(6),
            QString(), QString(), {});
  milestone(chBj, QStringLiteral("月度考核"), QStringLiteral("每月25日前完成保洁质量考核，考核结果作为付款依据"),
            chBj.start.addMonths(1).addDays(24), QStringLiteral("连续合格"), QStringLiteral("李娜"),
            chBj.start.addMonths(1).addDays(24));

  attachment(chWy, QStringLiteral("物业服务合同要点.txt"),
             QStringLiteral("翠湖花园物业服务合同要点\r\n服务期限三年，物业服务费按季度预收。\r\n"));
  attachment(jqWy, QStringLiteral("金桥大厦物业服务合同要点.txt"),
             QStringLiteral("金桥大厦物业服务合同要点\r\n服务期限两年，物业服务费按月收取。\r\n"));
  // unit rows of the contract kept by the suite's property module
  for (int i = 0; i < 2; ++i) insert(QStringLiteral("合同单元信息"), {QStringLiteral("合同ID")}, {chWy.id});
}

}  // namespace

bool fillDemoData(DbError* error) {
  Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return false;
  }
  Writer w(error);
  w.organisation();
  w.rights();
  w.suppliers();
  w.subjectsAndTypes();
  w.contracts();
  if (!w.ok()) return false;
  for (auto part : {demo::approval, demo::schedules, demo::receipts, demo::bills, demo::billsVat,
                    demo::billsSubjects, demo::billQuery, demo::payments, demo::paymentsView,
                    demo::statistics})
    if (!part(error)) return false;
  if (t.commit()) return true;
  if (error) *error = t.error();
  return false;
}

}  // namespace db
