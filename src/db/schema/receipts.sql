-- Receipts booked against receivable instalments.
CREATE TABLE 合同收款记录 (
  ID {ID},
  合同收款计划ID INTEGER NOT NULL,
  收款金额 {MONEY},
  科目代号 {STR(20)}
);
CREATE INDEX ix_合同收款记录_计划 ON 合同收款记录 (合同收款计划ID);
