-- Management offices: created by the suite, numbering kept by the invoicing setup.
CREATE TABLE 设置管理处 (
  gyd_dh {STR(20)},
  对应部门代号 {STR(20)}
);
CREATE INDEX ix_设置管理处_部门 ON 设置管理处 (对应部门代号);
