#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QTemporaryDir>
#include <QTest>

#include "platform/settings_store.h"
#include "support/test_registry.h"

namespace {

// A settings file as someone writes it by hand: values with commas, semicolons, quotes, blanks
// around them, a Windows path; comments; a second section with a key of the same name; and a
// later duplicate that does not count. "|" marks the end of a line that ends in blanks.
const char* const kHandWritten[] = {
    "; the suite's settings",
    "[DBConfig]",
    "Provider=PostgreSQL",
    "PWD=a,b",
    "Svr=srv;1",
    "UID= padded user |",
    "DBname=\"quoted\"",
    "OdbcDriver='single'",
    "Path=C:\\data\\合同.sqlite",
    "Eq=a=b;c",
    "Empty=",
    "# a comment = not a key",
    "  Indented =x",
    "",
    "[CompanyName]",
    "Name=华信, 北京",
    "Name_ENG=Huaxin Property Management Co., Ltd.",
    "[Other]",
    "PWD=not this one",
    "[DBConfig]",
    "PWD=a later line",
};

QByteArray handWritten(bool windowsForm) {
  QByteArray out = windowsForm ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const char* line : kHandWritten) {
    QByteArray l(line);
    if (l.endsWith('|')) l.chop(1);
    out += l + (windowsForm ? "\r\n" : "\n");
  }
  return out;
}

bool writeFile(const QByteArray& bytes) {
  QFile f(SettingsStore::filePath());
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile() {
  QFile f(SettingsStore::filePath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class SettingsStoreTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { QFile::remove(SettingsStore::filePath()); }

  void handWrittenValuesReadAsTheyStand_data() {
    QTest::addColumn<bool>("windowsForm");  // byte-order mark and CR LF line ends
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    for (bool windows : {false, true}) {
      const char* form = windows ? "CRLF" : "LF";
      auto row = [&](const char* name, const char* section, const char* key, const QString& expected) {
        QTest::addRow("%s, %s", form, name) << windows << QString(section) << QString(key) << expected;
      };
      row("first key", "DBConfig", "Provider", "PostgreSQL");
      row("comma", "DBConfig", "PWD", "a,b");
      row("semicolon", "DBConfig", "Svr", "srv;1");
      row("blanks around", "DBConfig", "UID", " padded user ");
      row("double quotes", "DBConfig", "DBname", "\"quoted\"");
      row("single quotes", "DBConfig", "OdbcDriver", "'single'");
      row("backslashes", "DBConfig", "Path", "C:\\data\\合同.sqlite");
      row("equals signs", "DBConfig", "Eq", "a=b;c");
      row("empty value", "DBConfig", "Empty", "");
      row("indented key", "DBConfig", "Indented", "x");
      row("comma and blank", "CompanyName", "Name", "华信, 北京");
      row("comma in English", "CompanyName", "Name_ENG", "Huaxin Property Management Co., Ltd.");
      row("same key, other section", "Other", "PWD", "not this one");
      row("commented out", "DBConfig", "# a comment", "");
      row("missing key", "DBConfig", "Missing", "");
      row("missing section", "SuperUser", "Name", "");
      row("case counts", "dbconfig", "pwd", "");
    }
  }
  void handWrittenValuesReadAsTheyStand() {
    QFETCH(bool, windowsForm);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(writeFile(handWritten(windowsForm)));
    QCOMPARE(SettingsStore::value(section, key), expected);
  }

  void missingFileReadsEmpty() {
    QVERIFY(!QFile::exists(SettingsStore::filePath()));
    QCOMPARE(SettingsStore::value("DBConfig", "Provider"), QString());
  }

  // What pactora-admin writes reads back exactly and stays one plain line per key.
  void writtenValuesReadBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << "a,b";
    QTest::newRow("semicolon first") << ";x";
    QTest::newRow("hash first") << "#x";
    QTest::newRow("quotes") << "\"a\" 'b'";
    QTest::newRow("blanks around") << "  two  ";
    QTest::newRow("backslashes") << "C:\\x\\y";
    QTest::newRow("brackets") << "[DBConfig]";
    QTest::newRow("at sign") << "@Variant(x)";
    QTest::newRow("chinese") << "华信, 北京";
    QTest::newRow("empty") << "";
  }
  void writtenValuesReadBack() {
    QFETCH(QString, value);
    QVERIFY(SettingsStore::write("DBConfig", "Provider", "SQLite"));
    QVERIFY(SettingsStore::write("DBConfig", "PWD", value));
    QVERIFY(SettingsStore::write("CompanyName", "Name", "x"));
    QCOMPARE(SettingsStore::value("DBConfig", "PWD"), value);
    QCOMPARE(SettingsStore::value("DBConfig", "Provider"), QString("SQLite"));
    QCOMPARE(QString::fromUtf8(readFile()),
             "[DBConfig]\nProvider=SQLite\nPWD=" + value + "\n\n[CompanyName]\nName=x\n");
  }

  // A rewrite of one key keeps every other line of a hand-written file, comments included,
  // and the file's line ends and byte-order mark.
  void writeChangesOnlyItsLine() {
    QVERIFY(writeFile(handWritten(true)));
    QVERIFY(SettingsStore::write("DBConfig", "Svr", "db;2"));
    QVERIFY(SettingsStore::write("CompanyName", "Short", "华信"));
    QVERIFY(SettingsStore::write("About", "ContactUrl", "https://x.example"));
    QByteArray expected = handWritten(true);
    expected.replace("Svr=srv;1\r\n", "Svr=db;2\r\n");
    expected.replace("Name_ENG=Huaxin Property Management Co., Ltd.\r\n",
                     "Name_ENG=Huaxin Property Management Co., Ltd.\r\nShort=华信\r\n");
    expected += "\r\n[About]\r\nContactUrl=https://x.example\r\n";
    QCOMPARE(QString::fromUtf8(readFile()), QString::fromUtf8(expected));
    QCOMPARE(SettingsStore::value("DBConfig", "Svr"), QString("db;2"));
    QCOMPARE(SettingsStore::value("DBConfig", "PWD"), QString("a,b"));
  }

  // A link planted in the file's place is replaced, never written through; the new file is the
  // user's alone.
  void writeNeverFollowsALink() {
    const QByteArray theirs("[DBConfig]\nSvr=theirs\n");
    QTemporaryDir elsewhere;
    QFile victim(elsewhere.filePath(QStringLiteral("mine.txt")));
    QVERIFY(victim.open(QIODevice::WriteOnly) && victim.write(theirs) == theirs.size());
    victim.close();
    QVERIFY(QDir().mkpath(QFileInfo(SettingsStore::filePath()).absolutePath()));
    QVERIFY(QFile::link(victim.fileName(), SettingsStore::filePath()));
    QVERIFY(SettingsStore::write("DBConfig", "UID", "me"));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), theirs);
    const QFileInfo written(SettingsStore::filePath());
    QVERIFY(!written.isSymLink() && written.isFile());
    QCOMPARE(written.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(SettingsStore::value("DBConfig", "UID"), QString("me"));
  }

  void valuesALineCannotHoldAreRefused_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("line feed") << "a\nPWD=b";
    QTest::newRow("carriage return") << "a\rb";
    QTest::newRow("NUL") << QString("a") + QChar(u'\0') + "b";
  }
  void valuesALineCannotHoldAreRefused() {
    QFETCH(QString, value);
    QVERIFY(SettingsStore::write("DBConfig", "PWD", "old"));
    const QByteArray before = readFile();
    QVERIFY(!SettingsStore::write("DBConfig", "PWD", value));
    QCOMPARE(readFile(), before);
    QCOMPARE(SettingsStore::value("DBConfig", "PWD"), QString("old"));
  }

  // Numbers from the store: only a plain number within its range counts; whatever else stands
  // there (a typo, an absurd or overflowing value) gives the default.
  void numbersAreRangeChecked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("read");
    QTest::newRow("missing") << QString() << 60;
    QTest::newRow("plain") << "30" << 30;
    QTest::newRow("blanks around") << " 45 " << 45;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "600" << 600;
    QTest::newRow("zero") << "0" << 60;
    QTest::newRow("negative") << "-5" << 60;
    QTest::newRow("above the range") << "601" << 60;
    QTest::newRow("beyond int") << "2147483648" << 60;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << 60;
    QTest::newRow("not a number") << "sixty" << 60;
    QTest::newRow("with a unit") << "30s" << 60;
  }
  void numbersAreRangeChecked() {
    QFETCH(QString, text);
    QFETCH(int, read);
    QVERIFY(SettingsStore::write("HTTP", "TimeoutSeconds", text));
    QCOMPARE(SettingsStore::number("HTTP", "TimeoutSeconds", 1, 600, 60), read);
  }

  // A stored hash's iteration count is range-checked before the login spends time on it: an
  // absurd count takes the default, so the hash does not match, at once.
  void hashIterationsAreRangeChecked_data() {
    QTest::addColumn<int>("iterations");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the default") << 20000 << true;
    QTest::newRow("fewest accepted") << 1000 << true;
    QTest::newRow("most accepted") << 1000000 << true;
    QTest::newRow("too few") << 999 << false;
    QTest::newRow("too many") << 1000001 << false;
  }
  void hashIterationsAreRangeChecked() {
    QFETCH(int, iterations);
    QFETCH(bool, matches);
    const QByteArray salt("0123456789abcdef");
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray("pw"), salt, iterations, 32);
    const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                               .arg(iterations)
                               .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    QCOMPARE(PasswordHash::matches("pw", stored), matches);
  }
  void absurdIterationCountDoesNotStall() {
    // two thousand million rounds would keep the login busy for the better part of an hour
    QVERIFY(!PasswordHash::matches("pw", "pbkdf2-sha256$2000000000$MDEyMzQ1Njc4OWFiY2RlZg==$AAAA"));
  }
};

PACTORA_TEST(SettingsStoreTest)
#include "settings_store_test.moc"
