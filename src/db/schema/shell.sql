-- The suite's key and value settings, as the suite defines them: the countersign templates
-- are kept by the suite, Pactora only reads them.
CREATE TABLE SystemSetup (
  Code {STR(50)} NOT NULL PRIMARY KEY,
  Value {TEXT}
);
