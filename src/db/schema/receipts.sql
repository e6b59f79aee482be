-- Receipts booked against receivable instalments: one row per instalment paid by one bill.
-- The received sum of an instalment is the sum of its rows (the plan's 余额 is not lowered).
CREATE TABLE 合同收款记录 (
  ID {ID},
  合同收款计划ID INTEGER NOT NULL,
  收款日期 {DATETIME},
  收款金额 {MONEY},
  票据编号 {STR(50)},
  入库单编号 {STR(50)},
  科目代号 {STR(20)}
);
CREATE INDEX ix_合同收款记录_计划 ON 合同收款记录 (合同收款计划ID);
CREATE INDEX ix_合同收款记录_票据 ON 合同收款记录 (入库单编号, 票据编号);

-- Bill books taken into stock by the suite; the electronic-invoice save adds one per invoice code.
CREATE TABLE 票据入库单 (
  ID {ID},
  入库单编号 {STR(50)} NOT NULL,
  票据类型编号 {STR(20)},
  入库时间 {DATETIME}
);
CREATE UNIQUE INDEX ux_票据入库单_编号 ON 票据入库单 (入库单编号);

-- The bill register: one row per bill number of a bill book, from blank to issued or voided.
-- A blank bill has neither 开票日期 nor 作废日期.
CREATE TABLE 票据 (
  ID {ID},
  入库单编号 {STR(50)} NOT NULL,
  票据编号 {STR(50)} NOT NULL,
  流水号 INTEGER,
  开票部门编号 {STR(20)},
  开票日期 {DATE},
  开票人 {STR(50)},
  付款人 {STR(200)},
  税号 {STR(50)},
  地址 {STR(200)},
  账号 {STR(200)},
  备注 {STR(500)},
  金额 {MONEY},
  税额 {MONEY},
  管理处 {STR(20)},
  合同编号 {STR(50)},
  预开 {FLAG},
  收款日期 {DATE},
  收款人 {STR(50)},
  收款方式 {STR(50)},
  无需打印票据 {FLAG},
  作废日期 {DATETIME},
  作废原因 {STR(50)},
  作废人 {STR(50)},
  核销日期 {DATE},
  核销人 {STR(50)},
  PDFURL {STR(500)},
  SPURL {STR(500)},
  手机号码 {STR(50)},
  邮箱地址 {STR(100)},
  DJ_ID INTEGER,
  ZH_ID INTEGER,
  CW_ID INTEGER,
  实际票据编号 {STR(50)},
  收款凭证编号 {STR(50)},
  被换票入库单编号 {STR(50)},
  退票日期 {DATE},
  被换票票据编号 {STR(50)},
  退票凭证编号 {STR(50)},
  内换日期 {DATE},
  内换票据编号 {STR(50)},
  内换凭证编号 {STR(50)},
  对应调换票据入库单 {STR(50)},
  对应调换票据编号 {STR(50)},
  退款日期 {DATE},
  退款原因 {STR(200)},
  学号 {STR(50)}
);
-- one row per number of a book: two clients that number a book at once cannot both store it
CREATE UNIQUE INDEX ux_票据_票据 ON 票据 (入库单编号, 票据编号);
CREATE INDEX ix_票据_合同编号 ON 票据 (合同编号);

-- The item lines of a bill, in the order of ID.
CREATE TABLE 票据开票数据 (
  ID {ID},
  票据ID INTEGER,
  票据编号 {STR(50)},
  入库单编号 {STR(50)},
  项目 {STR(100)},
  摘要 {STR(200)},
  单位 {STR(20)},
  数量 {PRICE},
  单价 {PRICE},
  金额 {MONEY},
  税率 {PRICE},
  税额 {MONEY},
  科目代号 {STR(20)},
  收费项目代号 {STR(20)},
  应税科目 {STR(20)},
  不含税单价 {PRICE},
  不含税金额 {MONEY},
  非日常 {FLAG},
  品名 {STR(100)},
  规格 {STR(100)}
);
CREATE INDEX ix_票据开票数据_票据ID ON 票据开票数据 (票据ID);
CREATE INDEX ix_票据开票数据_票据 ON 票据开票数据 (入库单编号, 票据编号);
