-- Approval: the office documents of the suite's office-automation module and the internal
-- approval tasks of contracts.
CREATE TABLE XZ文件记录 (
  UniqueID {ID},
  对应合同编号 {STR(50)},
  结束日期 {DATE},
  是否同意 {FLAG}
);
CREATE INDEX ix_XZ文件记录_合同编号 ON XZ文件记录 (对应合同编号);

CREATE TABLE XZ文件附件 (
  UniqueID {ID},
  行政文件ID INTEGER NOT NULL,
  附件标题 {STR(200)},
  扩展名 {STR(20)},
  附件内容 {BLOB}
);
CREATE INDEX ix_XZ文件附件_文件 ON XZ文件附件 (行政文件ID);

CREATE TABLE XZ文件流转情况 (
  UniqueID {ID},
  文件ID INTEGER NOT NULL
);
CREATE INDEX ix_XZ文件流转情况_文件 ON XZ文件流转情况 (文件ID);

CREATE TABLE 合同流转信息表 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  环节序号 INTEGER
);
CREATE INDEX ix_合同流转信息表_合同编号 ON 合同流转信息表 (合同编号);
