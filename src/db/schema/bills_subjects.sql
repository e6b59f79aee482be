-- Accounting subjects: the invoice-subject mapping and the print-file export.

-- Invoice subjects mapped to accounting subjects of 财务科目; one row per invoice subject.
CREATE TABLE 票据科目转换 (
  发票科目代号 {STR(50)} NOT NULL,
  发票科目名称 {STR(100)},
  会计科目代号 {STR(20)},
  会计科目名称 {STR(100)},
  备注 {STR(500)},
  CzyDH {STR(50)},
  updatedate {DATETIME}
);
CREATE UNIQUE INDEX ux_票据科目转换_代号 ON 票据科目转换 (发票科目代号);
