-- The suite's key and value settings, as the suite defines them: the countersign templates
-- are kept by the suite, Pactora only reads them.
CREATE TABLE SystemSetup (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {TEXT}
);

-- Pactora's own locks between clients: the office-automation hand-back takes "合同同步".
-- Value "1" while a client holds it; updatedate: when it was taken, so that a lock left behind
-- by a client that died can be taken over.
CREATE TABLE 合同同步锁 (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {STR(10)},
  updatedate {DATETIME}
);
