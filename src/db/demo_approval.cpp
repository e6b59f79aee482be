/*
 * Completes the approval data of a demo database in four passes that approval() runs in a fixed
 * order. The first sets the head posts, post holders and decision rights that the two route passes
 * read back from the database, so it has to run before them. Those two each load their documents
 * or contracts, build a Step list with routeOf() and write it out as path rows plus deliveries or
 * tasks. A flag shared by the class's helpers turns the remaining work into no-ops after the first
 * failure, so the error reported is that of the first failure.
 */
#include <QDateTime>
#include <QList>

#include "db/demo_parts.h"

// The approval side of the demo company: head posts and their holders, decision rights on the
// types' routes, urgency levels and the countersign templates; the office documents filed for
// three contracts with their routes, deliveries and replies; and the internal routes of the
// contracts submitted on their type's route, with the verdicts given so far.
namespace db::demo {
namespace {

// One stop of a route. `decision` is 1 where the step has the decision right; it is stored
// unchanged with the path row and with the delivery or task.
struct Step {
  QString dept, post;
  int decision = 0;
};

class Approval {
 public:
  // The error pointer is kept but not owned, so its target must outlive the object.
  explicit Approval(DbError* error) : error_(error), d_(dialect()) {}
  bool ok() const { return ok_; }

  // Does nothing once a statement has failed, which lets the passes chain calls without checking
  // each one.
  void exec(const QString& sql, const QVariantList& values = {}) {
    if (ok_ && !db::exec(sql, values, error_)) ok_ = false;
  }
  qint64 insertId(const QString& table, const QStringList& cols, const QVariantList& values, const QString& id) {
    if (!ok_) return -1;
    const qint64 v = insertReturningId(table, cols, values, id, error_);
    if (v < 0) ok_ = false;
    return v;
  }
  // The rows of a read, as texts.
  QList<QStringList> read(const QString& sql, const QVariantList& values, int cols) {
    // An empty list can mean no rows or a failure; ok_ tells the two apart.
    QList<QStringList> out;
    if (!ok_) return out;
    Query q(sql);
    for (const QVariant& v : values) q.bind(v);
    if (!q.exec()) {
      if (error_) *error_ = q.error();
      ok_ = false;
      return out;
    }
    // The rows are copied out whole, so the query is gone before a caller starts writing to the
    // table it read, as officeDocuments() does with XZ文件记录.
    while (q.next()) {
      QStringList row;
      for (int c = 0; c < cols; ++c) row << q.text(c);
      out << row;
    }
    return out;
  }

  void organisation();
  void settings();
  void officeDocuments();
  void internalRoutes();

 private:
  // The route a submission builds: the head of the contract's department first when the type
  // asks for it, then the type's steps.
  QList<Step> routeOf(const QString& type, const QString& dept, bool* parallel);
  QString holderName(const QString& post);

  DbError* error_;
  Dialect d_;
  bool ok_ = true;
};

// Sets what routeOf() and holderName() depend on. A post without a current employee gets a null
// holder, since MIN over no rows is null. In a type's default route, steps that tie on the highest
// 环节序号 all get the decision right.
void Approval::organisation() {
  // the first post of every department heads it; 人事部 (0105) has no head
  const QStringList heads{"101", "102", "104", "106", "201", "211", "221", "231", "301", "311", "321", "331"};
  for (const QString& p : heads) exec(QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 1 WHERE 岗位代号 = ?"), {p});
  // Fills only the flags still null, so the heads marked just before keep their 1.
  exec(QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 0 WHERE 部门主管 IS NULL"));
  // each post's holder is the employee currently in it (the smallest number of several)
  exec(
      QStringLiteral("UPDATE 岗位信息new SET 工号 = (SELECT MIN(a.员工代号) FROM 岗位员工new a "
                     "WHERE a.岗位代号 = 岗位信息new.岗位代号 AND a.离岗日期 IS NULL)"));
  // Pairs of employee number and English name; the name is bound first because SET comes before
  // WHERE.
  const char* const english[][2] = {
      {"1001", "Wang Jianguo"}, {"1002", "Li Na"}, {"1003", "Liu Yang"}, {"1005", "Zhao Min"}, {"1009", "Zheng Li"}};
  for (const auto& e : english)
    exec(QStringLiteral("UPDATE 员工档案 SET 英文名 = ? WHERE 工号 = ?"),
         {QString::fromUtf8(e[1]), QString::fromUtf8(e[0])});
  // the finance department and the projects issue bills
  exec(QStringLiteral("UPDATE 职能部门new SET 发票领用 = 0"));
  // The statement above clears the flag on every department, so it has to run before these codes
  // are switched on.
  for (const char* code : {"0102", "0201", "0202", "0203", "0301", "0302", "0303"})
    exec(QStringLiteral("UPDATE 职能部门new SET 发票领用 = 1 WHERE 职能部门编号 = ?"), {QString::fromUtf8(code)});
  // the last step of each default route decides; the single-level type's steps say so too
  exec(QStringLiteral(
      "UPDATE 合同类型流转路径设置 SET 决策权 = CASE WHEN 环节序号 = (SELECT MAX(s.环节序号) FROM "
      "合同类型流转路径设置 s WHERE s.合同类型编号 = 合同类型流转路径设置.合同类型编号) THEN 1 ELSE 0 END"));
  exec(
      QStringLiteral("UPDATE 合同类型流转路径设置 SET 单级流转 = (SELECT t.单级流转 FROM 合同类型 t "
                     "WHERE t.合同类型编号 = 合同类型流转路径设置.合同类型编号)"));
}

// Plain inserts with no check for existing rows: the tables are expected not to hold these entries
// yet. The names in 《》 are stored as they stand; nothing here replaces them.
void Approval::settings() {
  exec(QStringLiteral("INSERT INTO XZ紧急程度 (紧急程度, 序) VALUES (?, ?)"), {QStringLiteral("普通"), 1});
  exec(QStringLiteral("INSERT INTO XZ紧急程度 (紧急程度, 序) VALUES (?, ?)"), {QStringLiteral("紧急"), 2});
  exec(QStringLiteral("INSERT INTO XZ紧急程度 (紧急程度, 序) VALUES (?, ?)"), {QStringLiteral("特急"), 3});
  // Opens HTML and BODY and leaves both open. `plan` closes them, so the two halves make a
  // complete page only when joined in this order.
  const QString sheet = QStringLiteral(
      "<HTML><HEAD><META charset=\"utf-16\"><TITLE>合同会签单</TITLE></HEAD><BODY>"
      "<H2 align=center>合同会签单</H2><P align=right>编号：《会签单编号》</P>"
      "<TABLE border=1 cellspacing=0 cellpadding=4 width=\"100%\"><TBODY>"
      "<TR><TD width=\"15%\">合同名称</TD><TD width=\"35%\">《合同名称》</TD><TD width=\"15%\">合同编号</TD>"
      "<TD>《编号》</TD></TR>"
      "<TR><TD>承办部门</TD><TD>《合同部门》</TD><TD>合同类型</TD><TD>《合同类型》</TD></TR>"
      "<TR><TD>对方单位</TD><TD>《对方单位》</TD><TD>合格供方</TD><TD>《供》</TD></TR>"
      "<TR><TD>合同金额</TD><TD>《合同金额》</TD><TD>合同期限</TD><TD>《起始日期》至《终止日期》</TD></TR>"
      "<TR><TD>主要条款</TD><TD colspan=3>《合同主要条款或要点》</TD></TR>"
      "</TBODY></TABLE>");
  const QString plan = QStringLiteral(
      "<H3>《收付款计划》</H3><TABLE border=1 cellspacing=0 cellpadding=4 width=\"100%\"><TBODY>"
      "<TR><TD>日期</TD><TD>金额</TD><TD>条件</TD></TR>"
      "<TR id=计划行><TD>《日期》</TD><TD align=right>《金额》</TD><TD>《条件》</TD></TR>"
      "</TBODY></TABLE></BODY></HTML>");
  exec(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES (?, ?)"),
       {QStringLiteral("合同会签单模板"), sheet});
  exec(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES (?, ?)"),
       {QStringLiteral("合同收付款计划模板"), plan});
}

// Returns an empty route and leaves *parallel untouched when the type is not found or a read
// fails, so callers set it to false first. For a type that asks for the head and has two steps of
// its own, the result is three steps with the head at index 0.
QList<Step> Approval::routeOf(const QString& type, const QString& dept, bool* parallel) {
  QList<Step> route;
  const QList<QStringList> flags =
      read(QStringLiteral("SELECT 单级流转, 部门主管审批 FROM 合同类型 WHERE 合同类型编号 = ?"), {type}, 2);
  if (flags.isEmpty()) return route;
  *parallel = flags[0][0] == QLatin1String("1");
  if (flags[0][1] == QLatin1String("1")) {
    // Posts with an end date are passed over, and the lowest post code wins if several heads
    // remain. With no head found, the route simply starts with the type's own steps.
    const QList<QStringList> head = read(QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? "
                                                        "AND 部门主管 = 1 AND 终止日期 IS NULL ORDER BY 岗位代号"),
                                         {dept}, 1);
    if (!head.isEmpty()) route << Step{dept, head[0][0], 1};
  }
  for (const QStringList& s : read(QStringLiteral("SELECT 部门编号, 岗位编号, 决策权 FROM 合同类型流转路径设置 "
                                                  "WHERE 合同类型编号 = ? ORDER BY 环节序号, 部门编号, 岗位编号"),
                                   {type}, 3))
    route << Step{s[0], s[1], s[2].toInt()};
  return route;
}

// Empty when the post is unknown, has no holder, or its holder has no row in 员工档案; the caller
// turns that into a null.
QString Approval::holderName(const QString& post) {
  const QList<QStringList> r =
      read(QStringLiteral("SELECT e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 "
                          "WHERE p.岗位代号 = ?"),
           {post}, 1);
  return r.isEmpty() ? QString() : r[0][0];
}

// Takes the documents that have no number yet and belong to an existing contract; the inner join
// drops the others. The columns are read by position, so a change to the SELECT list must be
// carried through to the doc[] indexes.
void Approval::officeDocuments() {
  const QList<QStringList> docs =
      read(QStringLiteral(
               "SELECT x.UniqueID, c.合同编号, c.合同名称, c.合同类型, c.对应部门, c.CzyDH, x.结束日期, x.是否同意, "
               "c.提交日期 FROM XZ文件记录 x JOIN 合同信息 c ON c.合同编号 = x.对应合同编号 "
               "WHERE x.编号 IS NULL ORDER BY x.UniqueID"),
           {}, 9);
  int serial = 0;
  for (const QStringList& doc : docs) {
    // A failure inside the loop lets the current round run out as no-ops; this check then ends the
    // pass.
    if (!ok_) return;
    const qint64 id = doc[0].toLongLong();
    const QString& contractNo = doc[1];
    // Without a readable submission date the document counts as submitted now.
    const QDateTime submitted = toDateTime(doc[8]).isValid() ? toDateTime(doc[8]) : QDateTime::currentDateTime();
    // An invalid date marks a document still in circulation; the tests on `ended` below rest on
    // that.
    const QDate ended = toDate(doc[6]);
    const bool approved = doc[7] == QLatin1String("1");
    // The serial is padded to eight digits: the first document becomes HTHQ-00000001.
    const QString number = QStringLiteral("HTHQ-%1").arg(++serial, 8, 10, QLatin1Char('0'));
    bool parallel = false;
    const QList<Step> route = routeOf(doc[3], doc[4], &parallel);
    const QString text = QStringLiteral("<HTML><BODY><H2>合同会签单</H2><P>编号：") + number +
                         QStringLiteral("</P><P>") + doc[2].toHtmlEscaped() + QStringLiteral("</P></BODY></HTML>");
    QByteArray content;
    // Stores the text as UTF-16, low byte first and without a byte order mark: '<' (0x3C) becomes
    // the bytes 3C 00.
    for (const QChar c : text) content.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    // An employee may hold several posts; the one with the lowest code is used, or null if there
    // is none.
    const QList<QStringList> drafter =
        read(QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 工号 = ? ORDER BY 岗位代号"), {doc[5]}, 1);
    exec(QStringLiteral(
             "UPDATE XZ文件记录 SET 文头 = 'HTHQ-', 年 = ?, 月 = ?, 日 = ?, 编号 = ?, 流水号 = ?, 文件类型 = ?, "
             "审批文件 = 1, 文件标题 = ?, 模板类型 = 'HTML', 文件内容 = ?, 部门 = ?, 岗位 = ?, 是否发送 = 1, "
             "发送日期 = ?, 是否结束 = ?, 拟稿人 = ?, 拟稿日期 = ?, 紧急程度 = ?, 流转类型 = ?, CzyDH = ?, "
             "updatedate = ? WHERE UniqueID = ?"),
         {submitted.date().year(), submitted.date().month(), submitted.date().day(), number, serial,
          QStringLiteral("合同会签"), doc[2], content, doc[4],
          drafter.isEmpty() ? nullValue() : QVariant(drafter[0][0]), d_.dateTimeParam(submitted),
          ended.isValid() ? 1 : 0, doc[5], d_.dateParam(submitted.date()), QStringLiteral("普通"),
          parallel ? QStringLiteral("单级") : QStringLiteral("多级"), doc[5], d_.dateTimeParam(submitted), id});
    // The contract carries the same number as its document, which ties the two together.
    exec(QStringLiteral("UPDATE 合同信息 SET 行政审批编号 = ? WHERE 合同编号 = ?"), {number, contractNo});

    // the bare deliveries stand for the steps: written out in full
    exec(QStringLiteral("DELETE FROM XZ文件流转情况 WHERE 文件ID = ? AND 部门 IS NULL"), {id});
    for (int i = 0; i < route.size(); ++i) {
      const Step& s = route[i];
      // Parallel steps share order 0; steps in sequence count from 1.
      const int order = parallel ? 0 : i + 1;
      exec(QStringLiteral("INSERT INTO XZ文件流转路径 (文件ID, 部门, 岗位, 顺序, 是否主送) VALUES (?, ?, ?, ?, ?)"),
           {id, s.dept, s.post, order, s.decision});
      // a running document has reached its second step (the first answered, unless it is the
      // only one); a finished one every step
      const bool delivered = parallel || ended.isValid() || i <= 1;
      // The path row is already written, so a step not yet reached shows in the route without a
      // delivery. In a running sequence of three, the third step ends here.
      if (!delivered) continue;
      // In a running route only the first step has replied, even when parallel delivery has
      // reached them all. A single step is left waiting, or the document would look finished.
      const bool replied = ended.isValid() || (i == 0 && route.size() > 1);
      const bool last = i == route.size() - 1;
      // Only the last step of a finished document that was not approved refuses; the steps before
      // it agreed.
      const bool agreed = !(ended.isValid() && last && !approved);
      // Counts back from the end date, one day per step: three steps ending on the 10th reply on
      // the 8th, 9th and 10th. In a running route the first reply comes a day after submission.
      const QDateTime at = ended.isValid() ? QDateTime(ended.addDays(i - int(route.size()) + 1), QTime(10, 0))
                                           : submitted.addDays(i + 1);
      const QList<QStringList> holder =
          read(QStringLiteral("SELECT 工号 FROM 岗位信息new WHERE 岗位代号 = ?"), {s.post}, 1);
      // Holds the employee number, whereas internalRoutes() stores the approver's name. It stays
      // null without a reply or a holder.
      const QVariant reader = replied && !holder.isEmpty() ? textOrNull(holder[0][0]) : nullValue();
      exec(QStringLiteral(
               "INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 是否主送, 是否查阅, 送达时间, 查阅人, 回复日期, "
               "回复内容, 是否同意, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {id, s.dept, s.post, order, s.decision, replied ? 1 : 0, d_.dateParam(submitted.date().addDays(i)), reader,
            replied ? d_.dateTimeParam(at) : nullValue(),
            replied ? QVariant(agreed ? QStringLiteral("同意。")
                                      : QStringLiteral("不同意：维保报价高于市场价，请重新比价。"))
                    : nullValue(),
            replied ? QVariant(agreed ? 1 : 0) : nullValue(), doc[5], d_.dateParam(submitted.date())});
    }
  }
}

// Mirrors officeDocuments() for the contracts' own routes: the bare tasks are replaced by one task
// per step reached, while the full route goes into 合同实际流转路径设置.
void Approval::internalRoutes() {
  // contracts whose tasks stand bare for their type's steps
  const QList<QStringList> contracts =
      read(QStringLiteral(
               "SELECT c.合同编号, c.合同类型, c.对应部门, c.流转结束日期, c.流转通过 FROM 合同信息 c "
               "WHERE EXISTS (SELECT 1 FROM 合同流转信息表 t WHERE t.合同编号 = c.合同编号 AND t.部门编号 IS NULL) "
               "ORDER BY c.合同编号"),
           {}, 5);
  for (const QStringList& c : contracts) {
    if (!ok_) return;
    bool parallel = false;
    const QList<Step> route = routeOf(c[1], c[2], &parallel);
    const QDate ended = toDate(c[3]);
    const bool approved = c[4] == QLatin1String("1");
    exec(QStringLiteral("DELETE FROM 合同流转信息表 WHERE 合同编号 = ? AND 部门编号 IS NULL"), {c[0]});
    for (int i = 0; i < route.size(); ++i) {
      const Step& s = route[i];
      const int order = parallel ? 0 : i + 1;
      exec(QStringLiteral("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {c[0], s.dept, s.post, s.decision, order, parallel ? 1 : 0});
      // the suite opened a task per step reached; a decided route has them all, a running one
      // the first two (the first answered, unless it is the only one)
      const bool reached = ended.isValid() || parallel || i <= 1;
      if (!reached) continue;
      const bool answered = ended.isValid() || (i == 0 && route.size() > 1);
      const bool last = i == route.size() - 1;
      const bool agreed = !(ended.isValid() && last && !approved);
      // The end date falls on the last step, as with the office documents. A running route's
      // answer is dated three days before today, so it looks recent whenever the demo data is
      // built.
      const QDateTime at = ended.isValid() ? QDateTime(ended.addDays(i - int(route.size()) + 1), QTime(16, 30))
                                           : QDateTime(QDate::currentDate().addDays(-3), QTime(11, 0));
      // An unanswered task has null for opinion, verdict, date and approver; the verdict's null is
      // typed as int. The holder's name is looked up only for answered tasks.
      exec(QStringLiteral(
               "INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权, 意见, 同意, 日期, 审批人) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {c[0], order, s.dept, s.post, s.decision,
            answered ? QVariant(agreed ? QStringLiteral("同意") : QStringLiteral("不同意，付款条件需调整"))
                     : nullValue(),
            answered ? QVariant(agreed ? 1 : 0) : QVariant(QMetaType::fromType<int>()),
            answered ? d_.dateTimeParam(at) : nullValue(), answered ? textOrNull(holderName(s.post)) : nullValue()});
    }
  }
}

}  // namespace

// False means a statement failed and the passes after it wrote nothing; what was written before is
// not undone here.
bool approval(DbError* error) {
  Approval a(error);
  a.organisation();
  a.settings();
  a.officeDocuments();
  a.internalRoutes();
  return a.ok();
}

}  // namespace db::demo
