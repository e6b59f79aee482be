#include <QTest>

#include "db/odbc_string.h"
#include "support/test_registry.h"

namespace {

// Reads a driver connection string as the ODBC driver manager does: KEY=value pairs separated
// by ";", where a value that starts with "{" runs to the first "}" that is not doubled.
// False when the string does not parse.
bool parseAttributes(const QString& s, QList<std::pair<QString, QString>>* out) {
  int i = 0;
  const int n = int(s.size());
  while (i < n) {
    const int eq = int(s.indexOf(QLatin1Char('='), i));
    if (eq < 0) return false;
    const QString key = s.mid(i, eq - i);
    i = eq + 1;
    QString value;
    if (i < n && s[i] == QLatin1Char('{')) {
      ++i;
      for (;;) {
        if (i >= n) return false;
        if (s[i] == QLatin1Char('}')) {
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
      if (i < n && s[i] != QLatin1Char(';')) return false;
    } else {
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

class OdbcStringTest : public QObject {
  Q_OBJECT
 private slots:
  // Passwords (and names) that would end their value or add attributes if spliced in as they are.
  void hostileValuesStayWhole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");  // the UID and PWD part of the string
    QTest::newRow("plain") << "sa" << "secret" << "UID={sa};PWD={secret}";
    QTest::newRow("semicolon and brace") << "sa" << "a;b}c" << "UID={sa};PWD={a;b}}c}";
    QTest::newRow("an extra attribute") << "sa" << "x;Trusted_Connection=yes" << "UID={sa};PWD={x;Trusted_Connection=yes}";
    QTest::newRow("braces around") << "sa" << "{pw}" << "UID={sa};PWD={{pw}}}";
    QTest::newRow("closing braces only") << "sa" << "}}" << "UID={sa};PWD={}}}}}";
    QTest::newRow("blanks kept") << "sa" << " p w " << "UID={sa};PWD={ p w }";
    QTest::newRow("quotes and equals") << "sa" << "'a'=\"b\"" << "UID={sa};PWD={'a'=\"b\"}";
    QTest::newRow("empty password") << "sa" << "" << "UID={sa};PWD={}";
    QTest::newRow("hostile user") << "sa;PWD=x" << "p" << "UID={sa;PWD=x};PWD={p}";
    QTest::newRow("chinese") << "合同管理员" << "密码;1}" << "UID={合同管理员};PWD={密码;1}}}";
  }
  void hostileValuesStayWhole() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString s = db::odbcConnectionString({"ODBC Driver 18 for SQL Server", "srv01", "合同库", user, password});
    QCOMPARE(s, "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv01};DATABASE={合同库};" + expected +
                    ";TrustServerCertificate=yes");
    // and the driver manager reads back exactly the six attributes, the values as given
    QList<std::pair<QString, QString>> attrs;
    QVERIFY(parseAttributes(s, &attrs));
    const QList<std::pair<QString, QString>> want = {{"DRIVER", "ODBC Driver 18 for SQL Server"},
                                                     {"SERVER", "srv01"},
                                                     {"DATABASE", "合同库"},
                                                     {"UID", user},
                                                     {"PWD", password},
                                                     {"TrustServerCertificate", "yes"}};
    QCOMPARE(attrs, want);
  }

  void serverDriverAndDatabaseAreQuotedToo() {
    const QString s = db::odbcConnectionString({"My}Driver", "srv;PWD=x", "db}", "u", "p"});
    QList<std::pair<QString, QString>> attrs;
    QVERIFY(parseAttributes(s, &attrs));
    QCOMPARE(attrs.size(), 6);
    QCOMPARE(attrs[0].second, QString("My}Driver"));
    QCOMPARE(attrs[1].second, QString("srv;PWD=x"));
    QCOMPARE(attrs[2].second, QString("db}"));
    QCOMPARE(attrs[4].second, QString("p"));
  }
};

PACTORA_TEST(OdbcStringTest)
#include "odbc_string_test.moc"
