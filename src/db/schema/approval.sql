-- Approval: the office documents of the suite's office-automation module, the internal approval
-- routes of contracts and their approval tasks.

-- one office document; the office-automation module sets 结束日期 and 是否同意 when its flow ends
CREATE TABLE XZ文件记录 (
  UniqueID {ID},
  对应合同编号 {STR(50)},
  结束日期 {DATE},
  是否同意 {FLAG},
  文头 {STR(20)},
  年 INTEGER,
  月 INTEGER,
  日 INTEGER,
  编号 {STR(50)},
  流水号 INTEGER,
  文件类型 {STR(50)},
  审批文件 {FLAG} DEFAULT 0,
  是否通知 {FLAG} DEFAULT 0,
  是否公告 {FLAG} DEFAULT 0,
  关联文件ID INTEGER,
  文件标题 {STR(200)},
  模板类型 {STR(20)},
  文件内容 {BLOB},
  部门 {STR(20)},
  岗位 {STR(20)},
  是否回复 {FLAG} DEFAULT 0,
  是否发送 {FLAG} DEFAULT 0,
  发送日期 {DATETIME},
  是否作废 {FLAG} DEFAULT 0,
  是否结束 {FLAG} DEFAULT 0,
  拟稿人 {STR(20)},
  拟稿日期 {DATE},
  紧急程度 {STR(20)},
  到期日期 {DATE},
  流转类型 {STR(10)},
  允许修改 {FLAG} DEFAULT 0,
  CzyDH {STR(20)},
  updatedate {DATETIME}
);
CREATE INDEX ix_XZ文件记录_合同编号 ON XZ文件记录 (对应合同编号);
-- backs the document numbering: a second client that arrives at the same number fails and retries
CREATE UNIQUE INDEX ux_XZ文件记录_编号 ON XZ文件记录 (编号) WHERE 编号 IS NOT NULL;
CREATE INDEX ix_XZ文件记录_文头 ON XZ文件记录 (文头);

-- 附件标题 and 扩展名 together hold any contract attachment name (合同信息附件.名称)
CREATE TABLE XZ文件附件 (
  UniqueID {ID},
  行政文件ID INTEGER NOT NULL,
  附件标题 {STR(255)},
  扩展名 {STR(255)},
  附件内容 {BLOB},
  模板附件 {FLAG} DEFAULT 0,
  编辑人 {STR(20)},
  CzyDH {STR(20)},
  updatedate {DATETIME}
);
CREATE INDEX ix_XZ文件附件_文件 ON XZ文件附件 (行政文件ID);

-- the route of a document, one row per step
CREATE TABLE XZ文件流转路径 (
  UniqueID {ID},
  文件ID INTEGER NOT NULL,
  部门 {STR(20)},
  岗位 {STR(20)},
  顺序 INTEGER,
  是否主送 {FLAG}
);
CREATE INDEX ix_XZ文件流转路径_文件 ON XZ文件流转路径 (文件ID);

-- one delivery of a document to a post and the post's reply
CREATE TABLE XZ文件流转情况 (
  UniqueID {ID},
  文件ID INTEGER NOT NULL,
  部门 {STR(20)},
  岗位 {STR(20)},
  顺序 INTEGER,
  是否主送 {FLAG},
  是否查阅 {FLAG} DEFAULT 0,
  送达时间 {DATE},
  附加顺序 INTEGER,
  盖章环节 {FLAG},
  公开 {FLAG},
  查阅人 {STR(20)},
  回复日期 {DATETIME},
  回复内容 {TEXT},
  是否同意 {FLAG},
  拒绝原因 {STR(500)},
  拒绝盖章 {FLAG},
  备注 {STR(500)},
  统一回复 {FLAG},
  CzyDH {STR(20)},
  updatedate {DATE}
);
CREATE INDEX ix_XZ文件流转情况_文件 ON XZ文件流转情况 (文件ID);

-- urgency levels; the default is the one with the smallest 序
CREATE TABLE XZ紧急程度 (
  ID {ID},
  紧急程度 {STR(20)} NOT NULL,
  序 INTEGER
);

-- the route a contract was submitted with: 环节序号 0 on every step of a parallel route
-- (单级流转 1), 1, 2, 3 … on a sequential one
CREATE TABLE 合同实际流转路径设置 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  部门编号 {STR(20)},
  岗位编号 {STR(20)},
  决策权 {FLAG},
  环节序号 INTEGER,
  单级流转 {FLAG}
);
CREATE INDEX ix_合同实际流转路径设置_合同编号 ON 合同实际流转路径设置 (合同编号);

-- approval tasks; the verdict columns are written by the suite module where posts approve
CREATE TABLE 合同流转信息表 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  环节序号 INTEGER,
  部门编号 {STR(20)},
  岗位编号 {STR(20)},
  决策权 {FLAG},
  意见 {STR(1000)},
  同意 {FLAG},
  日期 {DATETIME},
  审批人 {STR(50)}
);
CREATE INDEX ix_合同流转信息表_合同编号 ON 合同流转信息表 (合同编号);
