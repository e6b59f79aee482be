/*
 * Fills the current test database with a fixed organisation, contract types and contracts, and
 * reads query results back as flat text that a test can compare in one step. organisation() and
 * types() insert the same codes at each call, so they belong once on a fresh database. The logins
 * and contract() then refer to those codes as plain text. A failed query in rows() or a failed
 * insert in contract() ends the whole run through qFatal, so no test goes on with half its data.
 */
#include "approval_fixture.h"

#include <QDateTime>
#include <QSqlRecord>

#include "db/connection.h"
#include "support/login_helper.h"

namespace ApprovalFixture {

// Values are bound by position, in list order. Null becomes "-" while empty text stays empty, so
// the cells 'a', Null and '' give "a|-|" and a test can tell the two apart.
QStringList rows(const QString& sql, const QVariantList& values) {
  db::Query q(sql);
  for (const QVariant& v : values) q.bind(v);
  if (!q.exec()) qFatal("rows: %s: %s", qPrintable(sql), qPrintable(q.error().description));
  QStringList out;
  while (q.next()) {
    QStringList cells;
    for (int c = 0; c < q.record().count(); ++c) cells << (q.value(c).isNull() ? QStringLiteral("-") : q.text(c));
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

QVariant date(const QDate& d) { return db::dialect().dateParam(d); }

void organisation() {
  const char* const depts[][3] = {
      {"D1", "总部", ""}, {"D2", "财务部", "D1"}, {"D3", "工程部", "D1"}, {"D4", "综合部", "D1"}};
  for (const auto& d : depts) {
    run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES (?, ?, '职能部门')",
        {QString::fromUtf8(d[0]), QString::fromUtf8(d[1])});
    // D1 is the root: its parent code is empty, so it gets no row in 上级部门new.
    if (*d[2])
      run("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES (?, ?, ?)",
          {QString::fromUtf8(d[0]), QString::fromUtf8(d[2]), date(QDate(2020, 1, 1))});
  }
  const char* const employees[][2] = {{"E1", "王总"}, {"E2", "李娜"}, {"E3", "刘洋"}, {"E4", "赵敏"}};
  for (const auto& e : employees)
    run("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)", {QString::fromUtf8(e[0]), QString::fromUtf8(e[1])});
  // code, name, department, holder, head
  const char* const posts[][5] = {{"P11", "总经理", "D1", "E1", "1"},
                                  {"P21", "财务经理", "D2", "E2", "1"},
                                  {"P22", "会计", "D2", "E3", "0"},
                                  {"P31", "工程经理", "D3", "", "1"},
                                  {"P41", "专员", "D4", "E4", "0"}};
  // P31 has an empty holder, which goes through textOrNull because the post is vacant; the head
  // flag is turned from text into 0 or 1.
  for (const auto& p : posts)
    run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管) VALUES (?, ?, ?, ?, ?)",
        {QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), QString::fromUtf8(p[2]),
         db::textOrNull(QString::fromUtf8(p[3])), QByteArray(p[4]).toInt()});
}

void types() {
  // T4 leaves 单级流转 Null where the other types say 0 or 1.
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 单级流转, 部门主管审批) VALUES "
      "('T1', '物业服务合同', '收款合同', 1, 0, 1), ('T2', '采购合同', '付款合同', 1, 1, 0), "
      "('T3', '租赁合同', '收款合同', 1, 0, 0), ('T4', '内部合同', '收款合同', 1, NULL, 1)");
  run("INSERT INTO 合同类型流转路径设置 (合同类型编号, 环节序号, 部门编号, 岗位编号, 决策权) VALUES "
      "('T1', 1, 'D3', 'P31', 0), ('T1', 2, 'D1', 'P11', 1), ('T2', 1, 'D2', 'P22', NULL)");
}

void loginD2() { TestLogin::as("E3", "D2", "P22", "财务部", "会计"); }
void loginD4() { TestLogin::as("E4", "D4", "P41", "综合部", "专员"); }

qint64 contract(const QString& number, const QString& type, const QVariantMap& more) {
  const db::Dialect d = db::dialect();
  QVariantMap all{{"合同编号", number},
                  {"合同名称", "合同" + number},
                  {"合同类型", type},
                  {"对应部门", "D2"},
                  {"合同状态", "未提交"},
                  {"合同金额", "1000.00"},
                  {"合同起始日期", date(QDate(2024, 1, 1))},
                  {"合同终止日期", date(QDate(2024, 12, 31))}};
  // An entry of `more` replaces the default under the same key: {"合同状态", "审批中"} overrides 未提交, and
  // new keys add columns.
  for (auto it = more.begin(); it != more.end(); ++it) {
    QVariant v = it.value();
    if (v.typeId() == QMetaType::QDate) v = d.dateParam(v.toDate());
    if (v.typeId() == QMetaType::QDateTime) v = d.dateTimeParam(v.toDateTime());
    all.insert(it.key(), v);
  }
  db::DbError e;
  // keys() and values() of one map come in the same key order, which keeps each value with its
  // column.
  const qint64 id =
      db::insertReturningId(QStringLiteral("合同信息"), all.keys(), all.values(), QStringLiteral("id"), &e);
  if (id < 0) qFatal("contract %s: %s", qPrintable(number), qPrintable(e.description));
  return id;
}

}  // namespace ApprovalFixture
