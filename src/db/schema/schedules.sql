-- Receipt and payment schedules, performance milestones, expiry-reminder settings.
CREATE TABLE 合同收款计划表 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  收款日期 {DATE},
  收款金额 {MONEY},
  余额 {MONEY},
  收款条件 {STR(200)}
);
CREATE INDEX ix_合同收款计划表_合同编号 ON 合同收款计划表 (合同编号);

CREATE TABLE 合同付款计划表 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  付款日期 {DATE},
  付款金额 {MONEY},
  余额 {MONEY},
  付款条件 {STR(200)}
);
CREATE INDEX ix_合同付款计划表_合同编号 ON 合同付款计划表 (合同编号);

CREATE TABLE 合同履行计划表 (
  ID {ID},
  合同编号 {STR(50)} NOT NULL,
  阶段 {STR(100)},
  要求 {STR(1000)},
  时间节点 {STR(50)},
  完成情况 {STR(1000)},
  检查人 {STR(50)},
  检查日期 {DATE}
);
CREATE INDEX ix_合同履行计划表_合同编号 ON 合同履行计划表 (合同编号);

CREATE TABLE 合同提醒设置 (
  ID {ID},
  类型 {STR(20)} NOT NULL,
  部门代号 {STR(20)} NOT NULL,
  岗位代号 {STR(20)} NOT NULL,
  启用提醒 {FLAG}
);
CREATE INDEX ix_合同提醒设置_岗位 ON 合同提醒设置 (部门代号, 岗位代号);
