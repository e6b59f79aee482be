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

-- Pactora's own settings kept in the database. 名称 '数据库标识': an identity made once for the
-- database, which binds what a desk keeps outside it; '数据库位置': where the database is
-- (PostgreSQL: the server's system identifier and the database's name; SQLite: the file
-- itself), as it was found first or a user last confirmed it. A database a user declared a copy
-- takes a new identity, and the identities it had before go to '复制前标识', so that what a
-- desk kept for the original is known as not its own; '位置确认', '位置确认人', '位置确认时间':
-- that answer, who gave it and when.
CREATE TABLE 本程序设置 (
  名称 {STR(50)} NOT NULL PRIMARY KEY,
  值 {STR(200)}
);

-- Documents that have left the program before their answer was registered: a VAT import
-- document, an electronic-invoice request, an issued invoice not yet booked. While 结束时间 is
-- Null the row holds its instalments (收款计划: "计划ID=金额;…", exact decimals) against every
-- other bill. 内容: the receipt as drafted, to book it from. A row is ended (registered,
-- declared not issued, or an issued invoice that cannot be booked declared handled outside the
-- program, 结束原因 saying why), never deleted: a late result of an ended document is recognised. An
-- answer that proves an issue after the row was declared not issued opens it again as issued;
-- 未开具确认人 and 未开具确认时间 keep who declared it and when.
CREATE TABLE 在途开票单据 (
  ID {ID},
  类型 {STR(20)} NOT NULL,
  管理处 {STR(20)},
  单据号 {STR(40)},
  发票代码 {STR(50)},
  发票号码 {STR(50)},
  票据ID INTEGER,
  合同编号 {STR(50)},
  收款计划 {TEXT} NOT NULL,
  内容 {TEXT},
  操作员 {STR(50)},
  开出时间 {DATETIME},
  结束方式 {STR(20)},
  结束人 {STR(50)},
  结束时间 {DATETIME},
  结束原因 {TEXT},
  未开具确认人 {STR(50)},
  未开具确认时间 {DATETIME}
);
CREATE UNIQUE INDEX ux_在途开票单据_单据号 ON 在途开票单据 (管理处, 单据号) WHERE 单据号 IS NOT NULL;
CREATE INDEX ix_在途开票单据_结束 ON 在途开票单据 (结束时间);
