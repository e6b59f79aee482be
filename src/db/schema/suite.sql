-- The suite's tables that Pactora only reads. Other modules of the suite maintain them;
-- only the columns Pactora uses are kept here. No statement of Pactora needs a column the
-- suite's table lacks: where an ID column below is not the suite's, nothing reads it.

-- employees and their posts
CREATE TABLE 员工档案 (
  工号 {STR(20)} NOT NULL PRIMARY KEY,
  姓名 {STR(50)},
  帐号密码 {STR(50)},
  离职日期 {DATE},
  英文名 {STR(50)}
);

CREATE TABLE 岗位类别 (
  岗位类别编号 {STR(20)} NOT NULL PRIMARY KEY,
  岗位类别名称 {STR(50)}
);

CREATE TABLE 职能部门类别 (
  部门类别代号 {STR(20)} NOT NULL PRIMARY KEY,
  部门类别名称 {STR(50)}
);

-- No primary key: the suite does not prevent a department code from being entered twice,
-- and the department tree has to cope with it.
CREATE TABLE 职能部门new (
  职能部门编号 {STR(20)} NOT NULL,
  职能部门名称 {STR(100)},
  职能部门类别代号 {STR(20)},
  app部门类别 {STR(20)},
  终止日期 {DATE},
  发票领用 {FLAG}
);
CREATE INDEX ix_职能部门new_编号 ON 职能部门new (职能部门编号);

-- one row per period of a department's place in the hierarchy
CREATE TABLE 上级部门new (
  ID {ID},
  职能部门编号 {STR(20)} NOT NULL,
  上级部门编号 {STR(20)},
  起始日期 {DATE},
  终止日期 {DATE}
);
CREATE INDEX ix_上级部门new_部门 ON 上级部门new (职能部门编号);
CREATE INDEX ix_上级部门new_上级 ON 上级部门new (上级部门编号);

CREATE TABLE 岗位信息new (
  岗位代号 {STR(20)} NOT NULL PRIMARY KEY,
  岗位名称 {STR(100)},
  职能部门代号 {STR(20)},
  岗位类别代号 {STR(20)},
  工号 {STR(20)},
  部门主管 {FLAG},
  终止日期 {DATE},
  起始日期 {DATE}
);
CREATE INDEX ix_岗位信息new_部门 ON 岗位信息new (职能部门代号);

CREATE TABLE 岗位员工new (
  ID {ID},
  员工代号 {STR(20)} NOT NULL,
  岗位代号 {STR(20)} NOT NULL,
  主要岗位 {FLAG},
  离岗日期 {DATE},
  入岗日期 {DATE}
);
CREATE INDEX ix_岗位员工new_员工 ON 岗位员工new (员工代号);

-- menu rights of posts
CREATE TABLE GroupPrivilege (
  ID {ID},
  GroupID {STR(20)} NOT NULL,
  FormName {STR(50)} NOT NULL,
  Popedom {FLAG}
);
CREATE INDEX ix_GroupPrivilege_GroupID ON GroupPrivilege (GroupID);

CREATE TABLE 岗位权限设置 (
  ID {ID},
  组代号 {STR(20)} NOT NULL,
  岗位代号 {STR(20)} NOT NULL,
  授权 {FLAG}
);
CREATE INDEX ix_岗位权限设置_岗位 ON 岗位权限设置 (岗位代号);

-- company-wide rights, per module (类型) and department post
CREATE TABLE 专项审核权限表 (
  ID {ID},
  类型 {STR(50)} NOT NULL,
  部门代号 {STR(20)} NOT NULL,
  岗位代号 {STR(20)} NOT NULL
);
CREATE INDEX ix_专项审核权限表_岗位 ON 专项审核权限表 (部门代号, 岗位代号);

-- suppliers
CREATE TABLE 供方信息 (
  供应商编号 {STR(20)} NOT NULL PRIMARY KEY,
  供应商名称 {STR(200)},
  合格供方 {FLAG},
  结束日期 {DATE},
  客户编号 {STR(20)},
  客户名称 {STR(200)}
);

CREATE TABLE 供方单位基本信息 (
  ID {ID},
  供应商编号 {STR(20)} NOT NULL,
  开户行 {STR(100)},
  帐号 {STR(50)},
  税号 {STR(50)}
);
CREATE INDEX ix_供方单位基本信息_供应商 ON 供方单位基本信息 (供应商编号);

CREATE TABLE 供方对应部门 (
  ID {ID},
  供应商编号 {STR(20)} NOT NULL,
  职能部门编号 {STR(20)} NOT NULL
);
CREATE INDEX ix_供方对应部门_部门 ON 供方对应部门 (职能部门编号);

-- the chart of accounts
CREATE TABLE 财务科目 (
  科目代号 {STR(20)} NOT NULL PRIMARY KEY,
  科目名称 {STR(100)},
  上级科目代号 {STR(20)},
  费用类别 {STR(50)},
  预算 {FLAG},
  非预算 {FLAG},
  其他 {FLAG},
  支出项 {FLAG},
  冲成本 {FLAG},
  向公司借款 {FLAG},
  科目属性 {STR(50)}
);

-- contract types, the departments a type is offered to, and each type's default route
CREATE TABLE 合同类型 (
  合同类型编号 {STR(20)} NOT NULL PRIMARY KEY,
  合同类型 {STR(50)},
  合同类别 {STR(20)},
  公用 {FLAG},
  字 {STR(10)},
  单级流转 {FLAG},
  部门主管审批 {FLAG},
  对应科目 {STR(20)}
);

CREATE TABLE 合同使用部门设置 (
  ID {ID},
  部门 {STR(20)} NOT NULL,
  合同类型编号 {STR(20)} NOT NULL
);
CREATE INDEX ix_合同使用部门设置_部门 ON 合同使用部门设置 (部门);

CREATE TABLE 合同类型流转路径设置 (
  合同类型编号 {STR(20)} NOT NULL,
  环节序号 INTEGER,
  部门编号 {STR(20)},
  岗位编号 {STR(20)},
  决策权 {FLAG},
  单级流转 {FLAG}
);
CREATE INDEX ix_合同类型流转路径设置_类型 ON 合同类型流转路径设置 (合同类型编号);

-- receipts: payment methods, bill types and custom layouts, the issue of bill books to
-- departments and their sharing, charge items, and the interface settings
CREATE TABLE 收款方式列表 (
  id {ID},
  收款方式 {STR(50)}
);

CREATE TABLE 票据类型 (
  ID {ID},
  票据类型代号 {STR(20)} NOT NULL,
  票据类型 {STR(50)},
  无票据编号 {FLAG},
  定额 {FLAG} DEFAULT 0
);

CREATE TABLE 票据自定义格式 (
  ID {ID},
  部门编号 {STR(20)},
  格式名称 {STR(50)},
  高 NUMERIC(10,2),
  宽 NUMERIC(10,2),
  编号字 {STR(20)},
  票据管理 {FLAG}
);

CREATE TABLE 票据领用记录 (
  票据领用记录编号 {STR(50)} NOT NULL PRIMARY KEY,
  领用部门代号 {STR(20)}
);
CREATE INDEX ix_票据领用记录_部门 ON 票据领用记录 (领用部门代号);

CREATE TABLE 票据领用清单 (
  ID {ID},
  领用记录编号 {STR(50)} NOT NULL,
  入库单编号 {STR(50)} NOT NULL,
  核销日期 {DATE},
  归还日期 {DATE}
);
CREATE INDEX ix_票据领用清单_记录 ON 票据领用清单 (领用记录编号);

CREATE TABLE 票据共用设置 (
  共用部门编号 {STR(20)} NOT NULL,
  领用部门编号 {STR(20)}
);

CREATE TABLE SETUPSFXM (
  DH {STR(20)} NOT NULL PRIMARY KEY,
  XM {STR(100)},
  对应科目 {STR(20)},
  收费类别 {STR(50)},
  终止日期 {DATE},
  显示名称 {STR(100)},
  应税科目 {STR(20)}
);

-- the suite's interface settings, a table apart from SystemSetup
CREATE TABLE 系统设置表 (
  名称 {STR(100)} NOT NULL PRIMARY KEY,
  值 {STR(1000)}
);

-- ---------------------------------------------------------------------------------------------
-- Suite tables read by the custom bills and the bill query.
CREATE TABLE FWXZK (
  FWXZ_ID INTEGER NOT NULL PRIMARY KEY,
  FWXZ_Name {STR(50)}
);

-- ---------------------------------------------------------------------------------------------
-- Suite tables read by the VAT invoices and the invoicing setup.

-- ---------------------------------------------------------------------------------------------
-- Suite tables read by the accounting subjects and the print-file export.

-- ---------------------------------------------------------------------------------------------
-- Suite tables of payments and reimbursement.

-- one bank card per employee
CREATE TABLE 银行卡设置 (
  员工编号 {STR(20)} NOT NULL,
  银行 {STR(100)},
  卡名 {STR(100)},
  卡号 {STR(50)}
);
CREATE INDEX ix_银行卡设置_员工 ON 银行卡设置 (员工编号);

-- expense categories of reimbursements
CREATE TABLE 科目类别 (
  id {ID},
  类别 {STR(50)}
);

-- counterparties' bank data
CREATE TABLE 银行帐号 (
  对方单位 {STR(200)},
  开户银行 {STR(100)},
  银行帐号 {STR(50)}
);
CREATE INDEX ix_银行帐号_对方单位 ON 银行帐号 (对方单位);

-- budget plans of departments and years, their subject lines and approved adjustments
CREATE TABLE 预算计划 (
  计划编号 {STR(50)} NOT NULL PRIMARY KEY,
  部门代号 {STR(20)},
  年度 {STR(4)},
  审核通过 {FLAG},
  审核完成日期 {DATETIME}
);
CREATE INDEX ix_预算计划_部门 ON 预算计划 (部门代号, 年度);

CREATE TABLE 预算详细 (
  计划编号 {STR(50)} NOT NULL,
  科目代码 {STR(20)},
  一月 {MONEY},
  二月 {MONEY},
  三月 {MONEY},
  四月 {MONEY},
  五月 {MONEY},
  六月 {MONEY},
  七月 {MONEY},
  八月 {MONEY},
  九月 {MONEY},
  十月 {MONEY},
  十一月 {MONEY},
  十二月 {MONEY},
  数据来源 {STR(20)},
  公式 {STR(500)},
  数据代号 {STR(50)}
);
CREATE INDEX ix_预算详细_计划 ON 预算详细 (计划编号, 科目代码);

CREATE TABLE 预算调整审批单 (
  ID {ID},
  预算计划编号 {STR(50)},
  是否通过 {FLAG}
);

CREATE TABLE 预算调整详细 (
  ID {ID},
  预算调整ID INTEGER NOT NULL,
  科目代码 {STR(20)},
  月份 {STR(10)},
  拟调整预算额 {MONEY},
  原预算金额 {MONEY}
);
CREATE INDEX ix_预算调整详细_调整 ON 预算调整详细 (预算调整ID);

-- income vouchers and their lines
CREATE TABLE 收入凭证 (
  ID {ID},
  收款部门编号 {STR(20)},
  凭证日期 {DATE},
  交审日期 {DATE},
  作废日期 {DATE},
  审批日期 {DATE},
  审批同意 {FLAG}
);
CREATE INDEX ix_收入凭证_部门 ON 收入凭证 (收款部门编号, 凭证日期);

CREATE TABLE 收入凭证明细 (
  ID {ID},
  凭证ID INTEGER NOT NULL,
  科目代号 {STR(20)},
  科目名称 {STR(100)},
  贷方金额 {MONEY},
  借方金额 {MONEY}
);
CREATE INDEX ix_收入凭证明细_凭证 ON 收入凭证明细 (凭证ID);

-- ---------------------------------------------------------------------------------------------
-- Suite tables of the payment list, the form view and the vouchers.

-- the cashier's payment confirmations; 合同付款记录.支付确认单编号 names one
CREATE TABLE 报销支付确认单 (
  ID {ID},
  报销支付单编号 {STR(50)} NOT NULL,
  支付日期 {DATE}
);
CREATE INDEX ix_报销支付确认单_编号 ON 报销支付确认单 (报销支付单编号);

-- budget schemes per department category, and the subjects of each
CREATE TABLE 预算体系索引 (
  ID {ID},
  部门类别代号 {STR(20)},
  起始日期 {DATETIME},
  终止日期 {DATETIME}
);
CREATE INDEX ix_预算体系索引_类别 ON 预算体系索引 (部门类别代号);

CREATE TABLE 预算体系明细表 (
  ID {ID},
  体系ID INTEGER NOT NULL,
  明细科目代号 {STR(20)} NOT NULL
);
CREATE INDEX ix_预算体系明细表_体系 ON 预算体系明细表 (体系ID);

-- the subjects an expense category may use
CREATE TABLE 科目类别对应科目 (
  ID {ID},
  科目代号 {STR(20)} NOT NULL,
  类别 {STR(50)}
);
CREATE INDEX ix_科目类别对应科目_类别 ON 科目类别对应科目 (类别);
