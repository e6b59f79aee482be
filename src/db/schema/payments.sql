-- Payments made against payable instalments. A voided payment keeps its row with 作废 = 1.
CREATE TABLE 合同付款记录 (
  ID {ID},
  合同付款计划ID INTEGER NOT NULL,
  付款日期 {DATE},
  付款金额 {MONEY},
  凭证编号 {STR(50)},
  支付确认单编号 {STR(50)},
  科目代号 {STR(20)},
  备注 {STR(200)},
  作废 {FLAG} DEFAULT 0
);
CREATE INDEX ix_合同付款记录_计划 ON 合同付款记录 (合同付款计划ID, 作废);
CREATE INDEX ix_合同付款记录_凭证 ON 合同付款记录 (凭证编号);

-- Reimbursement forms, shared with the suite's other modules.
CREATE TABLE 报销单表 (
  报销单ID {ID},
  报销单编号 {STR(50)} NOT NULL,
  部门类别编号 {STR(20)},
  部门代号 {STR(20)},
  流水号 INTEGER,
  报销费用类别 {STR(50)},
  报销类型 {STR(20)},
  报销日期 {DATE},
  报批日期 {DATE},
  付款方式 {STR(50)},
  发卡银行 {STR(100)},
  银行卡种类 {STR(100)},
  银行卡号 {STR(50)},
  对方单位名称 {STR(200)},
  对方帐号 {STR(50)},
  对方银行 {STR(100)},
  报销单类型 {STR(20)},
  制单人 {STR(50)},
  报销人 {STR(50)},
  备注 {STR(500)},
  一事一报 SMALLINT,
  CzyDH {STR(20)},
  updatedate {STR(20)},
  审批路径编号 {STR(50)},
  审批环节序号 INTEGER,
  审批通过 SMALLINT,
  审批日期 {DATE},
  作废日期 {DATE},
  出纳退回 {FLAG} DEFAULT 0,
  出纳退回原因 {STR(500)},
  出纳退回日期 {DATE},
  出纳 {STR(50)},
  财务支付确认日期 {DATE},
  凭证流水号 {STR(50)},
  凭证编号 {STR(50)},
  凭证打印日期 {DATE}
);
CREATE UNIQUE INDEX ux_报销单表_编号 ON 报销单表 (报销单编号);
CREATE UNIQUE INDEX ux_报销单表_流水号 ON 报销单表 (流水号) WHERE 流水号 IS NOT NULL;
CREATE INDEX ix_报销单表_部门 ON 报销单表 (部门代号, 报批日期);

CREATE TABLE 报销单明细 (
  ID {ID},
  报销单ID INTEGER NOT NULL,
  摘要 {STR(500)},
  科目代号 {STR(20)},
  金额 {MONEY},
  CzyDH {STR(20)},
  updatedate {STR(20)}
);
CREATE INDEX ix_报销单明细_报销单 ON 报销单明细 (报销单ID);
CREATE INDEX ix_报销单明细_科目 ON 报销单明细 (科目代号, 报销单ID);

CREATE TABLE 报销附件 (
  ID {ID},
  报销单明细ID INTEGER NOT NULL,
  附件类型 {STR(20)},
  项目 {STR(300)},
  金额 {MONEY},
  附件数量 SMALLINT,
  票据编号 {STR(100)},
  合同编号 {STR(50)},
  出票单位 {STR(200)},
  CzyDH {STR(20)},
  updatedate {STR(20)}
);
CREATE INDEX ix_报销附件_明细 ON 报销附件 (报销单明细ID);

-- the stored receipt pictures and documents of an attachment record
CREATE TABLE 报销附件图片 (
  ID {ID},
  附件ID INTEGER NOT NULL,
  后缀 {STR(255)},
  J图片 {BLOB},
  J图标 {BLOB}
);
CREATE INDEX ix_报销附件图片_附件 ON 报销附件图片 (附件ID);

-- approval routes of reimbursement forms: the suite's settings and steps, and per form its
-- route and tasks
CREATE TABLE 报销审批路径设置 (
  ID {ID},
  审批路径代号 {STR(20)},
  审批路径名称 {STR(100)},
  报销部门类别代号 {STR(20)},
  报销类别 {STR(50)},
  金额下限 {MONEY},
  金额上限 {MONEY},
  本部门主管审批 {FLAG},
  本部门审批岗位 {STR(20)}
);

CREATE TABLE 报销审批路径 (
  ID {ID},
  报销审批ID INTEGER NOT NULL,
  审批环节序号 INTEGER,
  部门代号 {STR(20)},
  岗位代号 {STR(20)}
);
CREATE INDEX ix_报销审批路径_设置 ON 报销审批路径 (报销审批ID);

CREATE TABLE 报销单审批路径 (
  ID {ID},
  报销单ID INTEGER NOT NULL,
  序号 INTEGER,
  部门代号 {STR(20)},
  岗位代号 {STR(20)}
);
CREATE INDEX ix_报销单审批路径_报销单 ON 报销单审批路径 (报销单ID);

CREATE TABLE 报销单审批 (
  ID {ID},
  报销单ID INTEGER NOT NULL,
  部门代号 {STR(20)},
  岗位代号 {STR(20)},
  审批环节序号 INTEGER,
  同意 {FLAG},
  审批意见 {STR(500)},
  审批日期 {DATE},
  审批人 {STR(50)}
);
CREATE INDEX ix_报销单审批_报销单 ON 报销单审批 (报销单ID);
