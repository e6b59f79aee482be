-- Management offices: created by the suite, numbering kept by the invoicing setup.
CREATE TABLE 设置管理处 (
  gyd_dh {STR(20)},
  对应部门代号 {STR(20)},
  Gyd_name {STR(100)}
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

-- The elements of a custom bill layout (票据自定义格式): ruled lines, fixed texts and data fields,
-- in millimetres from the paper's top-left corner.
CREATE TABLE 票据自定义格式线 (
  ID {ID},
  格式ID INTEGER NOT NULL,
  X1 NUMERIC(10,2),
  Y1 NUMERIC(10,2),
  X2 NUMERIC(10,2),
  Y2 NUMERIC(10,2),
  W INTEGER
);
CREATE INDEX ix_票据自定义格式线_格式 ON 票据自定义格式线 (格式ID);

CREATE TABLE 票据自定义格式文字 (
  ID {ID},
  格式ID INTEGER NOT NULL,
  内容 {STR(200)},
  L NUMERIC(10,2),
  T NUMERIC(10,2),
  字体 {STR(50)},
  字号 NUMERIC(6,2),
  粗体 {FLAG}
);
CREATE INDEX ix_票据自定义格式文字_格式 ON 票据自定义格式文字 (格式ID);

CREATE TABLE 票据自定义格式内容 (
  ID {ID},
  格式ID INTEGER NOT NULL,
  内容 {STR(50)},
  L NUMERIC(10,2),
  T NUMERIC(10,2),
  W NUMERIC(10,2),
  行 {STR(10)},
  字体 {STR(50)},
  字号 NUMERIC(6,2),
  粗体 {FLAG}
);
CREATE INDEX ix_票据自定义格式内容_格式 ON 票据自定义格式内容 (格式ID);
