/*
 * Files a contract's countersign sheet as a numbered office document and marks the contract as
 * submitted. The function file checks the request, reads the server time and the urgency, then
 * hands a writer to the numbering service. For the number it is given, that writer inserts the
 * document, its attachments, its route and its deliveries, and updates the contract last. If the
 * write fails, file tells apart a contract already submitted, a real failure, and a save that went
 * through although its answer was lost.
 */
#include "approval/office_filing.h"

#include "approval/countersign_sheet.h"
#include "common/file_names.h"

namespace OfficeFiling {
namespace {

bool run(const QString& sql, const QVariantList& values, db::DbError* error, int* rows = nullptr) {
  return db::exec(sql, values, error, rows);
}

// Drops the milliseconds: 10:15:30.250 becomes 10:15:30.000.
QDateTime toSeconds(const QDateTime& t) { return t.addMSecs(-t.time().msec()); }

}  // namespace

// Pads the serial to eight digits, so 42 ends in 00000042; a longer serial is not cut.
QString documentNumber(qint64 serial) { return kPrefix + QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0')); }

// Tells the numbering service how to find the next serial: the largest 流水号 under this prefix is
// the starting point, documentNumber turns a serial into text, and lockKey names the series by
// table and prefix.
db::numbering::Scheme numberScheme() {
  db::numbering::Scheme s;
  s.lockKey = QStringLiteral("XZ文件记录.") + kPrefix;
  s.label = QStringLiteral("会签单编号");
  s.largestSql = QStringLiteral("SELECT MAX(流水号) FROM XZ文件记录 WHERE 文头 = ?");
  s.largestValues = {kPrefix};
  s.format = documentNumber;
  // a number is taken whatever the document's prefix
  s.takenSql = QStringLiteral("SELECT COUNT(*) FROM XZ文件记录 WHERE 编号 = ?");
  return s;
}

// Stores each UTF-16 unit as two bytes, low byte first and without a byte order mark: U+4E2D
// becomes 2D 4E. A character outside the basic plane takes two units, hence four bytes.
QByteArray contentBytes(const QString& text) {
  QByteArray out;
  out.reserve(text.size() * 2);
  for (const QChar c : text) {
    out.append(char(c.unicode() & 0xff));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

std::optional<QString> 读取紧急程度设置(db::DbError* error) {
  // The entry with the smallest 序 is the default, and the lowest ID decides among equals. A table
  // without rows is not an error, but a Null name is.
  db::Query q(
      QStringLiteral("SELECT 紧急程度, 序 FROM XZ紧急程度 WHERE 序 = (SELECT MIN(序) FROM XZ紧急程度) "
                     "ORDER BY ID"));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  if (!q.next()) return QStringLiteral("");
  if (q.value(0).isNull()) {
    if (error) *error = db::DbError{QStringLiteral("94"), QStringLiteral("紧急程度设置中有空的紧急程度")};
    return std::nullopt;
  }
  return q.text(0);
}

bool 行政文件附件(qint64 documentId, qint64 contractId, const QString& userCode, const QDateTime& now,
                  db::DbError* error) {
  const db::Dialect d = db::dialect();
  // copied in the database: the files never pass through the client
  db::Query names(QStringLiteral("SELECT ID, 名称 FROM 合同信息附件 WHERE 合同ID = ? ORDER BY ID"));
  names.bind(contractId);
  if (!names.exec()) {
    if (error) *error = names.error();
    return false;
  }
  // The list is read to its end before the first insert, so no result set is being walked while
  // rows are written.
  std::vector<std::pair<qint64, QString>> files;
  while (names.next()) files.emplace_back(names.value(0).toLongLong(), names.text(1));
  for (const auto& [id, name] : files) {
    const FileNames::OfficeName split = FileNames::splitOfficeName(name);
    // an empty extension, not Null: a Null one would come back as a name ending in "."
    const QString extension = split.extension.isNull() ? QStringLiteral("") : split.extension;
    // The values are bound by position: six for the new row, with the user filling both 编辑人 and
    // CzyDH, then the ID of the source row, from which the database takes 附件 itself.
    if (!run(QStringLiteral("INSERT INTO XZ文件附件 (行政文件ID, 附件标题, 扩展名, 附件内容, 模板附件, 编辑人, CzyDH, "
                            "updatedate) SELECT ?, ?, ?, 附件, 0, ?, ?, ? FROM 合同信息附件 WHERE ID = ?"),
             {documentId, split.title, extension, db::textOrNull(userCode), db::textOrNull(userCode),
              d.dateTimeParam(now), id},
             error))
      return false;
  }
  return true;
}

Result file(const Request& req) {
  Result r;
  // Refused before a number is drawn; the delivery loop also relies on this, as it reads route[0]
  // without a check.
  if (req.route.isEmpty()) {
    r.error = db::DbError{QStringLiteral("-1"), QStringLiteral("会签路径中没有环节")};
    return r;
  }
  const QDateTime server = db::serverNow();
  if (!server.isValid()) {
    r.error = db::DbError{QStringLiteral("-1"), QStringLiteral("无法读取数据库服务器的时间")};
    return r;
  }
  // A failed read has already put its error into r, whose outcome is left as constructed.
  const std::optional<QString> urgency = 读取紧急程度设置(&r.error);
  if (!urgency) return r;

  const db::Dialect d = db::dialect();
  // Taken once, so the document, its attachments, the contract and the result all carry the same
  // time. The year, month and day columns come from the server's clock instead.
  const QDateTime now = toSeconds(QDateTime::currentDateTime());
  const QDate today = now.date();
  bool alreadySubmitted = false;
  qint64 documentId = 0;

  const db::numbering::Writer write = [&](QSqlDatabase, const db::numbering::Number& n, db::DbError* error) {
    // Reset on entry, so that a further call with another number does not inherit the earlier
    // finding.
    alreadySubmitted = false;
    const QString text = CountersignSheet::withNumber(req.sheet, n.text) + req.plan;
    // Columns and values are matched by position, so an entry added to one list needs its partner
    // at the same place in the other.
    const QStringList columns{QStringLiteral("文头"),     QStringLiteral("年"),         QStringLiteral("月"),
                              QStringLiteral("日"),       QStringLiteral("编号"),       QStringLiteral("流水号"),
                              QStringLiteral("文件类型"), QStringLiteral("审批文件"),   QStringLiteral("是否通知"),
                              QStringLiteral("是否公告"), QStringLiteral("关联文件ID"), QStringLiteral("文件标题"),
                              QStringLiteral("模板类型"), QStringLiteral("文件内容"),   QStringLiteral("部门"),
                              QStringLiteral("岗位"),     QStringLiteral("是否回复"),   QStringLiteral("是否发送"),
                              QStringLiteral("是否作废"), QStringLiteral("是否结束"),   QStringLiteral("拟稿人"),
                              QStringLiteral("拟稿日期"), QStringLiteral("紧急程度"),   QStringLiteral("到期日期"),
                              QStringLiteral("流转类型"), QStringLiteral("允许修改"),   QStringLiteral("对应合同编号"),
                              QStringLiteral("CzyDH"),    QStringLiteral("updatedate")};
    const QVariantList values{kPrefix,
                              server.date().year(),
                              server.date().month(),
                              server.date().day(),
                              n.text,
                              n.serial,
                              QStringLiteral("合同会签"),
                              1,
                              0,
                              0,
                              QVariant(QMetaType::fromType<int>()),
                              db::textOrNull(req.contractName),
                              QStringLiteral("HTML"),
                              contentBytes(text),
                              db::textOrNull(req.deptCode),
                              db::textOrNull(req.postCode),
                              0,
                              0,
                              0,
                              0,
                              db::textOrNull(req.userCode),
                              d.dateParam(today),
                              *urgency,
                              d.dateParam(QDate()),
                              req.multiLevel ? QStringLiteral("多级") : QStringLiteral("单级"),
                              0,
                              req.contractNo,
                              db::textOrNull(req.userCode),
                              d.dateTimeParam(now)};
    documentId =
        db::insertReturningId(QStringLiteral("XZ文件记录"), columns, values, QStringLiteral("UniqueID"), error);
    if (documentId < 0) return false;

    // Attachments, route and deliveries all refer to documentId, so the document row has to be
    // inserted first.
    if (!行政文件附件(documentId, req.contractId, req.userCode, now, error)) return false;

    // The whole route is stored in either mode; in a single-level document each step gets 顺序 0.
    for (const ContractRouteStep& s : req.route)
      if (!run(QStringLiteral("INSERT INTO XZ文件流转路径 (文件ID, 部门, 岗位, 顺序, 是否主送) VALUES (?, ?, ?, ?, ?)"),
               {documentId, s.部门, s.岗位, req.multiLevel ? s.顺序 : 0, int(s.决策权)}, error))
        return false;
    // a multi-level document goes to its first step; a single-level one to every step at once
    const qsizetype deliveries = req.multiLevel ? 1 : req.route.size();
    // A route of three steps gives one delivery when multi-level and three when single-level. The
    // multi-level case takes route[0], so the caller must pass the steps in their order.
    for (qsizetype i = 0; i < deliveries; ++i) {
      const ContractRouteStep& s = req.route[i];
      if (!run(QStringLiteral(
                   "INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 是否主送, 是否查阅, 送达时间, CzyDH, "
                   "updatedate) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)"),
               {documentId, s.部门, s.岗位, req.multiLevel ? s.顺序 : 0, int(s.决策权), d.dateParam(today),
                db::textOrNull(req.userCode), d.dateParam(today)},
               error))
        return false;
    }
    if (!run(QStringLiteral("UPDATE XZ文件记录 SET 是否发送 = 1, 发送日期 = ? WHERE UniqueID = ?"),
             {d.dateTimeParam(now), documentId}, error))
      return false;

    // submitted once: another workstation may have submitted the same contract meanwhile
    int touched = 0;
    if (!run(QStringLiteral("UPDATE 合同信息 SET 行政审批编号 = ?, 提交日期 = ?, 合同状态 = ? "
                            "WHERE 合同编号 = ? AND 提交日期 IS NULL"),
             {n.text, d.dateTimeParam(now), QStringLiteral("审批中"), req.contractNo}, error, &touched))
      return false;
    // The update skips a contract that already has a 提交日期, so no touched row is read as submitted
    // before. The flag carries that cause out to file, and the false return tells writeNext that
    // this write must not stand.
    if (touched == 0) {
      alreadySubmitted = true;
      if (error) *error = db::DbError{QStringLiteral("-1"), QStringLiteral("合同已经提交")};
      return false;
    }
    return true;
  };

  const db::numbering::Result res = db::numbering::writeNext(db::Conn(), numberScheme(), write);
  // Copied on failure too, since the check for a lost answer below searches by this number.
  r.number = res.number.text;
  if (res.outcome == db::numbering::Outcome::Written) {
    r.outcome = Result::Outcome::Filed;
    r.foundAfterLoss = res.foundAfterLoss;
    r.documentId = documentId;
    r.submitted = now;
    return r;
  }
  r.outcome = alreadySubmitted ? Result::Outcome::AlreadySubmitted : Result::Outcome::Failed;
  r.error = res.error;
  // the answer to the commit may be all that was lost: the contract then names the document
  r.lost = db::lostSaveOutcome(res.error, [&]() -> std::optional<bool> {
    // Without a number nothing can have been written. Otherwise document and contract must name
    // each other: the document holds this contract number and the contract holds this document
    // number, so another desk's submission is not mistaken for this one. nullopt means the
    // question could not be answered.
    if (r.number.isEmpty()) return false;
    db::Query q(
        QStringLiteral("SELECT d.UniqueID FROM XZ文件记录 d JOIN 合同信息 c ON c.行政审批编号 = d.编号 "
                       "WHERE d.编号 = ? AND d.对应合同编号 = ? AND c.合同编号 = ?"));
    q.bind(r.number).bind(req.contractNo).bind(req.contractNo);
    if (!q.exec()) return std::nullopt;
    if (!q.next()) return false;
    documentId = q.value(0).toLongLong();
    return true;
  });
  // The document did get stored, so the failure set above is turned into a success, with the id
  // found by the query and no error left.
  if (r.lost == db::SaveOutcome::Stored) {
    r.outcome = Result::Outcome::Filed;
    r.documentId = documentId;
    r.submitted = now;
    r.error = {};
  }
  return r;
}

}  // namespace OfficeFiling
