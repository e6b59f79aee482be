-- The suite's key and value settings. Pactora writes the hand-back lock row "合同同步";
-- the other rows (the countersign templates) are kept by the suite. updatedate: when the lock was
-- taken, so that a lock left behind by a client that died can be taken over.
CREATE TABLE SystemSetup (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {TEXT},
  updatedate {DATETIME}
);
