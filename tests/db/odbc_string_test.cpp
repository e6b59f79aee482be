/*
 * Tests the strings that open a database: the ODBC connection string, its two certificate settings
 * and libpq's connect options. The ODBC cases go out and back: a login is built into a string, a
 * small parser splits it into attributes again, and the pairs are compared with the login, so a
 * value that leaks out of its quotes shows as a wrong, extra or unreadable attribute. Settings
 * that cannot be used are expected to yield an empty optional instead of a string. Nothing here
 * connects to a server.
 */
#include <QTest>

#include "db/odbc_string.h"
#include "support/test_registry.h"

namespace {

// Reads a driver connection string as the ODBC driver manager does: KEY=value pairs separated
// by ";", where a value that starts with "{" runs to the first "}" that is not doubled.
// False when the string does not parse.
bool parseAttributes(const QString& s, QList<std::pair<QString, QString>>* out) {
  // i sits at the start of a key on each pass. An empty string gives true and no pairs; after a
  // false, out may still hold the pairs read before the failure.
  int i = 0;
  const int n = int(s.size());
  while (i < n) {
    const int eq = int(s.indexOf(QLatin1Char('='), i));
    if (eq < 0) return false;
    const QString key = s.mid(i, eq - i);
    i = eq + 1;
    QString value;
    // Only a brace right after the "=" quotes a value. Inside it ";" and "=" are plain characters,
    // and running out of text before the closing brace is a failure.
    if (i < n && s[i] == QLatin1Char('{')) {
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (s[i] == QLatin1Char('}')) {
          // A doubled brace is one brace of the value, and i skips both. For {a;b}}c} the value
          // grows to a;b, takes one } from the pair, then c, and the last } closes it: a;b}c.
          if (i + 1 < n && s[i + 1] == QLatin1Char('}')) {
            value += QLatin1Char('}');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      // Only ";" or the end may follow the closing brace. This catches a brace that was not
      // doubled: {a;b}c} would close after a;b and fail here on the c.
      if (i < n && s[i] != QLatin1Char(';')) return false;
    } else {
      // An unquoted value runs to the next ";" or, for the last attribute, to the end of the
      // string. Encrypt and TrustServerCertificate are read this way.
      const int semi = int(s.indexOf(QLatin1Char(';'), i));
      value = s.mid(i, semi < 0 ? n - i : semi - i);
      i = semi < 0 ? n : semi;
    }
    *out << std::pair{key, value};
    if (i < n) ++i;  // the ";"
  }
  return true;
}

}  // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so the QFETCH names and types must match the columns added there.
class OdbcStringTest : public QObject {
  Q_OBJECT
 private slots:
  // Passwords (and names) that would end their value or add attributes if spliced in as they are.
  void hostileValuesStayWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");  // the UID and PWD part of the string
    QTest::newRow("plain") << "sa"
                           << "secret"
                           << "UID={sa};PWD={secret}";
    QTest::newRow("semicolon and brace") << "sa"
                                         << "a;b}c"
                                         << "UID={sa};PWD={a;b}}c}";
    // Nothing is doubled here: the braces alone keep the ";" from starting a second attribute.
    QTest::newRow("an extra attribute") << "sa"
                                        << "x;Trusted_Connection=yes"
                                        << "UID={sa};PWD={x;Trusted_Connection=yes}";
    QTest::newRow("braces around") << "sa"
                                   << "{pw}"
                                   << "UID={sa};PWD={{pw}}}";
    // Each of the two braces is doubled and one more closes the value, which makes five after the
    // opening one.
    QTest::newRow("closing braces only") << "sa"
                                         << "}}"
                                         << "UID={sa};PWD={}}}}}";
    QTest::newRow("blanks kept") << "sa"
                                 << " p w "
                                 << "UID={sa};PWD={ p w }";
    QTest::newRow("quotes and equals") << "sa"
                                       << "'a'=\"b\""
                                       << "UID={sa};PWD={'a'=\"b\"}";
    // An empty password is still written, as {}, so the attribute count stays at seven.
    QTest::newRow("empty password") << "sa"
                                    << ""
                                    << "UID={sa};PWD={}";
    // Without braces the user would put a PWD of its own ahead of the real one.
    QTest::newRow("hostile user") << "sa;PWD=x"
                                  << "p"
                                  << "UID={sa;PWD=x};PWD={p}";
    QTest::newRow("chinese") << "合同管理员"
                             << "密码;1}"
                             << "UID={合同管理员};PWD={密码;1}}}";
  }
  void hostileValuesStayWhole() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    // The login names five values; the Encrypt=yes and TrustServerCertificate=no expected below
    // are what it carries when those two are left out.
    const QString s = db::odbcConnectionString({"ODBC Driver 18 for SQL Server", "srv01", "合同库", user, password});
    QCOMPARE(s, "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv01};DATABASE={合同库};" + expected +
                    ";Encrypt=yes;TrustServerCertificate=no");
    // and the driver manager reads back exactly the seven attributes, the values as given
    QList<std::pair<QString, QString>> attrs;
    QVERIFY(parseAttributes(s, &attrs));
    const QList<std::pair<QString, QString>> want = {{"DRIVER", "ODBC Driver 18 for SQL Server"},
                                                     {"SERVER", "srv01"},
                                                     {"DATABASE", "合同库"},
                                                     {"UID", user},
                                                     {"PWD", password},
                                                     {"Encrypt", "yes"},
                                                     {"TrustServerCertificate", "no"}};
    QCOMPARE(attrs, want);
  }

  void serverDriverAndDatabaseAreQuotedToo() {
    const QString s = db::odbcConnectionString({"My}Driver", "srv;PWD=x", "db}", "u", "p"});
    QList<std::pair<QString, QString>> attrs;
    QVERIFY(parseAttributes(s, &attrs));
    // An unquoted server would add an eighth attribute and shift the ones after it, so the count
    // is checked before the positions.
    QCOMPARE(attrs.size(), 7);
    QCOMPARE(attrs[0].second, QString("My}Driver"));
    QCOMPARE(attrs[1].second, QString("srv;PWD=x"));
    QCOMPARE(attrs[2].second, QString("db}"));
    QCOMPARE(attrs[4].second, QString("p"));
  }

  // The two settings as the string carries them: the certificate is checked unless the
  // administrator opts out, and a value the driver does not know opens nothing.
  void certificateSettings_data() {
    QTest::addColumn<QString>("encrypt");
    QTest::addColumn<QString>("trust");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("encryptAttr");
    QTest::addColumn<QString>("trustAttr");
    QTest::newRow("neither set") << ""
                                 << "" << true << "yes"
                                 << "no";
    QTest::newRow("opted out") << "yes"
                               << "yes" << true << "yes"
                               << "yes";
    // Blanks around the word and its case do not matter, and true counts as yes.
    QTest::newRow("opted out, other words") << ""
                                            << " True " << true << "yes"
                                            << "yes";
    QTest::newRow("checked explicitly") << "yes"
                                        << "no" << true << "yes"
                                        << "no";
    QTest::newRow("strict") << "Strict"
                            << "0" << true << "strict"
                            << "no";
    QTest::newRow("unencrypted") << "no"
                                 << "" << true << "no"
                                 << "no";
    QTest::newRow("unknown encrypt") << "maybe"
                                     << "" << false << ""
                                     << "";
    QTest::newRow("unknown trust") << ""
                                   << "sometimes" << false << ""
                                   << "";
    // Encrypt is written without braces, so a ";" in it would begin a new attribute. The setting
    // has to be refused as a whole.
    QTest::newRow("attribute smuggled in encrypt") << "yes;PWD=x"
                                                   << "" << false << ""
                                                   << "";
  }
  void certificateSettings() {
    QFETCH(QString, encrypt);
    QFETCH(QString, trust);
    QFETCH(bool, opens);
    const std::optional<QString> e = db::odbcEncrypt(encrypt);
    const std::optional<bool> t = db::odbcTrustServerCertificate(trust);
    QCOMPARE(e.has_value() && t.has_value(), opens);
    // Past this point both optionals hold a value, which the dereferences below rely on. Refused
    // rows leave their attribute columns empty, and those are never fetched.
    if (!opens) return;
    db::OdbcLogin login{"ODBC Driver 18 for SQL Server", "srv01", "db", "sa", "pw", *e, *t};
    QList<std::pair<QString, QString>> attrs;
    QVERIFY(parseAttributes(db::odbcConnectionString(login), &attrs));
    QCOMPARE(attrs.size(), 7);
    QFETCH(QString, encryptAttr);
    QFETCH(QString, trustAttr);
    // The outer parentheses keep the preprocessor from splitting the macro's argument at the
    // commas inside the braces.
    QCOMPARE(attrs[5], (std::pair<QString, QString>{"Encrypt", encryptAttr}));
    QCOMPARE(attrs[6], (std::pair<QString, QString>{"TrustServerCertificate", trustAttr}));
  }

  // libpq's options: the mode and the root certificate, or nothing when the mode is unknown
  // (the connection then fails instead of falling back to an unchecked one).
  void pgOptions_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("rootCert");
    QTest::addColumn<QString>("expected");  // "-" for none
    // With neither setting, no sslmode is written at all, which leaves the choice to libpq.
    QTest::newRow("default as before") << ""
                                       << ""
                                       << "connect_timeout=30";
    QTest::newRow("verify-full") << "verify-full"
                                 << "/etc/pactora/root.crt"
                                 << "connect_timeout=30;sslmode=verify-full;sslrootcert='/etc/pactora/root.crt'";
    QTest::newRow("root certificate without a mode is checked")
        << ""
        << "/etc/pactora/root.crt"
        << "connect_timeout=30;sslmode=verify-full;sslrootcert='/etc/pactora/root.crt'";
    QTest::newRow("case and blanks") << " Require "
                                     << ""
                                     << "connect_timeout=30;sslmode=require";
    // The path stands in single quotes because of its blank, and its own quote gets a backslash;
    // the second backslash in the expected text belongs to the C++ literal.
    QTest::newRow("quote and blank in the path")
        << "verify-ca"
        << "/srv/o'k dir/ca.pem"
        << "connect_timeout=30;sslmode=verify-ca;sslrootcert='/srv/o\\'k dir/ca.pem'";
    QTest::newRow("unknown mode") << "secure"
                                  << ""
                                  << "-";
    // The mode goes in unquoted and libpq separates options by blanks, so a known word at the
    // start is not enough: the whole text must be a known mode.
    QTest::newRow("option smuggled in the mode") << "disable host=evil"
                                                 << ""
                                                 << "-";
    // Qt separates connect options by ";", so a path containing one is refused even though paths
    // are quoted.
    QTest::newRow("separator in the path") << "verify-full"
                                           << "/x;host=evil"
                                           << "-";
  }
  void pgOptions() {
    QFETCH(QString, mode);
    QFETCH(QString, rootCert);
    QFETCH(QString, expected);
    const std::optional<QString> o = db::pgConnectOptions(mode, rootCert);
    // The dash stands for an empty optional, which keeps a refusal distinct from any options
    // string.
    QCOMPARE(o.value_or(QStringLiteral("-")), expected);
  }
};

PACTORA_TEST(OdbcStringTest)
#include "odbc_string_test.moc"
