#pragma once
#include <QString>

// A statement on Conn waits for another session's lock a few seconds at most (PostgreSQL's
// lock_timeout, SQL Server's LOCK_TIMEOUT, set at every open), so that a save that meets another
// desk's row lock ends in words instead of freezing the window; nothing of it is stored.
namespace db {

// The wait (5 s unless changed), applied to Conn now and at every open; 0: no limit
// (pactora-admin, whose schema changes wait for the desks).
void setLockWait(int milliseconds);
// Whether the engine's code says the wait for another session's lock ended.
bool isLockWaitEnded(const QString& nativeCode);
// "另一个保存正在修改同一份合同，等待超时，本次没有保存。请稍后再试。": such an error's description.
QString lockWaitEndedMessage();
// SQLite's: "另一个程序正在写入同一个数据库，等待超时，本次操作没有完成。请稍后再试。" (the whole file is locked).
QString fileBusyMessage();

}  // namespace db
