-- Pactora's own tables: no suite database has them. They, and every index of the schema files
-- (the suite's databases hold none of ours), are what `pactora-admin upgrade` adds to an
-- existing database; a table that a later version needs goes here.

-- Pactora's own locks between clients: the office-automation hand-back takes "合同同步".
-- Value "1" while a client holds it; updatedate: when it was taken, so that a lock left behind
-- by a client that died can be taken over.
CREATE TABLE 合同同步锁 (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {STR(10)},
  updatedate {DATETIME}
);
