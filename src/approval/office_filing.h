#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "approval/route_steps.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "db/numbering.h"

// A contract filed as an office document of the suite's office-automation module: the document
// row with its content, the contract's attachments, the route, the first deliveries and the
// contract marked as submitted, in one transaction.
namespace OfficeFiling {

inline const QString kPrefix = QStringLiteral("HTHQ-");

// "HTHQ-" and the serial with at least eight digits.
QString documentNumber(qint64 serial);
// Largest serial of the "HTHQ-" documents + 1, raised while any document holds the number.
db::numbering::Scheme numberScheme();

// The text as stored in 文件内容: UTF-16 little-endian, no byte-order mark.
QByteArray contentBytes(const QString& text);

// The default urgency: the first level of the smallest 序; "" when there is none. A level
// without a name is an error.
std::optional<QString> 读取紧急程度设置(db::DbError* error = nullptr);

struct Request {
  QString contractNo;
  QString contractName;
  qint64 contractId = 0;  // whose attachments go with the document
  QString sheet;          // filled, "《会签单编号》" still in it
  QString plan;           // filled plan, may be empty
  QList<ContractRouteStep> route;
  bool multiLevel = false;
  QString userCode, deptCode, postCode;
};

struct Result {
  enum class Outcome { Filed, AlreadySubmitted, Failed };
  Outcome outcome = Outcome::Failed;
  QString number;
  qint64 documentId = 0;
  QDateTime submitted;  // the contract's 提交日期
  db::DbError error;
  // A filing whose answer was lost: whether it was found stored after all (then Filed); nullopt
  // when nothing was lost after the commit was sent.
  std::optional<db::SaveOutcome> lost;
  // Filed: the commit's answer was lost and its key then found, which the window tells
  bool foundAfterLoss = false;
};

// 行政文件附件: copies the attachments of contract `contractId` to document `documentId`, each
// name split at its last "." into title and extension. Part of the caller's transaction.
bool 行政文件附件(qint64 documentId, qint64 contractId, const QString& userCode, const QDateTime& now,
                  db::DbError* error = nullptr);

// 生成会签文件 without its boxes: files everything or nothing. The contract must not have been
// submitted yet (its 提交日期 empty); an empty route files nothing. When the connection is lost
// on the way, the document is looked for by its number on the contract (`lost`).
Result file(const Request& request);

}  // namespace OfficeFiling
