#pragma once
// The electronic-invoice gateway on this machine, and the rows and the receipt window the
// electronic-invoice tests share.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QFrame>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <memory>
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/receipts_openers.h"
#include "db/connection.h"
#include "platform/settings_store.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"
#include "support/controls.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/windows.h"
#include "support/receipt_windows.h"
#include "support/files.h"

namespace EInvoiceFixture {

using TestFiles::gbk;
using namespace ReceiptRules;

using TestDb::column;
using TestDb::money;
using TestDb::run;
using TestDb::scalar;

inline int count(const QString& table) { return scalar("SELECT COUNT(*) FROM " + table).toInt(); }

// The rows of the four tables an electronic invoice writes.
inline QList<int> tableCounts() {
  return {count("票据入库单"), count("票据"), count("票据开票数据"), count("合同收款记录")};
}

// A reply as the gateway gives it: a message and the Base64 of a GBK document.
inline QByteArray reply(const QString& message, const QString& document) {
  return message.toUtf8() + "<content>" + gbk(document).toBase64() + "</content>";
}

inline QString issued(const QString& code, const QString& number, const QString& more = QString()) {
  return "<?xml version=\"1.0\" encoding=\"GBK\"?><FPKJ><FPQQLSH>Q1</FPQQLSH><FP_DM>" + code + "</FP_DM><FP_HM>" +
         number + "</FP_HM><JYM>1234</JYM>" + more + "</FPKJ>";
}

// The electronic-invoice gateway: an HTTP server on this machine that records every request and
// answers each with the reply set beforehand.
class Gateway {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    int delayMs = 0;
    bool never = false;  // takes the request and never answers
    bool held = false;   // takes the request and answers when released
  };
  struct Request {
    QByteArray head, body;
  };

  explicit Gateway(const QHostAddress& on = QHostAddress::LocalHost) {
    if (!server_.listen(on)) qFatal("gateway: %s", qPrintable(server_.errorString()));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] { read(s, *buffer); });
      }
    });
  }
  QString url(const QString& host = "127.0.0.1") const {
    return QString("http://%1:%2/fp/kp").arg(host).arg(server_.serverPort());
  }
  quint16 port() const { return server_.serverPort(); }

  // Answers the held requests with the answer set now.
  void releaseHeld() {
    for (const QPointer<QTcpSocket>& s : held_)
      if (s) send(s, answer);
    held_.clear();
  }

  // From now on every request is answered "issued" under a number of its own, "<prefix><n>",
  // n counting from `first`, as the real gateway issues one invoice per request it takes.
  void issueEach(const QString& code, const QString& prefix, int first) {
    issueCode_ = code;
    issuePrefix_ = prefix;
    next_ = first;
  }

  Answer answer;
  std::vector<Request> requests;
  // Runs as each request arrives, before it is answered: what changes while a request is out.
  std::function<void()> onRequest;

 private:
  void read(QTcpSocket* s, QByteArray& buffer) {
    buffer += s->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = buffer.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (buffer.size() < end + 4 + length) return;
    requests.push_back({head, buffer.mid(end + 4, length)});
    buffer.clear();
    if (onRequest) onRequest();
    if (!issueCode_.isEmpty())
      answer.body = reply("开具成功", issued(issueCode_, issuePrefix_ + QString::number(next_++)));
    if (answer.never) return;
    if (answer.held) {
      held_.push_back(s);
      return;
    }
    const Answer a = answer;
    QTimer::singleShot(a.delayMs, s, [s, a] { send(s, a); });
  }
  static void send(QTcpSocket* s, const Answer& a) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType +
                     "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" +
                     a.body;
    s->write(out);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  std::vector<QPointer<QTcpSocket>> held_;
  QString issueCode_, issuePrefix_;
  int next_ = 0;
};

// Base64 in lines of 20 characters, as some gateways send it.
inline QByteArray wrapped(const QByteArray& b64) {
  QByteArray out;
  for (qsizetype i = 0; i < b64.size(); i += 20) out += b64.mid(i, 20) + "\r\n";
  return out;
}

// The body as the gateway reads it: the form field taken apart and decoded.
inline QString formValue(const QByteArray& body) {
  const QByteArray prefix = "nextContent=";
  if (!body.startsWith(prefix)) return QString();
  QByteArray v = body.mid(prefix.size());
  v.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
}

// Element names in document order (with the item list's children prefixed "item/"), and the
// text of every element by that name.
struct Parsed {
  QStringList order;
  QMap<QString, QStringList> text;
  QStringList sizes;
  bool wellFormed = false;
};
inline Parsed parse(const QString& xml) {
  Parsed p;
  QXmlStreamReader r("<REQUEST_COMMON_FPKJ>" + xml);
  if (!r.readNextStartElement()) return p;
  while (r.readNextStartElement()) {
    const QString name = r.name().toString();
    p.order << name;
    if (name != "COMMON_FPKJ_XMXXS") {
      p.text[name] << r.readElementText();
      continue;
    }
    p.sizes << r.attributes().value("size").toString() + "|" + r.attributes().value("class").toString();
    while (r.readNextStartElement()) {
      if (r.name() != u"COMMON_FPKJ_XMXX") return p;
      while (r.readNextStartElement()) {
        const QString child = "item/" + r.name().toString();
        p.order << child;
        p.text[child] << r.readElementText();
      }
    }
  }
  while (!r.atEnd()) r.readNext();
  p.wellFormed = !r.hasError();
  return p;
}

inline QStringList headOrder() {
  QStringList h{"GMF_NSRSBH", "GMF_MC",  "GMF_DZDH", "GMF_YHZH", "KPR",  "SKR",  "FHR",
                "KPLX",       "YFP_DM",  "YFP_HM",   "JSHJ",     "HJJE", "HJSE", "KCE",
                "BZ",         "GMF_SJH", "GMF_DZYX", "FPT_ZH",   "HYLX"};
  for (int i = 1; i <= 10; ++i) h << QString("BY%1").arg(i);
  return h << "COMMON_FPKJ_XMXXS";
}

inline QStringList itemOrder() {
  QStringList h{"FPHXZ", "SPBM", "ZXBM", "YHZCBS", "LSLBS", "ZZSTSGL", "XMMC",
                "GGXH",  "DW",   "XMSL", "XMDJ",   "XMJE",  "SL",      "SE"};
  for (int i = 1; i <= 6; ++i) h << QString("BY%1").arg(i);
  for (QString& s : h) s.prepend("item/");
  return h;
}

inline ItemRow item(const QString& name, const QString& model, const QString& qty, const QString& price,
                    const QString& amount, const QString& rate, const QString& tax, const QString& priceEx,
                    const QString& amountEx) {
  ItemRow r;
  r[ItemCol::项目] = name;
  r[ItemCol::摘要] = model;
  r[ItemCol::单位] = name.isEmpty() ? QString() : "月";
  r[ItemCol::数量] = qty;
  r[ItemCol::单价] = price;
  r[ItemCol::金额] = amount;
  r[ItemCol::税率] = rate;
  r[ItemCol::税额] = tax;
  r[ItemCol::对应科目] = name.isEmpty() ? QString() : "6001";
  r[ItemCol::收费项目代号] = name.isEmpty() ? QString() : "0101";
  r[ItemCol::应税科目] = name.isEmpty() ? QString() : "222101";
  r[ItemCol::SKDH] = "304050202";
  r[ItemCol::SKXM] = "物业管理服务";
  r[ItemCol::不含税单价] = priceEx;
  r[ItemCol::不含税金额] = amountEx;
  return r;
}

inline qint64 instalment(const QString& no, const QString& amount) {
  db::DbError e;
  const qint64 id = db::insertReturningId("合同收款计划表", {"合同编号", "收款日期", "收款金额", "余额"},
                                          {no, db::dialect().dateParam(QDate(2024, 1, 1)), amount, amount}, "ID", &e);
  if (id < 0) qFatal("instalment: %s", qPrintable(e.description));
  return id;
}

// 翠湖花园项目部 (0201), its office, one charge item at 6 %, a payment method, an electronic and a
// paper bill type, a receipt contract and the gateway's address.
inline void fixture(const QString& gatewayUrl) {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES ('0201', '翠湖花园项目部', "
      "'管理项目')");
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name) VALUES ('01', '0201', '翠湖花园管理处')");
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1011', '马晓东'), ('1002', '李娜')");
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('211', '项目经理', '0201', '1011'), "
      "('212', '合同管理员', '0201', '1002')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T1', '物业服务合同', '收款合同', 1)");
  run("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0101', '物业管理费', '6001', '物业服务')");
  run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
      "('01', '0101', '304050202', '物业管理服务', 6, '222101')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金')");
  run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', NULL, 0), "
      "('05', '增值税电子发票', NULL, 0)");
  db::DbError e;
  if (db::insertReturningId("合同信息", {"合同编号", "合同名称", "合同状态", "合同类型", "对应部门", "对方单位"},
                            {"HT-2024-01", "翠湖物业服务", "履行中", "T1", "0201", "翠湖置业"}, "id", &e) < 0)
    qFatal("contract: %s", qPrintable(e.description));
  run("INSERT INTO 系统设置表 (名称, 值) VALUES ('电子发票接口URL', ?)", {gatewayUrl});
  TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
  LoginContext().UserName = "李娜";
}

// A test case's start: a fresh database with the fixture, a gateway stand-in, a short time-out,
// no record left on the desk, and the e-invoice road registered.
inline std::unique_ptr<Gateway> startCase() {
  if (!TestDb::fresh()) qFatal("no database");
  auto gateway = std::make_unique<Gateway>();
  fixture(gateway->url());
  SettingsStore::write("HTTP", "TimeoutSeconds", "1");
  QFile::remove(Outstanding::privateFilePath());
  EInvoice::registerEInvoice();
  return gateway;
}

// A test case's end: the windows closed, the e-invoice road unregistered, the gateway stopped and
// nothing left on the desk. False when a window left the hourglass on.
inline bool endCase(std::unique_ptr<Gateway>& gateway) {
  Forms::closeAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const bool cursorOff = WaitCursor::depth() == 0;
  Openers::电子发票处理 = {};
  gateway.reset();
  QFile::remove(Outstanding::privateFilePath());
  return cursorOff;
}

// Conn on the case's database again, its server or file spelled another way.
inline bool openUnderAnotherSpelling() {
  if (TestDb::isPostgres()) {
    const TestDb::PgServer s = TestDb::pgServer();
    const QString host = s.host == "localhost" ? "127.0.0.1" : "localhost";
    return db::OpenConnection("PostgreSQL", s.user, s.password, TestDb::currentDatabase(),
                              QString("%1:%2").arg(host).arg(s.port));
  }
  const QFileInfo f(TestDb::currentDatabase());
  return db::OpenConnection("SQLite", {}, {}, {}, f.absolutePath() + "/./" + f.fileName());
}

inline FrmReceiptEntry* openWindow() { return TestWindows::openReceipt("HT-2024-01", "翠湖物业服务"); }

using TestWindows::clickCell;

// Ticks the first instalment, opens the invoice panel, picks the charge item and chooses the
// electronic invoice: a receipt ready for "收款确定".
inline void prepareReceipt(FrmReceiptEntry* w) {
  auto* methods = control<QComboBox>(w, "Combo1");
  const int method = methods->findText("现金");
  methods->setCurrentIndex(method);
  emit methods->activated(method);
  control<QRadioButton>(w, "Option2_0")->click();
  clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
  QVERIFY(w->isTicked(1));
  control<QPushButton>(w, "Command5")->click();
  QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
  control<QPushButton>(w, "Command8")->click();
  auto* tree = control<QTreeWidget>(w, "TreeView3");
  tree->expandAll();
  const QList<QTreeWidgetItem*> found = tree->findItems("物业管理费", Qt::MatchExactly | Qt::MatchRecursive);
  QCOMPARE(found.size(), 1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
  QVERIFY(!文本数值(control<QLineEdit>(w, "Text1_3")->text()).isZero());
  control<QLineEdit>(w, "Text5_0")->setText("翠湖置业有限公司");
  control<QLineEdit>(w, "Text1_4")->setText("13800000000");
}

// Fails every insert into a table from now on, inside the statement's own transaction.
// `what`: "INSERT", or "INSERT OR UPDATE" (the record of documents out cannot be written).
inline void failInserts(const QString& table, const QString& what = "INSERT") {
  const QString name = "fail_" + table;
  if (TestDb::isPostgres()) {
    run("CREATE OR REPLACE FUNCTION einvoice_fail() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
    run("CREATE TRIGGER " + name + " BEFORE " + what + " ON " + table +
        " FOR EACH ROW EXECUTE FUNCTION einvoice_fail()");
  } else {
    for (const QString& w : what.split(" OR "))
      run("CREATE TRIGGER " + name + "_" + w + " BEFORE " + w + " ON " + table +
          " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }
}
inline void allowInserts(const QString& table, const QString& what = "INSERT") {
  const QString name = "fail_" + table;
  if (TestDb::isPostgres()) return run("DROP TRIGGER " + name + " ON " + table);
  for (const QString& w : what.split(" OR ")) run("DROP TRIGGER " + name + "_" + w);
}

// The label line of an issued electronic invoice that is out.
inline QString issuedLabel(const QString& code, const QString& number) {
  Outstanding::Doc d;
  d.kind = Outstanding::Kind::EInvoiceIssued;
  d.invoiceCode = code;
  d.invoiceNumber = number;
  return d.describe();
}

// A receipt for the storage alone.
inline ReceiptDraft snapshot(const std::vector<ReceiptDb::PlanBooking>& bookings = {}) {
  ReceiptDraft s;
  s.buyer = {"翠湖置业有限公司", "91440300MA5", "深圳市翠湖路1号 0755-1234", "工行 6222", "三月物业费"};
  s.total = "106.00";
  s.totalExclVat = "100.00";
  s.totalTax = "6.00";
  s.mobile = "13800000000";
  s.email = "";
  s.issuer = "李娜";
  s.receiver = "马晓东";
  s.method = "现金";
  s.officeText = "01 翠湖花园管理处";
  s.billTypes = {"01 增值税普通发票", "05 增值税电子发票", "ZD 自定义收据"};
  s.contractNo = "HT-2024-01";
  s.deptCode = "0201";
  s.items = {item("物业管理费", "", "8", "13.25", "106.00", "0.06", "6.00", "12.500000", "100.00")};
  s.bookings = bookings;
  return s;
}

}  // namespace EInvoiceFixture
