-- Payments made against payable instalments. A voided payment keeps its row with 作废 = 1.
CREATE TABLE 合同付款记录 (
  ID {ID},
  合同付款计划ID INTEGER NOT NULL,
  付款金额 {MONEY},
  科目代号 {STR(20)},
  作废 {FLAG} DEFAULT 0
);
CREATE INDEX ix_合同付款记录_计划 ON 合同付款记录 (合同付款计划ID);
