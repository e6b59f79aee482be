/*
 * Builds the contracts in memory, then writes them and the rows that hang on them. contracts()
 * collects them in a list, links renewals and supplements by pointer, gives out the numbers,
 * creates the office documents and only then calls writeContract(), which works out the dates from
 * the state and keeps the new row id. Instalments, milestones and attachments follow, as they need
 * that number or id. The hashes for counterparties, prefixes, routes, subjects, signers and clerks
 * must be filled before. A failure shows in the shared ok_, not in a return value.
 */
#include "db/demo_writer.h"

#include <algorithm>
#include <deque>

// The demo company's contracts: their history, schedules, milestones and office documents.

namespace db::demo {
namespace {

// Keyed by the type codes 01 to 10 that subjectsAndTypes() inserts. A type without an entry here
// gives an empty string, which writeContract() passes through textOrNull().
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
       QStringLiteral(
           "一、服务内容：公共区域日常保洁及垃圾清运。\r\n二、考核：每月考核一次，不合格扣减当月服务费5%。\r\n"
           "三、付款：按月支付，凭考核结果及发票付款。")},
      {QStringLiteral("05"),
       QStringLiteral("一、维保范围：全部客梯、货梯及自动扶梯。\r\n二、响应时间：接报后30分钟内到场。\r\n"
                      "三、年检：乙方负责配合特种设备年度检验。")},
      {QStringLiteral("06"),
       QStringLiteral("一、养护内容：乔灌木修剪、草坪养护、病虫害防治。\r\n二、付款：按月支付。")},
      {QStringLiteral("07"),
       QStringLiteral("一、服务内容：门岗值守、巡逻、车辆疏导。\r\n二、人员：乙方派驻持证保安员。")},
      {QStringLiteral("08"), QStringLiteral("一、广告位：大堂及外立面广告位。\r\n二、发布内容须符合广告法规定。")},
      {QStringLiteral("09"), QStringLiteral("按双方确认的报价单执行，验收合格后付款。")},
      {QStringLiteral("10"), QStringLiteral("一、服务内容：常年法律顾问。\r\n二、费用按季度支付。")},
  };
  return text.value(type);
}

}  // namespace

// Takes the contract by non-const reference because the id of the inserted row is stored in it for
// attachment() and the unit rows. Call it only when each contract has its number, since the row
// also stores the numbers of linked contracts.
void Writer::writeContract(Contract& c) {
  if (!ok_) return;
  const QString& s = c.state;
  // The five flags nest: in force implies signed, signed implies approved, approved implies
  // decided, decided implies submitted. So 履行中 sets all five, 审批通过 the last three, 审批中 only the
  // last and 未提交 none. 已中止 and 中止 both count as in force, because such a contract did start.
  const bool inForce = s == QStringLiteral("履行中") || s == QStringLiteral("已中止") || s == QStringLiteral("中止") ||
                       s == QStringLiteral("履行完成");
  const bool signedUp = inForce || s == QStringLiteral("签约完成");
  // A voided contract counts as approved but not as signed. flowDone covers 签约中, which is in none
  // of these lists: with the flag such a contract has a finished approval, without it not even a
  // submission date.
  const bool approved = signedUp || s == QStringLiteral("审批通过") || s == QStringLiteral("已作废") || c.flowDone;
  const bool decided = approved || s == QStringLiteral("审批未通过");
  const bool submitted = decided || s == QStringLiteral("审批中");

  // a plausible history: submitted, approved, signed, in force from the start of the term.
  // A type without route was approved on the day it was submitted.
  const bool atOnce = c.approvedAtOnce || (submitted && c.office.isEmpty() && route_.value(c.type).isEmpty());
  QDateTime submittedAt;
  QDate flowEnd, signedOn, effective, voided;
  if (atOnce) {
    // std::min keeps the history in the past. A contract that began 60 days ago was approved 70
    // days ago; for one that starts in 20 days, start minus 10 would lie ahead, so today minus 4
    // is taken.
    flowEnd = c.approvedAtOnce ? today_.addDays(-3) : std::min(c.start.addDays(-10), today_.addDays(-4));
    submittedAt = QDateTime(flowEnd, QTime(0, 0));
  } else if (submitted) {
    submittedAt = QDateTime(std::min(c.start.addDays(-20), today_.addDays(-8)), QTime(9, 30));
    // The end date of an office document wins, so that contract and document agree: bjDt has today
    // minus 6 in both.
    if (decided) flowEnd = c.officeEnded.isValid() ? c.officeEnded : std::min(c.start.addDays(-10), today_.addDays(-4));
  }
  if (signedUp) signedOn = std::min(c.start.addDays(-5), today_.addDays(-2));
  if (inForce) effective = c.start;
  if (s == QStringLiteral("已作废")) voided = today_.addDays(-1);

  // Suppliers are looked up by code, typed counterparties by full name; supplier wins if both are
  // set. The pointer goes into the hash, so the hash must not change while it is in use.
  const Party* party = nullptr;
  const QHash<QString, Party>& from = c.supplier.isEmpty() ? parties_ : suppliers_;
  const QString key = c.supplier.isEmpty() ? c.party : c.supplier;
  if (!key.isEmpty()) {
    const auto it = from.constFind(key);
    // An unknown key stops the fill instead of leaving a contract without counterparty. An empty
    // key is allowed and gives null columns.
    if (it == from.constEnd()) {
      ok_ = false;
      if (error_) *error_ = DbError{QStringLiteral("-1"), QStringLiteral("demo data: no counterparty ") + key};
      return;
    }
    party = &*it;
  }
  // chosen from the register: the marker and the code only for a qualified supplier
  const bool qualified = party && party->qualified;

  // One column serves both directions: an old contract can name its successor, a renewal its
  // predecessor. renewedBy wins if both are set.
  const Contract* link = c.renewedBy ? c.renewedBy : c.renews;
  // Names and values are matched by position, 42 in each list. A column added here needs its value
  // at the same place below.
  const QStringList cols{
      QStringLiteral("合同编号"),         QStringLiteral("流水号"),       QStringLiteral("年份"),
      QStringLiteral("合同名称"),         QStringLiteral("合同类型"),     QStringLiteral("对应部门"),
      QStringLiteral("合同状态"),         QStringLiteral("合同金额"),     QStringLiteral("合同起始日期"),
      QStringLiteral("合同终止日期"),     QStringLiteral("合同期限"),     QStringLiteral("字"),
      QStringLiteral("主要条款"),         QStringLiteral("对方单位"),     QStringLiteral("对方开户行"),
      QStringLiteral("对方帐号"),         QStringLiteral("对方税号"),     QStringLiteral("是否是合格供方"),
      QStringLiteral("合格供方代码"),     QStringLiteral("对方签约人"),   QStringLiteral("签约人"),
      QStringLiteral("提交日期"),         QStringLiteral("行政审批编号"), QStringLiteral("流转结束日期"),
      QStringLiteral("流转通过"),         QStringLiteral("合同签订日期"), QStringLiteral("合同生效日期"),
      QStringLiteral("合同中止日期"),     QStringLiteral("中止类别"),     QStringLiteral("中止原因"),
      QStringLiteral("违约金处理方式"),   QStringLiteral("违约金"),       QStringLiteral("违约金收付日期"),
      QStringLiteral("余款勾销"),         QStringLiteral("合同续签"),     QStringLiteral("作废日期"),
      QStringLiteral("对应续约合同编号"), QStringLiteral("补充"),         QStringLiteral("主合同编号"),
      QStringLiteral("收付款计划合并"),   QStringLiteral("CzyDH"),        QStringLiteral("updatedate")};
  const QVariantList values{c.number,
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
  // Attachments and unit rows refer to the contract by this id, schedules and milestones by its
  // number. In the loop below, a type with three route steps gets tasks 1, 2 and 3.
  c.id = insertId(QStringLiteral("合同信息"), cols, values, QStringLiteral("id"));

  // the internal route's tasks of a contract that was submitted on its type's route
  if (submitted && c.office.isEmpty() && !atOnce)
    for (int step = 1; step <= route_.value(c.type).size(); ++step)
      insert(QStringLiteral("合同流转信息表"), {QStringLiteral("合同编号"), QStringLiteral("环节序号")},
             {c.number, step});
}

// Amounts are whole hundredths of a yuan: 30000000 is 300000.00, and 12 of them make the
// 3600000.00 of chWy. The first paid instalments are settled in full, the next one gets partial,
// the rest nothing. With paid 3 and partial 10000000 the fourth keeps a balance of 200000.00. If
// paid equals count, partial is not used.
void Writer::receiptPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial) {
  // The first instalment is due on the start date. Each date counts from the start, not from the
  // previous instalment, so a short month cannot shift the day of the later ones.
  for (int k = 0; k < count && ok_; ++k) {
    const qint64 received = k < paid ? each : k == paid ? partial : 0;
    const qint64 id = insertId(
        QStringLiteral("合同收款计划表"),
        {QStringLiteral("合同编号"), QStringLiteral("收款日期"), QStringLiteral("收款金额"), QStringLiteral("余额")},
        {c.number, date(c.start.addMonths(k * stepMonths)), yuan(each), yuan(each - received)}, QStringLiteral("ID"));
    if (received > 0)
      insert(QStringLiteral("合同收款记录"),
             {QStringLiteral("合同收款计划ID"), QStringLiteral("收款金额"), QStringLiteral("科目代号")},
             {id, yuan(received), subject_.value(c.type)});
  }
}

// Works as receiptPlan() does, but its records carry 作废. With voidedTry the instalment at index
// paid also gets a voided record over the full amount, which needs paid to be less than count.
// chBj pays seven of twelve, so the eighth has the voided record and keeps its balance of
// 38000.00.
void Writer::paymentPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial,
                         bool voidedTry) {
  const QStringList rec{QStringLiteral("合同付款计划ID"), QStringLiteral("付款金额"), QStringLiteral("科目代号"),
                        QStringLiteral("作废")};
  for (int k = 0; k < count && ok_; ++k) {
    const qint64 payedOut = k < paid ? each : k == paid ? partial : 0;
    const qint64 id = insertId(
        QStringLiteral("合同付款计划表"),
        {QStringLiteral("合同编号"), QStringLiteral("付款日期"), QStringLiteral("付款金额"), QStringLiteral("余额")},
        {c.number, date(c.start.addMonths(k * stepMonths)), yuan(each), yuan(each - payedOut)}, QStringLiteral("ID"));
    if (payedOut > 0) insert(QStringLiteral("合同付款记录"), rec, {id, yuan(payedOut), subject_.value(c.type), 0});
    // a payment that was voided afterwards: it stays recorded and leaves the balance open
    if (voidedTry && k == paid)
      insert(QStringLiteral("合同付款记录"), rec, {id, yuan(each), subject_.value(c.type), 1});
  }
}

// The due date is stored as yyyy-MM-dd text, while the check date goes through date(). A stage not
// checked yet is passed with an empty result and checker and an invalid date.
void Writer::milestone(const Contract& c, const QString& stage, const QString& requirement, const QDate& due,
                       const QString& result, const QString& checker, const QDate& checked) {
  insert(QStringLiteral("合同履行计划表"),
         {QStringLiteral("合同编号"), QStringLiteral("阶段"), QStringLiteral("要求"), QStringLiteral("时间节点"),
          QStringLiteral("完成情况"), QStringLiteral("检查人"), QStringLiteral("检查日期")},
         {c.number, stage, requirement, due.toString(QStringLiteral("yyyy-MM-dd")), textOrNull(result),
          textOrNull(checker), date(checked)});
}

// Needs c.id, so writeContract() must have run for this contract. The text is stored as UTF-8
// bytes.
void Writer::attachment(const Contract& c, const QString& name, const QString& text) {
  insert(QStringLiteral("合同信息附件"),
         {QStringLiteral("合同ID"), QStringLiteral("名称"), QStringLiteral("附件"), QStringLiteral("类别")},
         {c.id, name, text.toUtf8(), QStringLiteral("文件")});
}

// Must run between the numbering and writeContract(): it stores c.number, and the caller puts the
// returned id into c.office, which is written with the contract. approved is 1 or 0, or -1 while
// the document is still running.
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
  // A deque, because the references returned by add() and the pointers between contracts must
  // survive later additions. push_back on a deque leaves references valid; a vector could move its
  // elements and leave them dangling.
  std::deque<Contract> all;
  // startMonth is relative, negative for the past. The counterparty is filled in afterwards
  // through the returned reference: either party or supplier, not both.
  auto add = [&](const char* name, const char* dept, const char* type, const char* amount, int startMonth, int months,
                 const char* state) -> Contract& {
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
    // This pointer later selects the numbering by year. The year is that of the handling, not of
    // the new start: if the old contract ends on 2025-01-10, updated is 2024-12-16 and the number
    // begins with 2024.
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
  // The supplement runs 30 months from month -4, the main contract 36 from month -10, so both
  // terms reach month 26. Change them together.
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
  // Broken off in month -9, although the 12 months from month -18 were not over. The schedule
  // below agrees: nine instalments are paid, months -18 to -10, and the last three keep their
  // balance.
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
  // Without this flag 签约中 counts as not submitted, as it does for jqDtNew. With it the row gets
  // submission and flow dates, a passed flow and, as type 05 has two steps, two tasks.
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
  // hnPx2 has no renews, so its number comes from the type's prefix and the general serial, not
  // from the yearly count of renewals.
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
  // Runs in list order: chWy has a typed number and takes no serial, so chBc becomes WF-00000001
  // and chTc TC-00000002. Renewals count from 1 in each year, as in 2024-0000001. A contract added
  // in the middle shifts the serials of those after it.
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
  // bjLh itself keeps the state 审批中, so contract and document differ until then. A filled office
  // also keeps writeContract() from writing internal tasks.
  const qint64 approvedDoc = officeDocument(bjLh, today_.addDays(-1), 1);
  bjLh.office = QString::number(approvedDoc);
  bjDt.officeEnded = today_.addDays(-6);
  bjDt.office = QString::number(officeDocument(bjDt, bjDt.officeEnded, 0));
  insert(
      QStringLiteral("XZ文件附件"),
      {QStringLiteral("行政文件ID"), QStringLiteral("附件标题"), QStringLiteral("扩展名"), QStringLiteral("附件内容")},
      {approvedDoc, QStringLiteral("会签意见汇总"), QStringLiteral("txt"),
       QStringLiteral("合约法务部：同意。\r\n财务部：同意，按月付款。\r\n").toUtf8()});

  for (Contract& c : all) writeContract(c);

  // schedules and what was received or paid against them
  receiptPlan(chWy, 12, 3, 30000000, 3, 10000000);
  // In each of these calls count times each gives the contract's amount, here 4 times 60000.00 for
  // 240000.00; keep that when an amount changes. paid decides what is open: jqWy has monthly
  // instalments from month -14 and 13 of them paid, so month -1 is the first open one.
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
  milestone(chWy, QStringLiteral("年度考核"), QStringLiteral("按二级服务标准进行年度综合考核"),
            chWy.start.addMonths(12), QString(), QString(), {});
  milestone(hyWy, QStringLiteral("开业保障"), QStringLiteral("商场开业前完成保洁开荒、消防联动测试"), hyWy.start,
            QStringLiteral("已完成"), QStringLiteral("何俊"), hyWy.start.addDays(3));
  milestone(hyWy, QStringLiteral("半年度考核"), QStringLiteral("商户满意度不低于90%"), hyWy.start.addMonths(6),
            QString(), QString(), {});
  // One month and 24 days after the start: for a contract that starts on the 1st this is the 25th,
  // the day named in the requirement.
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

}  // namespace db::demo
