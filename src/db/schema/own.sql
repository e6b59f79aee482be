-- Pactora's own tables: no suite database has them. They, and every index of the schema files
-- (the suite's databases hold none of ours), are what `pactora-admin upgrade` adds to an
-- existing database; a table that a later version needs goes here.

-- Pactora's own locks between clients: the office-automation hand-back takes "合同同步".
-- Value "1" while a client holds it; updatedate: when it was taken, so that a lock left behind
-- by a client that died can be taken over.
CREATE TABLE 合同同步锁 (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {STR(10)},
  updatedate {DATETIME}
);

-- One row per write transaction of the program, written in that transaction: after a COMMIT
-- whose answer was lost, the reconnected program looks for its key to learn whether the save
-- was stored. Rows older than two days are removed when the program logs in.
CREATE TABLE 合同保存标记 (
  标记 {STR(40)} NOT NULL PRIMARY KEY,
  时间 {DATETIME}
);
CREATE INDEX ix_合同保存标记_时间 ON 合同保存标记 (时间);
