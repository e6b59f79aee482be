/*
 * Fills the database with the demo company in one transaction. fillDemoData() runs the steps of
 * Writer in a fixed order, then the part functions, and commits only when all have succeeded. The
 * steps defined here insert rows and also keep in hashes what contracts() looks up later: signers,
 * clerks, counterparties, number prefixes, subjects and routes. Writer's steps return nothing and
 * report failure through ok(), while the parts return false. Codes of departments, posts and types
 * tie the tables together, so a code changed in one list must be changed in the others.
 */
#include "db/demo_data.h"

#include "db/demo_parts.h"
#include "db/demo_writer.h"

// The demo company: a property-management company with a head office, two regions and their
// projects, the posts and rights of its staff, its suppliers, and about forty contracts in every
// state. Dates are laid out around the day the demo is built, so that some instalments are due,
// some contracts expire soon and some have run out.

namespace db::demo {

// Inserts codes before the rows that use them: categories, departments, hierarchy, offices, posts,
// employees, assignments. It also fills signer_ and clerk_, which writeContract() reads by
// department.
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
    // An empty date means still open. Only 0106 has ended, on the same day as its link to the
    // parent.
    QDate ended;
  };
  // The codes look nested, but the hierarchy does not follow from them: 02 and 03 hang under 01,
  // and 0203 was once under 03. The parent stands only in the links below.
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
  // Indexed by the number of the category code: "03" becomes 3 and gives 管理项目. Slot 0 is empty, as
  // the codes start at 1. A new category needs an entry here too, or the index runs past the end.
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
  // A department may have several rows whose periods do not overlap: 0203 is under 03 until
  // 2021-06-30 and under 02 from 2021-07-01. The periods join without a gap when both end days are
  // counted in.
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
           {QString::fromUtf8(l.code), l.parent ? QVariant(QString::fromUtf8(l.parent)) : nullValue(), date(l.from),
            date(l.until)});

  // management offices of the projects; 荔园小区 has none yet, so its region does not see it
  const char* const offices[][2] = {{"01", "0201"}, {"02", "0202"}, {"03", "0203"}, {"04", "0301"}, {"05", "0302"}};
  // billsVat() later updates the rows 01 to 04 by gyd_dh, so the codes must agree; an UPDATE that
  // matches no row is no error in SQL.
  for (const auto& o : offices)
    insert(QStringLiteral("设置管理处"), {QStringLiteral("gyd_dh"), QStringLiteral("对应部门代号")},
           {QString::fromUtf8(o[0]), QString::fromUtf8(o[1])});

  const QStringList pcat{QStringLiteral("岗位类别编号"), QStringLiteral("岗位类别名称")};
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("01"), QStringLiteral("公司领导")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("02"), QStringLiteral("部门负责人")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("03"), QStringLiteral("项目负责人")});
  insert(QStringLiteral("岗位类别"), pcat, {QStringLiteral("04"), QStringLiteral("业务专员")});

  // Code, name, department, category. Names repeat, 项目经理 for example stands in six departments, so
  // other tables refer to a post by its code.
  const char* const posts[][4] = {
      {"101", "总经理", "0101", "01"},   {"102", "财务经理", "0102", "02"},     {"103", "出纳", "0102", "04"},
      {"104", "合约主管", "0104", "02"}, {"105", "合约专员", "0104", "04"},     {"106", "工程经理", "0103", "02"},
      {"107", "人事专员", "0105", "04"}, {"201", "华东区域总经理", "02", "01"}, {"202", "区域合同管理员", "02", "04"},
      {"211", "项目经理", "0201", "03"}, {"212", "合同管理员", "0201", "04"},   {"221", "项目经理", "0202", "03"},
      {"231", "项目经理", "0203", "03"}, {"301", "华南区域总经理", "03", "01"}, {"311", "项目经理", "0301", "03"},
      {"312", "客服主管", "0301", "04"}, {"321", "项目经理", "0302", "03"},     {"331", "项目经理", "0303", "03"},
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
  // 1004 has left, yet the assignment below has no end date, so an open assignment alone does not
  // prove that somebody is still employed.
  const Employee employees[] = {
      {"1001", "王建国", {}}, {"1002", "李娜", {}}, {"1003", "刘洋", {}},   {"1004", "陈静", QDate(2024, 3, 31)},
      {"1005", "赵敏", {}},   {"1006", "孙磊", {}}, {"1007", "周芳", {}},   {"1008", "吴刚", {}},
      {"1009", "郑丽", {}},   {"1010", "黄强", {}}, {"1011", "马晓东", {}}, {"1012", "林小红", {}},
      {"1013", "何俊", {}},   {"1014", "高峰", {}}, {"1015", "罗婷", {}},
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
  // Shows several posts per person: 1001 has 101 as main and 201 as further post, the second post
  // of 1003 has a null marker, and 1006 left 321 on 2023-06-30 and holds 311.
  const Assignment assignments[] = {
      {"1001", "101", 1, {}},  {"1001", "201", 0, {}}, {"1002", "212", 1, {}}, {"1003", "102", 1, {}},
      {"1003", "103", -1, {}}, {"1004", "107", 1, {}}, {"1005", "301", 1, {}}, {"1006", "321", 1, QDate(2023, 6, 30)},
      {"1006", "311", 1, {}},  {"1007", "106", 1, {}}, {"1008", "221", 1, {}}, {"1009", "104", 1, {}},
      {"1009", "202", 0, {}},  {"1010", "231", 1, {}}, {"1011", "211", 1, {}}, {"1012", "105", 1, {}},
      {"1013", "321", 1, {}},  {"1014", "331", 1, {}}, {"1015", "312", 1, {}},
  };
  for (const Assignment& a : assignments)
    insert(QStringLiteral("岗位员工new"),
           {QStringLiteral("员工代号"), QStringLiteral("岗位代号"), QStringLiteral("主要岗位"),
            QStringLiteral("离岗日期")},
           {QString::fromUtf8(a.employee), QString::fromUtf8(a.post), flag(a.main), date(a.ended)});

  // who signs and who types the contracts of a department
  const char* const people[][3] = {
      {"0201", "马晓东", "1002"}, {"0202", "吴刚", "1008"}, {"0203", "黄强", "1010"}, {"0301", "孙磊", "1006"},
      {"0302", "何俊", "1013"},   {"0303", "高峰", "1014"}, {"02", "王建国", "1009"}, {"03", "赵敏", "1005"},
      {"0103", "周芳", "1007"},   {"0104", "郑丽", "1012"},
  };
  // Keyed by department code. The signer is kept by name, the clerk by employee number. A
  // department without an entry gives an empty string in writeContract(); the ten here cover each
  // department used in contracts().
  for (const auto& p : people) {
    signer_.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
    clerk_.insert(QString::fromUtf8(p[0]), QString::fromUtf8(p[2]));
  }
}

// Rights come in two layers: a group has rows per menu entry, and a post is given groups. Both
// layers carry a switch, so a row can also say no.
void Writer::rights() {
  // Granted as a whole to group 01. The other groups name their entries one by one, so an entry
  // added here reaches only group 01.
  const QStringList all{
      QStringLiteral("PactoraC"),       QStringLiteral("合同信息"),     QStringLiteral("统计"),
      QStringLiteral("合同收付款统计"), QStringLiteral("合同到期提醒"), QStringLiteral("合同汇总统计"),
      QStringLiteral("其它模块"),       QStringLiteral("退出系统"),     QStringLiteral("退出"),
      QStringLiteral("注销"),           QStringLiteral("关于"),         QStringLiteral("关于软件"),
      QStringLiteral("联系我们")};
  const QStringList cols{QStringLiteral("GroupID"), QStringLiteral("FormName"), QStringLiteral("Popedom")};
  auto grant = [&](const QString& group, const QString& entry, int on) {
    insert(QStringLiteral("GroupPrivilege"), cols, {group, entry, on});
  };
  // 01 everything
  for (const QString& e : all) grant(QStringLiteral("01"), e, 1);
  // 02 the contract register and the exit menu; statistics expressly denied
  for (const char* e : {"PactoraC", "合同信息", "退出系统", "退出", "注销", "关于软件", "联系我们"})
    grant(QStringLiteral("02"), QString::fromUtf8(e), 1);
  // A denial is a row with 0, not a missing row. Post 102 holds groups 02 and 03 and so has both 0
  // and 1 for 统计; 104, 201 and 301 are in the same position.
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
  // Post 212 has group 03 with 0, so the third value must be tested and not just the presence of
  // the pair.
  for (const auto& g : grants)
    insert(QStringLiteral("岗位权限设置"),
           {QStringLiteral("岗位代号"), QStringLiteral("组代号"), QStringLiteral("授权")},
           {QString::fromUtf8(g[0]), QString::fromUtf8(g[1]), QByteArray(g[2]).toInt()});

  // the company-wide right of the general manager; the finance grant belongs to another module
  const QStringList sp{QStringLiteral("类型"), QStringLiteral("部门代号"), QStringLiteral("岗位代号")};
  insert(QStringLiteral("专项审核权限表"), sp,
         {QStringLiteral("Pactora"), QStringLiteral("0101"), QStringLiteral("101")});
  insert(QStringLiteral("专项审核权限表"), sp,
         {QStringLiteral("报销管理"), QStringLiteral("0102"), QStringLiteral("102")});

  // The department in each row is that of the post, for example 02 for 201. Post 102 is listed
  // with 0, again a row that is present but switched off.
  const QStringList rm{QStringLiteral("类型"), QStringLiteral("部门代号"), QStringLiteral("岗位代号"),
                       QStringLiteral("启用提醒")};
  insert(QStringLiteral("合同提醒设置"), rm,
         {QStringLiteral("普通合同"), QStringLiteral("0101"), QStringLiteral("101"), 1});
  insert(QStringLiteral("合同提醒设置"), rm,
         {QStringLiteral("普通合同"), QStringLiteral("02"), QStringLiteral("201"), 1});
  insert(QStringLiteral("合同提醒设置"), rm,
         {QStringLiteral("普通合同"), QStringLiteral("0201"), QStringLiteral("211"), 1});
  insert(QStringLiteral("合同提醒设置"), rm,
         {QStringLiteral("普通合同"), QStringLiteral("0102"), QStringLiteral("102"), 0});

  insert(QStringLiteral("SystemSetup"), {QStringLiteral("Code"), QStringLiteral("Value")},
         {QStringLiteral("合同同步"), QStringLiteral("0")});
}

// Fills the two registers that writeContract() searches: suppliers_ is keyed by code and parties_
// by full name, just as contracts() refers to them.
void Writer::suppliers() {
  struct Supplier {
    const char* code;
    const char* name;
    int qualified;
    // Goes only into 供方信息; suppliers_ does not keep it, so writeContract() cannot tell that a
    // supplier has ended.
    QDate ended;
    const char* bank;
    const char* account;
    const char* tax;
    const char* contact;
  };
  // Two entries differ from the rest: G005 is not qualified, and G006 ended in 2022 and is
  // assigned to no department below.
  const Supplier list[] = {
      {"G001",
       "上海洁美保洁服务有限公司",
       1,
       {},
       "中国工商银行上海徐汇支行",
       "1001260009014567890",
       "91310104MA1K4B2X7Q",
       "陈志强"},
      {"G002",
       "苏州绿源园林绿化工程有限公司",
       1,
       {},
       "中国农业银行苏州工业园区支行",
       "10540101040012345",
       "91320594MA1MXY3T5K",
       "徐海涛"},
      {"G003",
       "上海恒升电梯工程有限公司",
       1,
       {},
       "招商银行上海分行营业部",
       "121909876510601",
       "91310115MA1H8PQ63C",
       "韩明"},
      {"G004",
       "深圳市卫安秩序服务有限公司",
       1,
       {},
       "中国建设银行深圳南山支行",
       "44250100003600001234",
       "91440300MA5DTR8Y2W",
       "彭勇"},
      {"G005",
       "上海鑫源机电设备安装有限公司",
       0,
       {},
       "交通银行上海闵行支行",
       "310066726018000123456",
       "91310112MA1GB7LJ0N",
       "曹文斌"},
      {"G006", "杭州美庭清洁服务有限公司", 1, QDate(2022, 12, 31), "中国银行杭州西湖支行", "367658912345",
       "91330106MA2B0K6H4R", "沈丽"},
      {"G007",
       "深圳市青禾园林景观有限公司",
       1,
       {},
       "中国银行深圳福田支行",
       "769873456123",
       "91440304MA5F2NQ81U",
       "邓佳"},
  };
  // Each supplier goes to three places: the register, a separate table for the bank details, and
  // suppliers_ for the contracts. The contact is kept only in suppliers_ and reaches the database
  // with the contract row.
  for (const Supplier& s : list) {
    const QString code = QString::fromUtf8(s.code), name = QString::fromUtf8(s.name);
    insert(QStringLiteral("供方信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("供应商名称"), QStringLiteral("合格供方"),
            QStringLiteral("结束日期"), QStringLiteral("客户编号"), QStringLiteral("客户名称")},
           {code, name, s.qualified, date(s.ended), code, name});
    insert(QStringLiteral("供方单位基本信息"),
           {QStringLiteral("供应商编号"), QStringLiteral("开户行"), QStringLiteral("帐号"), QStringLiteral("税号")},
           {code, QString::fromUtf8(s.bank), QString::fromUtf8(s.account), QString::fromUtf8(s.tax)});
    // The order must match the members of Party: name, bank, account, tax, contact, qualified.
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
      {"上海冠捷机电工程有限公司", "中国建设银行上海浦东分行", "31050161393600004567", "91310115MA1HBX2E7M", "沈建平"},
      {"上海滨江房地产开发有限公司", "交通银行上海徐汇支行", "310066580018800765432", "91310104MA1FPQ5C2L", "杨帆"},
      {"深圳南山置地发展有限公司", "中国工商银行深圳南山支行", "4000023309200123456", "91440300MA5EKL3U8P", "朱永康"},
      {"深圳市安泊停车管理有限公司", "中国农业银行深圳科技园支行", "41005300040012345", "91440300MA5G1YH47B", "秦磊"},
      {"深圳海悦城投资管理有限公司", "中国银行深圳蛇口支行", "765432198765", "91440300MA5DN6P09F", "许志伟"},
      {"深圳市新视点广告传播有限公司", "招商银行深圳车公庙支行", "755912345610801", "91440300MA5F8R2K5J", "何静"},
      {"深圳味道餐饮连锁有限公司", "中国建设银行深圳福田支行", "44250100000900012345", "91440300MA5H3T6Q1D", "吕小军"},
      {"深圳荔园小区业主委员会", "中国邮政储蓄银行深圳罗湖支行", "944005010000123456", "", "施国华"},
      {"上海智维信息技术有限公司", "上海银行徐汇支行", "31654300012345678", "91310104MA1FX8L21T", "孔令辉"},
      {"上海明正律师事务所", "中国工商银行上海静安支行", "1001201209000111222", "31310000MD0123456X", "严明"},
  };
  // No register row is written here; these parties reach the contract table through the contracts
  // that name them. The name must match the one in contracts() character for character, or
  // writeContract() stops with an error. The last value is false, so such contracts store 0 and no
  // supplier code.
  for (const auto& t : typed)
    parties_.insert(QString::fromUtf8(t[0]),
                    Party{QString::fromUtf8(t[0]), QString::fromUtf8(t[1]), QString::fromUtf8(t[2]),
                          QString::fromUtf8(t[3]), QString::fromUtf8(t[4]), false});
}

// Must run before contracts(): prefix_ feeds the contract numbers, subject_ the receipt and
// payment records, and route_ decides whether a contract passes through steps or counts as
// approved on the day of submission.
void Writer::subjectsAndTypes() {
  const char* const subjects[][3] = {
      {"1002", "银行存款", ""},         {"1122", "应收账款", ""},           {"2202", "应付账款", ""},
      {"6001", "主营业务收入", ""},     {"600101", "物业服务收入", "6001"}, {"600102", "停车服务收入", "6001"},
      {"600103", "租赁收入", "6001"},   {"6051", "其他业务收入", ""},       {"605101", "广告位收入", "6051"},
      {"6401", "主营业务成本", ""},     {"640101", "保洁费", "6401"},       {"640102", "绿化养护费", "6401"},
      {"640103", "电梯维保费", "6401"}, {"640104", "秩序维护费", "6401"},   {"640105", "维修费", "6401"},
      {"6602", "管理费用", ""},         {"660201", "咨询费", "6602"},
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
    // One of the subject codes above; receiptPlan() and paymentPlan() write it on each record of a
    // contract of this type.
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
    insert(
        QStringLiteral("合同类型"),
        {QStringLiteral("合同类型编号"), QStringLiteral("合同类型"), QStringLiteral("合同类别"), QStringLiteral("公用"),
         QStringLiteral("字"), QStringLiteral("单级流转"), QStringLiteral("部门主管审批"), QStringLiteral("对应科目")},
        {code, QString::fromUtf8(t.name), QString::fromUtf8(t.category), t.common,
         textOrNull(QString::fromUtf8(t.prefix)), t.single, t.head, QString::fromUtf8(t.subject)});
    prefix_.insert(code, QString::fromUtf8(t.prefix));
    subject_.insert(code, QString::fromUtf8(t.subject));
  }

  // the types that are not public, offered to departments
  const char* const offered[][2] = {{"0103", "05"}, {"02", "05"},   {"0201", "05"}, {"0202", "05"}, {"0203", "05"},
                                    {"0301", "05"}, {"0302", "05"}, {"0202", "08"}, {"0302", "08"}};
  // Covers each department that has a contract of type 05 or 08 in contracts(). writeContract()
  // does not check this, so a new one elsewhere needs its row added by hand.
  for (const auto& o : offered)
    insert(QStringLiteral("合同使用部门设置"), {QStringLiteral("部门"), QStringLiteral("合同类型编号")},
           {QString::fromUtf8(o[0]), QString::fromUtf8(o[1])});

  // default routes: type, step, department, post
  const char* const steps[][4] = {
      {"01", "1", "0104", "104"}, {"01", "2", "0102", "102"}, {"01", "3", "0101", "101"}, {"04", "1", "0104", "104"},
      {"04", "2", "0102", "102"}, {"05", "1", "0103", "106"}, {"05", "2", "0102", "102"}, {"06", "1", "0104", "104"},
      {"07", "1", "0104", "104"}, {"07", "2", "0102", "102"}, {"07", "3", "0101", "101"},
  };
  for (const auto& s : steps) {
    insert(QStringLiteral("合同类型流转路径设置"),
           {QStringLiteral("合同类型编号"), QStringLiteral("环节序号"), QStringLiteral("部门编号"),
            QStringLiteral("岗位编号")},
           {QString::fromUtf8(s[0]), QByteArray(s[1]).toInt(), QString::fromUtf8(s[2]), QString::fromUtf8(s[3])});
    // The steps of a type must be listed in order from 1 without gaps, because writeContract()
    // counts from 1 to the length of this list and does not read the stored step. Types 02, 03,
    // 08, 09 and 10 have no steps; value() returns an empty list for them, which means approval at
    // once.
    route_[QString::fromUtf8(s[0])].append({QString::fromUtf8(s[2]), QString::fromUtf8(s[3])});
  }
}

}  // namespace db::demo

namespace db {

// error may be null. Returns true only after a successful commit; the other ways out leave without
// one.
bool fillDemoData(DbError* error) {
  Transaction t;
  if (!t.ok()) {
    if (error) *error = t.error();
    return false;
  }
  demo::Writer w(error);
  // contracts() must be the last of the five: it needs the hashes filled by organisation(),
  // suppliers() and subjectsAndTypes(). rights() fills none and only has to agree with the post
  // codes.
  w.organisation();
  w.rights();
  w.suppliers();
  w.subjectsAndTypes();
  w.contracts();
  // The steps return nothing, so this is where their failure is seen, before the parts add rows of
  // their own.
  if (!w.ok()) return false;
  for (auto part : {demo::approval, demo::schedules, demo::receipts, demo::bills, demo::billsVat, demo::billsSubjects,
                    demo::billQuery, demo::payments, demo::paymentsView, demo::statistics})
    if (!part(error)) return false;
  // The commit can fail even though each part returned true, so its error is fetched from the
  // transaction.
  if (t.commit()) return true;
  if (error) *error = t.error();
  return false;
}

}  // namespace db
