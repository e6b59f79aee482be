-- The contract register: one row per contract, its files and its unit rows.
CREATE TABLE 合同信息 (
  id {ID},
  合同编号 {STR(50)} NOT NULL,
  流水号 INTEGER,
  年份 INTEGER,
  合同名称 {STR(200)},
  合同类型 {STR(20)},
  对应部门 {STR(20)},
  合同状态 {STR(20)},
  合同金额 {MONEY},
  合同起始日期 {DATE},
  合同终止日期 {DATE},
  合同期限 INTEGER,
  字 {STR(10)},
  主要条款 {TEXT},
  对方单位 {STR(200)},
  对方开户行 {STR(100)},
  对方帐号 {STR(50)},
  对方税号 {STR(50)},
  是否是合格供方 {FLAG},
  合格供方代码 {STR(20)},
  对方签约人 {STR(50)},
  签约人 {STR(50)},
  提交日期 {DATETIME},
  行政审批编号 {STR(50)},
  流转结束日期 {DATE},
  流转通过 {FLAG},
  合同签订日期 {DATE},
  合同生效日期 {DATE},
  合同中止日期 {DATE},
  中止类别 {STR(50)},
  中止原因 {STR(500)},
  违约金处理方式 {STR(20)},
  违约金 {MONEY},
  违约金收付日期 {DATE},
  余款勾销 {FLAG},
  合同续签 {FLAG},
  作废日期 {DATE},
  对应续约合同编号 {STR(50)},
  补充 {FLAG},
  主合同编号 {STR(50)},
  收付款计划合并 {FLAG},
  CzyDH {STR(20)},
  updatedate {DATE}
);
-- backs the numbering: a second client that arrives at the same number fails and retries
CREATE UNIQUE INDEX ux_合同信息_合同编号 ON 合同信息 (合同编号);
-- serials are unique too: automatic numbers over the whole table, the expiry renewals per year
CREATE UNIQUE INDEX ux_合同信息_流水号 ON 合同信息 (流水号) WHERE 流水号 IS NOT NULL AND 年份 IS NULL;
CREATE UNIQUE INDEX ux_合同信息_年份流水号 ON 合同信息 (年份, 流水号) WHERE 流水号 IS NOT NULL AND 年份 IS NOT NULL;
-- a contract has one renewal: a second one, by any path, fails instead of being stored
CREATE UNIQUE INDEX ux_合同信息_对应续约合同编号 ON 合同信息 (对应续约合同编号) WHERE 对应续约合同编号 IS NOT NULL AND 对应续约合同编号 <> '';
CREATE INDEX ix_合同信息_对应部门 ON 合同信息 (对应部门);
CREATE INDEX ix_合同信息_合同状态 ON 合同信息 (合同状态);
CREATE INDEX ix_合同信息_合同类型 ON 合同信息 (合同类型);
CREATE INDEX ix_合同信息_主合同编号 ON 合同信息 (主合同编号);

CREATE TABLE 合同信息附件 (
  ID {ID},
  合同ID INTEGER NOT NULL,
  名称 {STR(255)},
  附件 {BLOB},
  类别 {STR(20)}
);
CREATE INDEX ix_合同信息附件_合同ID ON 合同信息附件 (合同ID);

-- unit rows of a contract, kept by another module; deleted with their contract
CREATE TABLE 合同单元信息 (
  ID {ID},
  合同ID INTEGER NOT NULL
);
CREATE INDEX ix_合同单元信息_合同ID ON 合同单元信息 (合同ID);
