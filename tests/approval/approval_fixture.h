#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "support/test_db.h"

// A small organisation for the approval tests, written into the current test database.
//
//   D1 总部            P11 总经理 (head, 王总)
//   ├ D2 财务部        P21 财务经理 (head, 李娜), P22 会计 (刘洋; the login post)
//   ├ D3 工程部        P31 工程经理 (head, vacant)
//   └ D4 综合部        P41 专员 (赵敏), no head post
//
// Types: T1 物业服务合同 (收款合同, sequential, head first; route D3/P31, then D1/P11 with the
// decision right), T2 采购合同 (付款合同, parallel; route D2/P22 with an empty decision right),
// T3 租赁合同 (收款合同, no route), T4 内部合同 (head first, no route).
namespace ApprovalFixture {

using TestDb::count;
using TestDb::run;
using TestDb::scalar;
// The rows of a query as "a|b|c" texts (Null as "-").
QStringList rows(const QString& sql, const QVariantList& values = {});

void organisation();
void types();
// Logs in as 刘洋 on P22 of D2 (whose head post is P21), or on P41 of D4 (no head post).
void loginD2();
void loginD4();

// A contract of type `type` in D2, state 未提交 unless given; more columns as QDate/QDateTime
// are bound in the engine's form. Its id.
qint64 contract(const QString& number, const QString& type, const QVariantMap& more = {});

QVariant date(const QDate& d);

}  // namespace ApprovalFixture
