/*
 * Settles what becomes of entries in the desk's private file when it is not certain that the
 * connected database is theirs. askOnce groups the undecided ones by database, place and
 * connection and puts one question per group, passing the wording to DeskStore::ask. The texts for
 * the receipt window and its refusals come from a Listing already read, while settle reads afresh
 * through Outstanding::open and goes through one contract's entries box by box. There a yes
 * confirms the database and then rebinds the entry; a no writes an ended row first and marks the
 * file's entry after it, so a failure between the two leaves the entry on the desk.
 */
#include "receipts/kept_entries.h"

#include <QDir>
#include <algorithm>

#include "common/desk_store.h"
#include "common/stored_after_loss.h"
#include "platform/prompt.h"
#include "receipts/outstanding_parts.h"
#include "shell/login_context.h"

namespace KeptEntries {
namespace {

using Outstanding::Doc;

const QString k系统提示 = QStringLiteral("系统提示");

void tell(const QString& text) { Prompt::show(text, Prompt::Icon::Information, k系统提示); }

// Whole seconds only: question drops a time whose text it already has, so entries sent within one
// second show a single time.
QString atText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Where the entry belongs, as its line and refusals say: whether this is the database it was
// sent for is still open, or it is another one's (one this database was copied from, or one the
// user said it is not).
QString belongs(const Doc& d) {
  return (d.mayBeHere ? QStringLiteral("不能确定属于当前数据库（") : QStringLiteral("属于另一个数据库（")) +
         whereText(d.connection) + QStringLiteral("）");
}

// Shared by askOnce and settle, so that a yes is recorded in the same words whichever box it was
// given in.
QString sameAnswer(const Doc& d) {
  return QStringLiteral("同一数据库（已移动或改名），记录发出时为") + whereText(d.connection);
}

// Ended here, as handled outside the program: a row of 在途开票单据 that is ended as it is
// written, so that the end is recorded with who and when. Its document number and bill stay in
// its content only: they are the other database's, and an ended row still takes the number.
bool endHere(const Doc& d, QString* why, bool* foundAfterLoss) {
  // Success needs the transaction to begin, the INSERT to run and the commit to go through;
  // failing at any of the three leads to the common error return at the end.
  db::Transaction t;
  db::DbError e;
  if (t.ok() &&
      db::exec(QStringLiteral("INSERT INTO 在途开票单据 (类型, 管理处, 发票代码, 发票号码, 合同编号, 收款计划, 内容, "
                              "操作员, 开出时间, 结束方式, 结束人, 结束时间, 结束原因) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?, ?, ?, ?)"),
               {Outstanding::kindText(d.kind), db::textOrNull(d.office), db::textOrNull(d.invoiceCode),
                db::textOrNull(d.invoiceNumber), d.receipt.contractNo, Outstanding::bookingsText(d.receipt.bookings),
                Outstanding::docText(d), d.user, db::dialect().dateTimeParam(d.at), QStringLiteral("程序外处理"),
                LoginContext().UserCode, db::dialect().dateTimeParam(QDateTime::currentDateTime()), endReason(d)},
               &e)) {
    // afterLoss is handed out only with a successful commit, and settle passes it on to
    // StoredAfterLoss::tell.
    if (const db::CommitOutcome committed = t.commit()) {
      *foundAfterLoss = committed.afterLoss;
      return true;
    }
  }
  // Only the INSERT fills e. When the begin or the commit failed instead, the text has to come
  // from the transaction.
  if (!e.isSet()) e = t.error();
  if (why) *why = e.description;
  return false;
}

}  // namespace

// The amount is the sum over all bookings, while the dates name only those that have one. Two
// bookings of 100.00 and 50.50, the second undated, give one date and 150.50元.
QString entryText(const Doc& doc) {
  QString text = doc.describe() + QStringLiteral("，合同") + doc.receipt.contractNo;
  QStringList dates;
  Money sum;
  for (const ReceiptDb::PlanBooking& b : doc.receipt.bookings) {
    if (!b.date.isEmpty()) dates << b.date;
    sum += b.amount;
  }
  if (!dates.isEmpty()) text += QStringLiteral("，收款计划") + dates.join(QStringLiteral("、"));
  return text + QStringLiteral("，金额") + sum.format(u"0.00") + QStringLiteral("元");
}

// docs must not be empty: its first entry speaks for the database, place and connection of them
// all, which holds because askOnce groups by exactly these three.
QString question(const std::vector<Doc>& docs) {
  const Outstanding::Identity id = Outstanding::identity();
  const Doc& first = docs.front();
  QStringList entries, times;
  for (const Doc& d : docs) {
    entries << entryText(d);
    if (!times.contains(atText(d.at))) times << atText(d.at);
  }
  // what else the desk keeps there: one answer settles all of it
  const int saves = DeskStore::countBound(DeskStore::File::UnknownSaves, first.database, first.place, first.connection);
  if (saves > 0)
    entries << QStringLiteral("同一数据库另有上次连接中断时无法确认的保存%1项，一并按此回答处理。").arg(saves);
  const QString sent = QStringLiteral("\n记录发出时的数据库：") + whereText(first.connection) + QStringLiteral("（") +
                       times.join(QStringLiteral("、")) + QStringLiteral("发出）");
  // Here the identities differ, so a no only leaves the entries listed and holding their
  // instalments. In the wording further down the identities agree, and a no also gives this
  // database a new one.
  if (!id.identity.isEmpty() && first.database != id.identity)
    return QStringLiteral("本机保存的在途开票记录属于数据库标识不同的数据库：\n") + entries.join(QLatin1Char('\n')) +
           sent +
           QStringLiteral(
               "\n当前连接的数据库位置相同，但没有记录发出时的数据库标识，可能是从取得标识之前的备份恢复的同一个数据库"
               "，"
               "也可能是另一个数据库。"
               "\n当前数据库就是记录发出时的数据库，请按[是]：记录转入当前数据库。"
               "\n不是，请按[否]：记录仍为原数据库保留，在当前数据库中列出并限制其收款计划，可按[处理本机记录]处理。");
  QString now = whereText(id.connection);
  // the same settings, and yet another file or server behind them
  if (first.connection == id.connection)
    now += db::dialect().provider() == db::Provider::SQLite
               ? QStringLiteral("（位置相同，但已不是记录发出时的数据库文件）")
               : QStringLiteral("（位置相同，但已不是记录发出时的数据库）");
  return QStringLiteral("本机保存的在途开票记录不能确定属于当前数据库：\n") + entries.join(QLatin1Char('\n')) + sent +
         QStringLiteral("\n当前连接的数据库：") + now +
         QStringLiteral(
             "\n两者的数据库标识相同，可能是同一个数据库（已移动或改名），也可能是复制的数据库。"
             "\n当前数据库就是记录发出时的数据库，请按[是]：记录转入当前数据库，并记下数据库的新位置。"
             "\n当前数据库是复制的数据库，请按[否]：记录仍为原数据库保留，当前数据库取得新的数据库标识。");
}

// The desk's own documents that File::list returns are not needed here, only the kept ones it
// fills in. An unreadable file ends this without a box; Outstanding::open reports the same failure
// as the listing's problem.
void askOnce() {
  QString why;
  std::vector<Doc> kept;
  if (!Outstanding::File::list(&why, &kept)) return;
  // one question for the entries sent to one place through one connection
  std::vector<std::vector<Doc>> groups;
  for (const Doc& d : kept) {
    // An entry already known to be another database's has nothing left to ask; it stays for lines,
    // refusal and settle.
    if (!d.mayBeHere) continue;
    // Comparing with the first of a group is enough, since every member was admitted by equality
    // in the same three values.
    const auto g = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Doc>& g) {
      return g.front().database == d.database && g.front().place == d.place && g.front().connection == d.connection;
    });
    if (g == groups.end())
      groups.push_back({d});
    else
      g->push_back(d);
  }
  for (const std::vector<Doc>& g : groups) {
    const Doc& first = g.front();
    // Read again for each group, because the answer to the one before can have given this database
    // another identity or recorded a new place.
    const Outstanding::Identity id = Outstanding::identity();
    const DeskStore::Bound how = DeskStore::bound(first.database, first.place, first.connection, id);
    // a copy declared for an earlier group: the others are the original's as well
    if (how != DeskStore::Bound::Elsewhere && how != DeskStore::Bound::Unknown) continue;
    // The last two texts word the two possible outcomes, the same database or a copied one. The
    // first of them depends on how, since a database restored from a backup is not one that was
    // moved or renamed.
    const DeskStore::Words words{
        question(g), k系统提示,
        how == DeskStore::Bound::Unknown
            ? QStringLiteral("从备份恢复的同一数据库，记录发出时为") + whereText(first.connection)
            : sameAnswer(first),
        QStringLiteral("复制的数据库，原数据库为") + whereText(first.connection)};
    switch (
        DeskStore::ask({how, first.database, first.place, first.connection}, words, LoginContext().UserCode, &why)) {
      case DeskStore::Answered::Unstored: {
        // the file damaged meanwhile: the window shows no [处理本机记录] until it is read again
        QString unread;
        // The file is listed again just to choose the wording: the advice to use [处理本机记录] is given
        // only if the file can still be read.
        tell(QStringLiteral("该回答未能保存：") + why +
             (Outstanding::File::list(&unread)
                  ? QStringLiteral("\n本机保存的记录仍然保留，请稍后按[处理本机记录]处理。")
                  : QStringLiteral("\n本机保存的记录仍然保留，但现在无法读取：") + unread +
                        QStringLiteral("\n请检查该文件后重新打开本窗口。")));
        break;
      }
      case DeskStore::Answered::Taken:
      case DeskStore::Answered::NotHere:
      case DeskStore::Answered::Copy:
      case DeskStore::Answered::Skipped:
        break;
    }
  }
}

// Undecided entries and those of another database are both listed, with belongs wording the
// difference. The contract number has to match exactly.
QStringList lines(const Outstanding::Listing& listing, const QString& contractNo) {
  QStringList out;
  if (listing.kept.empty()) return out;
  for (const Doc& d : listing.kept)
    if (d.receipt.contractNo == contractNo)
      out << QStringLiteral("本机保存的") + d.describe() + belongs(d) +
                 QStringLiteral("，未转入当前数据库，请按[处理本机记录]。");
  return out;
}

// One shared instalment is enough, whatever its amount. The first holder in listing order is
// named, and an empty planIds is never refused.
QString refusal(const Outstanding::Listing& listing, const std::vector<qint64>& planIds) {
  for (const Doc& d : listing.kept)
    for (const ReceiptDb::PlanBooking& b : d.receipt.bookings)
      if (std::find(planIds.begin(), planIds.end(), b.planId) != planIds.end())
        return QStringLiteral("所选收款计划已有本机保存的") + d.describe() + QStringLiteral("，该记录") + belongs(d) +
               QStringLiteral(
                   "，未转入当前数据库，处理之前不能为这些收款计划开票或收款。"
                   "请在该数据库中处理，或按[处理本机记录]。");
  return QString();
}

// The three choices explained here have to agree with the branches of settle: yes rebinds, no
// ends, anything else stops.
QString settleQuestion(const Doc& doc) {
  return QStringLiteral("本机保存的在途开票记录：") + entryText(doc) + QStringLiteral("\n记录发出时的数据库：") +
         whereText(doc.connection) + QStringLiteral("（") + atText(doc.at) +
         QStringLiteral("发出）\n当前连接的数据库：") + whereText(Outstanding::identity().connection) +
         QStringLiteral(
             "\n当前数据库就是记录发出时的数据库（已移动或改名），请按[是]：该记录转入当前数据库。"
             "\n该记录无法在发出时的数据库中处理，请按[否]：结束该记录，该发票转程序外处理，"
             "结束后当前数据库中其收款计划可以重新开票；本机仍为记录发出时的数据库保留该记录，"
             "该数据库打开时记录照常转入。\n暂不处理，请按[取消]。");
}

QString endReason(const Doc& doc) {
  return QStringLiteral("本机保存的记录，为") + whereText(doc.connection) +
         QStringLiteral("发出，未转入本数据库，该发票转程序外处理");
}

// Works through one listing taken at the start. Entries settled before a cancel or a failure stay
// settled, and the ones after it are not asked about.
void settle(const QString& contractNo) {
  const Outstanding::Listing listing = Outstanding::open();
  for (const Doc& d : listing.kept) {
    if (d.receipt.contractNo != contractNo) continue;
    const Prompt::Answer a = Prompt::show(settleQuestion(d), Prompt::Icon::Question, k系统提示,
                                          Prompt::Buttons::YesNoCancel, Prompt::Answer::Cancel);
    if (a != Prompt::Answer::Yes && a != Prompt::Answer::No) return;
    QString why;
    if (a == Prompt::Answer::Yes) {
      // The confirmation must be stored before the entry is rebound, and the || keeps rebind from
      // running when it was not.
      if (!DatabaseIdentity::confirmSameDatabase(sameAnswer(d), LoginContext().UserCode, &why) ||
          !Outstanding::File::rebind(d, &why)) {
        tell(QStringLiteral("记录未能转入当前数据库：") + why);
        return;
      }
      continue;
    }
    // the end with its reason needs the record's later column
    if (const QString refused = Outstanding::upgradeRefusal(Outstanding::Needs::ReasonColumn); !refused.isEmpty()) {
      tell(refused);
      return;
    }
    bool foundAfterLoss = false;
    if (!endHere(d, &why, &foundAfterLoss)) {
      tell(QStringLiteral("该在途开票记录未能结束：") + why);
      return;
    }
    StoredAfterLoss::tell(foundAfterLoss);
    // This is the file's endHere; the unqualified one above wrote the row. That row is already
    // committed here, so a failure is told as an ended record whose file entry is still unmarked.
    if (!Outstanding::File::endHere(d, &why)) {
      tell(QStringLiteral("该在途开票记录已在数据库中结束，但本机保存的记录未能标记为已结束：") + why);
      return;
    }
    tell(QStringLiteral("该在途开票记录已结束，") + d.describe() + QStringLiteral("请在程序外处理。"));
  }
}

}  // namespace KeptEntries
