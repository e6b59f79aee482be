-- Management offices: created by the suite, numbering kept by the invoicing setup.
CREATE TABLE 设置管理处 (
  gyd_dh {STR(20)},
  对应部门代号 {STR(20)},
  Gyd_name {STR(100)},
  编号字 INTEGER,
  起始编号 INTEGER
);
CREATE INDEX ix_设置管理处_部门 ON 设置管理处 (对应部门代号);

-- The tax-disk settings of a charge item for one office (written by the invoicing setup).
CREATE TABLE 税控盘收费项目设置 (
  ID {ID},
  管理处 {STR(20)} NOT NULL,
  DH {STR(20)} NOT NULL,
  SKDH {STR(50)},
  SKXM {STR(100)},
  税率 NUMERIC(9,4),
  应税科目 {STR(20)}
);
CREATE INDEX ix_税控盘收费项目设置_管理处 ON 税控盘收费项目设置 (管理处, DH);
