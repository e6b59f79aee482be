/*
 * Drives the receipt window and the EInvoice functions against a scripted gateway inside the test
 * process and a test database. A typical case inserts an instalment, sets the gateway's answer and
 * the boxes it expects, opens and fills the window, presses Command1, and then compares the boxes,
 * the requests the gateway saw, the stored rows and the window's controls. Answers, insert
 * failures, hooks and expected boxes must be in place before the press, because sending, reading
 * the reply and filing are over when click() returns. Some cases skip the window and call
 * requestBody, checkAddress, contentFields or 保存电子发票信息 directly. The gateway, the database and the
 * hooks in db are the state that has to be set up anew for the next case.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QFrame>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <memory>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/receipts_openers.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "platform/settings_store.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"
#include "support/controls.h"
#include "support/login_helper.h"
#include "platform/data_folder.h"
#include "support/pg_proxy.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace ReceiptRules;

#include "einvoice_fixture.h"

using namespace EInvoiceFixture;

// The gateway is the one member, and init() replaces it, so a request count in a test starts from
// zero. In the four numbers of tableCounts() the second is 票据 and the fourth 合同收款记录: a 票据 row
// inserted by hand gives 0,1,0,0, and a receipt booked elsewhere gives 0,0,0,1. A complete filing
// of one item on one instalment gives 1,1,1,1, and 0,0,0,0 means that a failed filing left no part
// behind.
class EInvoiceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Gateway> gateway;

  // The first instalment received with an electronic invoice A1/B2 that the gateway issues but
  // that cannot be filed: it is kept as pending. nullptr when it went otherwise.
  // `onDesk`: the record of documents out cannot be written either: the desk's private file keeps it.
  FrmReceiptEntry* keepPending(ScriptedPrompt& p, bool onDesk = false) {
    // The gateway answers success, so the invoice exists outside the program, while the insert
    // into 合同收款记录 fails and takes the filing down with it. That combination is what produces a
    // pending invoice. Both failures must be set before the click, since the click runs through to
    // the filing.
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    failInserts("合同收款记录");
    if (onDesk) failInserts("在途开票单据", "INSERT OR UPDATE");
    p.expectContaining(EInvoice::keptMessage());
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    // Lifted again so that the caller's later press of CommandPending can file. The failure on
    // 在途开票单据 set for onDesk stays in force: that caller has to lift it itself, once it has looked
    // at the private file.
    allowInserts("合同收款记录");
    // QVERIFY leaves a function with a bare return, which a function returning a pointer cannot
    // use. The problems go out as a warning instead and nullptr tells the caller, so callers check
    // the result with QVERIFY before they touch the window.
    if (!p.problems().isEmpty()) qWarning("%s", qPrintable(p.problems().join('\n')));
    if (!p.problems().isEmpty() || !EInvoice::hasUnfiledInvoice(w->contractNo())) return nullptr;
    return w;
  }

 private slots:
  // Qt Test calls init and cleanup around each data row as well as each plain test, so the rows of
  // one table do not see one another's records or requests.
  void init() { gateway = startCase(); }
  // The two db settings are put back before the QVERIFY. A failed check leaves a test body early,
  // so a statement hook could still be set with references to locals that are gone, and save keys
  // could still be off. Resetting them here keeps one failing test from disturbing the next.
  void cleanup() {
    db::beforeStatementHook = {};
    db::useSaveKeys(true);
    QVERIFY(endCase(gateway));
  }

  // --- the request ---------------------------------------------------------------------------

  void requestForTwoItems() {
    // Checks the request from the window down to the bytes received. The gateway refuses at the
    // end, so the same case also shows that a refusal leaves the window and the tables as they
    // were.
    instalment("HT-2024-01", "212.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    // Row 0 of the grid is its heading, so three rows hold two items. The second is left blank on
    // purpose, to show what an empty row sends.
    control<FlexGrid>(w, "MSFlexGrid2")->setRows(3);
    // The figures agree with one another: 8 at 13.25 is 106.00 with tax, 106.00 / 1.06 is 100.00
    // without it, the tax is 6.00, and 100.00 / 8 is 12.5. The request must carry the figures
    // without tax, so XMDJ is expected as 12.500000 and XMJE as 100.00, not 13.25 and 106.00.
    w->setItemRow(1, item("物业管理费", "A栋\r\n1单元", "8", "13.25", "106.00", "0.06", "6.00", "12.5", "100"));
    w->setItemRow(2, item("", "", "", "", "", "", "", "", ""));
    control<QLineEdit>(w, "Text1_1")->setText("106.00");
    control<QLineEdit>(w, "Text1_2")->setText("100.00");
    control<QLineEdit>(w, "Text1_3")->setText("6.00");
    // A name that breaks both layers if either fails to escape it. In the XML a raw closing tag
    // would end GMF_MC early; in the form body a raw & would end the value and a raw + would be
    // read as a space. It has to come back from the parser character for character.
    const QString name = "翠湖&<置业>+</GMF_MC>";
    control<QLineEdit>(w, "Text5_0")->setText(name + "\r\n有限公司");
    // Line breaks are treated differently by field. In the buyer's name and tax number they are
    // dropped, so this one arrives as 91440300, while the remark in Text5_4 keeps its break inside
    // BZ.
    control<QLineEdit>(w, "Text5_1")->setText("9144\r\n0300");
    control<QLineEdit>(w, "Text5_4")->setText("三月\r\n物业费");
    control<QLineEdit>(w, "Text1_4")->setText("13800000000");
    control<QLineEdit>(w, "Text1_5")->setText("");
    control<QComboBox>(w, "Combo6")->setCurrentIndex(control<QComboBox>(w, "Combo6")->findText("李娜"));
    control<QComboBox>(w, "Combo7")->setCurrentIndex(control<QComboBox>(w, "Combo7")->findText("马晓东"));
    gateway->answer.body = "开具不成功：购方税号有误";
    p.expect(EInvoice::refusedMessage());
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    const Gateway::Request& r = gateway->requests[0];
    QVERIFY(r.head.toLower().contains("content-type: application/x-www-form-urlencoded"));
    // The length has to count the bytes of the encoded body. A shorter value would make the server
    // cut the request, and a longer one would keep it waiting for more.
    QVERIFY(r.head.contains("Content-Length: " + QByteArray::number(r.body.size())));
    const QString xml = formValue(r.body);
    // The plain text is compared before parsing because a parser hides such details: the order at
    // the start, the missing XML declaration, the space between FHR and KPLX, and empty elements
    // written as an opening and a closing tag.
    QVERIFY(xml.startsWith("<GMF_NSRSBH>91440300</GMF_NSRSBH><GMF_MC>"));
    QVERIFY(xml.endsWith("</COMMON_FPKJ_XMXX></COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ>"));
    QVERIFY(!xml.contains("<?xml"));
    QVERIFY(xml.contains("<SKR>马晓东</SKR><FHR>马晓东</FHR> <KPLX>0</KPLX><YFP_DM></YFP_DM><YFP_HM></YFP_HM>"));
    QVERIFY(xml.contains("<BZ>三月\r\n物业费</BZ>"));
    QVERIFY(xml.contains("<GMF_DZYX></GMF_DZYX><FPT_ZH></FPT_ZH><HYLX>0</HYLX><BY1></BY1>"));
    const Parsed parsed = parse(xml);
    QVERIFY(parsed.wellFormed);
    QStringList expected = headOrder() << itemOrder() << itemOrder();
    // The elements must come in a fixed order: the head once, then the whole item group again for
    // each of the two rows, the blank one included.
    QCOMPARE(parsed.order, expected);
    QCOMPARE(parsed.sizes, QStringList{"2|COMMON_FPKJ_XMXX"});
    QCOMPARE(parsed.text["GMF_MC"], QStringList{name + "有限公司"});
    QCOMPARE(parsed.text["KPR"], QStringList{"李娜"});
    // The name picked in Combo7 goes out twice, as SKR and as FHR, while Combo6 supplies KPR.
    QCOMPARE(parsed.text["SKR"], parsed.text["FHR"]);
    QCOMPARE(parsed.text["JSHJ"] + parsed.text["HJJE"] + parsed.text["HJSE"],
             (QStringList{"106.00", "100.00", "6.00"}));
    QCOMPARE(parsed.text["GMF_SJH"], QStringList{"13800000000"});
    // The second value in these pairs shows how a blank row is filled. Price, amount and rate
    // become zeros with their own number of decimals (0.000000, 0.00, 0.00), whereas tax and
    // quantity stay empty text. Code and service name are the same for both rows, so the name
    // typed in the first row does not reach XMMC.
    QCOMPARE(parsed.text["item/XMDJ"], (QStringList{"12.500000", "0.000000"}));
    QCOMPARE(parsed.text["item/XMJE"], (QStringList{"100.00", "0.00"}));
    QCOMPARE(parsed.text["item/SL"], (QStringList{"0.06", "0.00"}));
    QCOMPARE(parsed.text["item/SE"], (QStringList{"6.00", ""}));
    QCOMPARE(parsed.text["item/XMSL"], (QStringList{"8", ""}));
    QCOMPARE(parsed.text["item/SPBM"], (QStringList{"304050202", "304050202"}));
    QCOMPARE(parsed.text["item/XMMC"], (QStringList{"物业管理服务", "物业管理服务"}));
    QCOMPARE(parsed.text["item/FPHXZ"], (QStringList{"0", "0"}));
    // the model (规格型号) text goes as it stands (its line break is not a buyer box's)
    QVERIFY(xml.contains("<GGXH>A栋\r\n1单元</GGXH>"));
    // refused: the window keeps everything, nothing is written
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->Rows(), 3);
  }

  void requestWithoutItems() {
    // Calls requestBody directly on a draft whose items were cleared. The list element must still
    // be there with size 0, and the document must stay well formed with nothing after the head's
    // elements.
    ReceiptDraft s = snapshot();
    s.items.clear();
    const QString xml = formValue(EInvoice::requestBody(s).toUtf8());
    QVERIFY(xml.endsWith(
        "<COMMON_FPKJ_XMXXS class=\"COMMON_FPKJ_XMXX\" size=\"0\"></COMMON_FPKJ_XMXXS></REQUEST_COMMON_FPKJ>"));
    const Parsed parsed = parse(xml);
    QVERIFY(parsed.wellFormed);
    QCOMPARE(parsed.order, headOrder());
    QCOMPARE(parsed.sizes, QStringList{"0|COMMON_FPKJ_XMXX"});
    // the body itself is all form-safe characters
    const QString body = EInvoice::requestBody(s);
    QVERIFY(body.startsWith("nextContent=%3CGMF_NSRSBH%3E"));
    // The first 12 characters are the field name and its equals sign, which would itself fail the
    // check. What follows must be letters, digits, percent signs or the four marks that need no
    // encoding, so nothing in the value can end it early or be read as a space.
    for (QChar c : body.mid(12)) QVERIFY2(c.isLetterOrNumber() || QString("%-._~").contains(c), qPrintable(body));
  }

  // The rule behind the rows: https is accepted for another host, plain http just for this
  // machine, given as a loopback address or as localhost. A private network address does not count
  // as this machine. The enum travels as int, which a test column takes without registering a
  // type.
  void addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("check");
    const int ok = int(EInvoice::AddressCheck::Ok), no = int(EInvoice::AddressCheck::NotAllowed);
    QTest::newRow("https") << "https://fp.example.com/kp" << ok;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/kp" << ok;
    QTest::newRow("http localhost") << "http://localhost/kp" << ok;
    QTest::newRow("http ipv6 loopback") << "http://[::1]:81/kp" << ok;
    QTest::newRow("http elsewhere") << "http://fp.example.com/kp" << no;
    QTest::newRow("http private address") << "http://192.168.1.10/kp" << no;
    // The host has to be compared as a whole. A check on how the name begins would take this one
    // for localhost and let invoice data leave unencrypted.
    QTest::newRow("http localhost lookalike") << "http://localhost.example.com/kp" << no;
    QTest::newRow("ftp") << "ftp://127.0.0.1/kp" << no;
    QTest::newRow("no scheme") << "fp.example.com/kp" << no;
    // Blanks count as no address at all, which is a result of its own beside NotAllowed. The two
    // also end in different boxes: an empty address shows serverDownMessage, a forbidden one
    // refusedMessage.
    QTest::newRow("empty") << "  " << int(EInvoice::AddressCheck::Empty);
  }
  void addresses() {
    QFETCH(QString, address);
    QFETCH(int, check);
    QCOMPARE(int(EInvoice::checkAddress(address)), check);
  }

  // --- the reply -----------------------------------------------------------------------------

  void replies_data() {
    // The rows sort replies into four ends: filed, refused, server down, and unknown. Unknown is
    // for cases in which the gateway may have issued an invoice that the program cannot identify,
    // so the user must not be told that there is none.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mode");       // "", "never", "refused", "elsewhere"
    QTest::addColumn<QStringList>("boxes");  // a leading "~" only has to be contained
    QTest::addColumn<QStringList>("filed");  // code, number, PDFURL, SPURL; empty: nothing filed
    const QStringList none;
    const QStringList ok{"收款处理完成,电子发票已开具!"};
    const QByteArray utf8 = "text/plain; charset=utf-8";
    const QString cdata = "<PDF_URL><![CDATA[x]]></PDF_URL>";
    // The replacement puts a second FP_DM holding A1 in front of FP_HM, after the one holding Z9.
    // A1 is what must be filed, so a repeated field is decided by its last occurrence.
    QTest::newRow("success") << 200 << utf8
                             << reply("开具成功",
                                      issued("Z9", "B2", cdata).replace("<FP_HM>", "<FP_DM>A1</FP_DM><FP_HM>"))
                             << "" << ok << QStringList{"A1", "B2", "x", ""};
    // The encoding named in the Content-Type applies twice: to the outer reply with the success
    // word, and again to the bytes that come out of the Base64 content. Using UTF-8 for either
    // would spoil the Chinese code, number or address that this row expects to be stored
    // unchanged.
    QTest::newRow("success, Chinese values, GBK reply")
        << 200 << QByteArray("text/xml; charset=GBK")
        << gbk("<返回>开具成功</返回>") + "<content>" +
               wrapped(gbk(issued("电票A1", "0000号2", "<SP_URL><![CDATA[https://fp.example/查看?号=2]]></SP_URL>"))
                           .toBase64()) +
               "</content>"
        << "" << ok << QStringList{"电票A1", "0000号2", "", "https://fp.example/查看?号=2"};
    // The refusal 开具不成功 contains the characters 成功, so looking for that word alone would read it
    // as a success. The next two rows add that a code and a number in the content do not help:
    // without a success wording the reply counts as refused.
    QTest::newRow("not successful") << 200 << utf8 << QByteArray("开具不成功") << ""
                                    << QStringList{EInvoice::refusedMessage()} << none;
    QTest::newRow("not successful, with content") << 200 << utf8 << reply("开具不成功", issued("A1", "B2")) << ""
                                                  << QStringList{EInvoice::refusedMessage()} << none;
    QTest::newRow("no success word") << 200 << utf8 << reply("ERROR", issued("A1", "B2")) << ""
                                     << QStringList{EInvoice::refusedMessage()} << none;
    // From here three replies claim success without giving a usable invoice: no content, content
    // that cannot be decoded, and an empty number. They must end as unknown and file nothing.
    QTest::newRow("success, no content") << 200 << utf8 << QByteArray("开具成功") << ""
                                         << QStringList{EInvoice::unknownMessage()} << none;
    // The asterisk does not belong to the Base64 alphabet. Qt's default decoding skips such
    // characters and would yield something, so this row requires strict decoding, with the whole
    // content given up on the first bad character.
    QTest::newRow("success, junk Base64")
        << 200 << utf8 << QByteArray("成功<content>PEZQX0RN*PkExPC9GUF9ETT4=</content>") << ""
        << QStringList{EInvoice::unknownMessage()} << none;
    QTest::newRow("success, empty number")
        << 200 << utf8 << reply("开具成功", issued("A1", "")) << "" << QStringList{EInvoice::unknownMessage()} << none;
    QTest::newRow("empty body") << 200 << utf8 << QByteArray() << "" << QStringList{EInvoice::serverDownMessage()}
                                << none;
    // The HTTP status is judged before the text. A 500 is a server failure even though its body
    // carries the success word and a complete invoice, and the box has to name the status.
    QTest::newRow("status 500 saying success") << 500 << utf8 << reply("开具成功", issued("A1", "B2")) << ""
                                               << QStringList{"~500", EInvoice::serverDownMessage()} << none;
    // Silence after the request was received differs from a refused connection in the next row.
    // Here the gateway may have acted, so the result is unknown; there nothing can have arrived,
    // so the server is reported as down.
    QTest::newRow("never answers") << 200 << utf8 << QByteArray() << "never"
                                   << QStringList{"~1秒内没有回复", EInvoice::unknownMessage()} << none;
    QTest::newRow("connection refused") << 200 << utf8 << QByteArray() << "refused"
                                        << QStringList{"连接被拒绝", EInvoice::serverDownMessage()} << none;
    QTest::newRow("plain http elsewhere") << 200 << utf8 << reply("开具成功", issued("A1", "B2")) << "elsewhere"
                                          << QStringList{EInvoice::refusedMessage()} << none;
  }
  void replies() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, mode);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, filed);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    std::unique_ptr<Gateway> elsewhere;
    // Listening on a port chosen by the system and closing it again gives a port where nothing
    // listens, so the connection is refused at once instead of running into the timeout.
    if (mode == "refused") {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      const quint16 port = probe.serverPort();
      probe.close();
      run("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'", {QString("http://127.0.0.1:%1/fp").arg(port)});
    } else if (mode == "elsewhere") {
      // this machine's own outside address when it has one: a server there must see nothing
      QString host = "192.0.2.1";
      // The first IPv4 address that is not loopback is taken, so a request sent by mistake would
      // really reach the second gateway and be counted. Without a network the preset host stays,
      // which is from a range reserved for documentation.
      for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
          host = a.toString();
          break;
        }
      elsewhere = std::make_unique<Gateway>(QHostAddress::AnyIPv4);
      elsewhere->answer.body = body;
      run("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'", {elsewhere->url(host)});
    }
    // The last two values are the delay, none here, and the flag that makes the gateway take the
    // request and stay silent.
    gateway->answer = {status, body, contentType, 0, mode == "never"};
    ScriptedPrompt p;
    for (const QString& b : boxes) b.startsWith('~') ? p.expectContaining(b.mid(1)) : p.expect(b);
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    const QString tax = control<QLineEdit>(w, "Text1_3")->text();
    QElapsedTimer clock;
    clock.start();
    control<QPushButton>(w, "Command1")->click();
    const qint64 took = clock.elapsed();
    VERIFY_PROMPTS(p);
    // The box speaks of 1 second, so the press must last about that long. The lower bound of 900
    // ms allows for a timer that fires slightly early; the upper one of 3000 ms allows for a slow
    // machine but still catches a second attempt or a wait without limit.
    if (mode == "never") QVERIFY2(took >= 900 && took < 3000, qPrintable(QString::number(took)));
    // Silence must not lead to a repeat: a second request could issue a second invoice. The
    // refused and elsewhere rows are left out because their address does not point at this
    // gateway.
    if (mode == "" || mode == "never") QCOMPARE(gateway->requests.size(), size_t(1));
    if (elsewhere) QCOMPARE(elsewhere->requests.size(), size_t(0));
    // When nothing is filed the window keeps its input for another try. No invoice is pending
    // either, not even after an unknown result, since there is no code and number to keep.
    if (filed.isEmpty()) {
      QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
      QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
      QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), tax);
      QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
      return;
    }
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    db::Query q("SELECT 入库单编号, 票据编号, PDFURL, SPURL, ID FROM 票据");
    QVERIFY(q.exec() && q.next());
    QCOMPARE((QStringList{q.text(0), q.text(1), q.text(2), q.text(3)}), filed);
    // The row's ID and the invoice number tie the tables together: the line in 票据开票数据 must point
    // at this ID, and the receipt record must carry both the invoice's code and number and the ID
    // of the instalment.
    const qint64 billId = q.value(4).toLongLong();
    QCOMPARE(scalar("SELECT 票据类型编号 FROM 票据入库单 WHERE 入库单编号 = ?", {filed[0]}).toString(), QString("05"));
    QCOMPARE(scalar("SELECT 票据ID FROM 票据开票数据 WHERE 票据编号 = ?", {filed[1]}).toLongLong(), billId);
    QCOMPARE(
        scalar("SELECT 合同收款计划ID FROM 合同收款记录 WHERE 入库单编号 = ? AND 票据编号 = ?", {filed[0], filed[1]})
            .toLongLong(),
        plan);
    QCOMPARE(w->HandbackParts, (QStringList{filed[0], filed[1]}));
    // reset after the filing
    QVERIFY(!control<QFrame>(w, "Picture4")->isVisible());
    // One row means that just the heading is left, so the items are gone and the tax box is back
    // to 0. The plan grid is read again at the same time: 106.00 due less 106.00 received shows
    // 0.00.
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid2")->Rows(), 1);
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), QString("0"));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
  }

  // The demo's stand-in gateway (scripts/einvoice_standin.py) answers in a way the window files.
  void demoStandInIssues() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir state;
    // If a check fails and the test returns early, the destructor of QProcess kills the script, so
    // it does not keep running. The kill at the end does the same for a normal run.
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn.start("python3", {qEnvironmentVariable("PACTORA_SOURCE_DIR") + "/scripts/einvoice_standin.py", "--port",
                              QString::number(port), "--state", state.filePath("last"), "--watch",
                              QString::number(QCoreApplication::applicationPid())});
    QVERIFY(standIn.waitForStarted(20000));
    QTcpSocket knock;
    // until the stand-in listens: python's start takes seconds on a busy machine
    for (QDeadlineTimer d(120000); !d.hasExpired() && knock.state() != QAbstractSocket::ConnectedState;) {
      knock.connectToHost(QHostAddress::LocalHost, port);
      if (!knock.waitForConnected(1000)) QTest::qWait(100);
    }
    QCOMPARE(knock.state(), QAbstractSocket::ConnectedState);
    knock.close();
    // A real process needs more time to answer than the one second that the silent case runs into,
    // so the limit is raised before the window sends.
    SettingsStore::write("HTTP", "TimeoutSeconds", "30");
    run("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'",
        {QString("http://127.0.0.1:%1/einvoice").arg(port)});
    instalment("HT-2024-01", "106.00");
    ScriptedPrompt p;
    p.expect("收款处理完成,电子发票已开具!");
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    // The script's state file lies in a new temporary folder, so no earlier run can move the
    // numbering on, and the first number can be compared as a fixed value.
    QCOMPARE(w->HandbackParts, (QStringList{"044001900111", "00000001"}));
    QCOMPARE(scalar("SELECT PDFURL FROM 票据 WHERE 票据编号 = '00000001'").toString(),
             QString("http://127.0.0.1:%1/pdf/00000001.pdf").arg(port));
    standIn.kill();
    standIn.waitForFinished(20000);
  }

  void contentReading_data() {
    // Reading goes by tag names, not by XML structure: pieces without a common root and tags
    // without a closing one still give their values, as FP_HM does in the last row. Names must
    // match exactly in case and length.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("simple") << "<a><FP_DM>A1</FP_DM><FP_HM>B2</FP_HM></a>" << QStringList{"A1", "B2", "", ""};
    QTest::newRow("cdata addresses") << "<PDF_URL><![CDATA[x]]></PDF_URL><SP_URL><![CDATA[y/z]]></SP_URL>"
                                     << QStringList{"", "", "x", "y/z"};
    // An empty later value also replaces an earlier one, so the number 3 is lost here. Such a
    // reply then has no number and ends as unknown, as in the row for an empty number among the
    // replies.
    QTest::newRow("later wins") << "<FP_DM>1</FP_DM><FP_DM>2</FP_DM><FP_HM>3</FP_HM><FP_HM></FP_HM>"
                                << QStringList{"2", "", "", ""};
    QTest::newRow("names are exact") << "<fp_dm>1</fp_dm><FP_DMX>2</FP_DMX><FPQQLSH>9</FPQQLSH>"
                                     << QStringList{"", "", "", ""};
    QTest::newRow("text before the first tag") << "FP_DM>1<FP_HM>2" << QStringList{"", "2", "", ""};
  }
  void contentReading() {
    QFETCH(QString, content);
    QFETCH(QStringList, fields);
    const EInvoice::Invoice inv = EInvoice::contentFields(content);
    QCOMPARE((QStringList{inv.code, inv.number, inv.pdfUrl, inv.spUrl}), fields);
  }

  // --- one click, one request ------------------------------------------------------------------

  void secondClickDuringSlowReply() {
    instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    gateway->answer.delayMs = 600;
    ScriptedPrompt p;
    p.expect("收款处理完成,电子发票已开具!");
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    const QString name = control<QLineEdit>(w, "Text5_0")->text();
    bool buttonWasOff = false;
    // The press below does not return for at least 600 ms, yet it lets timers run while it waits.
    // That is why this one, after 150 ms, fires in the middle of the request and can try to
    // interfere.
    QTimer::singleShot(150, w, [&] {
      buttonWasOff = !control<QPushButton>(w, "Command1")->isEnabled();
      QTest::mouseClick(control<QPushButton>(w, "Command1"), Qt::LeftButton);
      control<QPushButton>(w, "Command1")->click();
      // click() does nothing on a disabled button, so the two tries before this one prove just
      // that the button was off. Calling the slot directly goes round that and requires
      // Command1_Click itself to refuse a second run.
      w->Command1_Click();
      typeText(control<QLineEdit>(w, "Text5_0"), "改");
    });
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(buttonWasOff);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(count("票据"), 1);
    // The typed character must reach neither the stored payer nor the box: what is filed has to
    // match what was sent to the gateway at the press.
    QCOMPARE(scalar("SELECT 付款人 FROM 票据").toString(), name);
    QCOMPARE(control<QLineEdit>(w, "Text5_0")->text(), name);
    QVERIFY(control<QPushButton>(w, "Command1")->isEnabled());
  }

  // --- storing -------------------------------------------------------------------------------

  void storageFailureKeepsTheInvoice_data() {
    // The two tables are filled by different steps of the same filing. Whichever step fails, the
    // rows written before it must go as well, so the counts afterwards are all zero.
    QTest::addColumn<QString>("table");
    QTest::newRow("lines") << "票据开票数据";
    QTest::newRow("receipt records") << "合同收款记录";
  }
  void storageFailureKeepsTheInvoice() {
    QFETCH(QString, table);
    instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    failInserts(table);
    ScriptedPrompt p;
    // The box has to name code and number, because at this moment the invoice is issued but not in
    // the register. It must also start with the database's error number and say that the invoice
    // was kept.
    p.expectContaining(EInvoice::notFiledMessage({"A1", "B2", "", ""}));
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    const QString name = control<QLineEdit>(w, "Text5_0")->text();
    const QString tax = control<QLineEdit>(w, "Text1_3")->text();
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QVERIFY(p.boxes()[0].text.startsWith("错误号："));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
    QCOMPARE(control<QLineEdit>(w, "Text1_3")->text(), tax);
    QVERIFY(w->HandbackParts.isEmpty());

    QVERIFY(p.boxes()[0].text.contains(EInvoice::keptMessage()));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());

    // its own step files it from what was sent, without a second request
    allowInserts(table);
    // The payer in the window is changed before the pending invoice is filed. The register must
    // still get the earlier name, so the step has to read the kept record and not the window's
    // current boxes.
    control<QLineEdit>(w, "Text5_0")->setText("另一家公司");
    p.expect(EInvoice::pendingFiledMessage({"A1", "B2", "", ""}));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(scalar("SELECT 付款人 FROM 票据 WHERE 入库单编号 = 'A1' AND 票据编号 = 'B2'").toString(), name);
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
  }

  // While an issued invoice is pending, every receipt road of its instalments is refused with a
  // box naming it, also after the window was closed and opened again (the program keeps nothing
  // of it in memory); its own step then files it for the instalment and amount it was issued for.
  void pendingInvoice_data() {
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("paper receipt without print") << "paper" << false;
    QTest::newRow("paper bill to print") << "print" << false;
    QTest::newRow("another electronic invoice") << "einvoice" << false;
    QTest::newRow("closed and reopened, paper receipt") << "paper" << true;
    QTest::newRow("closed and reopened, electronic invoice") << "einvoice" << true;
  }
  void pendingInvoice() {
    QFETCH(QString, road);
    QFETCH(bool, reopen);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    // A second instalment that the invoice does not cover. It must have no receipt at the end,
    // which shows that filing goes by the instalments recorded with the request.
    const qint64 other = instalment("HT-2024-01", "50.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = keepPending(p);
    QVERIFY(w);
    const QString name = control<QLineEdit>(w, "Text5_0")->text();
    const EInvoice::Invoice inv{"A1", "B2", "", ""};
    QVERIFY(control<QLabel>(w, "LabelPending")->isVisible());
    QCOMPARE(control<QLabel>(w, "LabelPending")->text(), issuedLabel(inv.code, inv.number));
    if (reopen) {
      control<QPushButton>(w, "Command4")->click();
      // Closing a window just queues its deletion, and no event loop runs here to carry it out.
      // Without this call the old window would still exist, and the reopened case would not prove
      // that the invoice is read back from storage.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!Forms::find<FrmReceiptEntry>());
      w = openWindow();
      QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
      QCOMPARE(control<QLabel>(w, "LabelPending")->text(), issuedLabel(inv.code, inv.number));
      prepareReceipt(w);
    }
    // the same instalment on another road, with another payer
    control<QLineEdit>(w, "Text5_0")->setText("另一家公司");
    p.expect(EInvoice::pendingRefusal(inv));
    if (road == "paper") {
      control<QRadioButton>(w, "Option2_1")->click();
      control<QCheckBox>(w, "Check6")->setChecked(true);
      control<QPushButton>(w, "Command1")->click();
    } else if (road == "print") {
      control<QRadioButton>(w, "Option2_1")->click();
      control<QCheckBox>(w, "Check6")->setChecked(false);
      w->Command16_Click();
    } else {
      control<QPushButton>(w, "Command1")->click();
    }
    VERIFY_PROMPTS(p);
    // The single request is the one keepPending made. None of the roads may ask the gateway again
    // or write a row while the invoice holds the instalment.
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));

    // its own step files it as issued
    p.expect(EInvoice::pendingFiledMessage(inv));
    control<QPushButton>(w, "CommandPending")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(scalar("SELECT 付款人 FROM 票据 WHERE 入库单编号 = 'A1' AND 票据编号 = 'B2'").toString(), name);
    QCOMPARE(money(scalar(
                 "SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 入库单编号 = 'A1' AND 票据编号 = 'B2'",
                 {plan})),
             QString("106.00"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", {other}).toInt(), 0);
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
  }

  // The instalment changed between the window's reading and the filing (another desk received
  // part of it, or deleted it): the issued invoice files nothing, is kept, and the grid shows the
  // plan as it is. Its own step then books it on the instalments the user ticks while the
  // contract's plan can take it, and otherwise ends its record with the reason once the user
  // agrees: one request, one invoice, one end.
  void planChangedBeforeTheFiling_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("part received elsewhere: booked on ticked instalments") << "received";
    QTest::newRow("deleted: ended with the reason") << "deleted";
  }
  void planChangedBeforeTheFiling() {
    QFETCH(QString, change);
    const qint64 plan = instalment("HT-2024-01", "106.00");
    const qint64 other = instalment("HT-2024-01", "50.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    // changed while the request is out: the request left on the plan as it was
    gateway->onRequest = [&] {
      // With 6 received elsewhere the balance falls from 106.00 to 100.00, too little for this
      // invoice, but the contract as a whole still has 100.00 + 50.00 = 150.00. With the
      // instalment deleted 50.00 is left, which cannot take 106.00 however it is ticked. These two
      // sums decide which of the two questions the window asks.
      if (change == "received")
        run("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 6)", {plan});
      else
        run("DELETE FROM 合同收款计划表 WHERE ID = ?", {plan});
    };
    const QString changed =
        change == "received" ? "收款日期为 2024/1/1 的收款计划已被其他用户修改（计划金额或余额有变化），收款没有处理，"
                               "请查看重新读取的计划"
                             : "收款日期为 2024/1/1 的收款计划已被其他用户删除，收款没有处理，请查看重新读取的计划";
    const EInvoice::Invoice inv{"A1", "B2", "", ""};
    // kept, not lost: no "save failed, write the numbers down"
    p.expect(changed + "\n" + EInvoice::keptNotBookedMessage(inv) + EInvoice::keptMessage());
    // ignoreMessage also fails the test if the warning does not come, so this is a check on the
    // log and not just a way to silence it. It must stand before the press that causes the
    // warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A1/B2 .*not filed: the plan changed"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    const int elsewhere = change == "received" ? 1 : 0;
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, elsewhere}));
    QVERIFY(EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(!w->isTicked(1));
    const QString invoice = issuedLabel(inv.code, inv.number);

    if (change == "received") {
      QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("100.00"));
      p.expect(invoice +
               "不能按原收款计划登记：收款日期为 2024/1/1 的收款计划的余额100.00元，不足该发票登记的106.00元。\n" +
               "该发票金额为106.00元，请在收款计划中勾选登记该发票的期次并填写本次收款金额（合计须等于发票金额），"
               "再按[登记已开发票]。\n按[是]勾选期次登记；该发票不在本程序中登记的，按[否]结束该在途开票记录，"
               "该发票转程序外处理。",
               Prompt::Answer::Yes);
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("该发票金额为106.00元"));
      // the rest of the first instalment and part of the second
      FlexGrid* g = control<FlexGrid>(w, "MSFlexGrid1");
      // The first tick takes the remaining 100.00. The second row's amount is then overwritten
      // with 6 in the editor and confirmed with Return, because the ticked amounts must add up to
      // exactly 106.00.
      clickCell(g, 1, PlanCol::选择);
      clickCell(g, 2, PlanCol::选择);
      auto* editor = control<QLineEdit>(w, "Text2");
      editor->selectAll();
      editor->del();
      typeText(editor, "6");
      QTest::keyClick(editor, Qt::Key_Return);
      p.expect(EInvoice::pendingFiledMessage(inv));
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      // Three receipt records: the 6 from elsewhere and the two parts of this invoice. The sums
      // below filter by the number B2, which leaves out the foreign record; otherwise the first
      // instalment would show 106.00 instead of 100.00.
      QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 3}));
      QCOMPARE(
          money(scalar("SELECT SUM(收款金额) FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 票据编号 = 'B2'", {plan})),
          QString("100.00"));
      QCOMPARE(
          money(scalar("SELECT SUM(收款金额) FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 票据编号 = 'B2'", {other})),
          QString("6.00"));
      QCOMPARE(scalar("SELECT 结束方式 FROM 在途开票单据").toString(), QString("已登记"));
      // the amount the ticks were for is booked: the window starts on the next receipt
      QCOMPARE(control<QLineEdit>(w, "Text3_2")->text(), QString());
      QCOMPARE(control<QLineEdit>(w, "Text1_1")->text(), QString("0"));
      QVERIFY(!w->isTicked(2));
    } else {
      QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->Rows(), 2);
      const QString question =
          invoice +
          "无法登记：收款日期为 2024/1/1 的收款计划已被删除，合同的收款计划余额合计50.00元，不足该发票的金额"
          "106.00元。\n是否结束该在途开票记录，该发票转程序外处理？\n结束后，其收款计划可以重新开票。";
      // ending it writes: neither Enter nor Esc ends it
      p.expect(question, Prompt::Answer::No);
      p.expectKey(question, ScriptedPrompt::Key::Enter);
      p.expectKey(question, ScriptedPrompt::Key::Esc);
      // Three presses use up the three answers in turn: a plain No, Enter and Esc. After them the
      // invoice is still pending, so No must be the default button as well as what Esc means.
      for (int press = 0; press < 3; ++press) control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      QVERIFY(EInvoice::hasUnfiledInvoice(w->contractNo()));
      p.expect(question, Prompt::Answer::Yes);
      p.expect("该在途开票记录已结束，" + invoice + "请在程序外处理。");
      control<QPushButton>(w, "CommandPending")->click();
      VERIFY_PROMPTS(p);
      // the customer holds the invoice: in the register with its lines, no receipt booked
      QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 0}));
      QCOMPARE(column("SELECT 入库单编号 || '/' || 票据编号 || '/' || 合同编号 FROM 票据"), QStringList{"A1/B2/HT-2024-01"});
      QCOMPARE(scalar("SELECT 项目 FROM 票据开票数据").toString(), QString("物业管理费"));
      QCOMPARE(scalar("SELECT 结束方式 || '/' || 结束人 || '/' || 结束原因 FROM 在途开票单据").toString(),
               QString("程序外处理/1002/收款日期为 2024/1/1 的收款计划已被删除，合同的收款计划余额合计50.00元，"
                       "不足该发票的金额106.00元，该发票转程序外处理"));
      QVERIFY(!scalar("SELECT 结束时间 FROM 在途开票单据").isNull());
    }
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(count("在途开票单据"), 1);
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QVERIFY(!control<QLabel>(w, "LabelPending")->isVisible());
  }

  // The pending list is its owner's alone, and is never written through a link planted for it.
  // The record kept on the desk while the database cannot take it is its owner's alone; a
  // folder replaced by a link is not read as "nothing pending": every road refuses, nothing is
  // sent and nothing is written through the link.
  void pendingFileIsPrivate() {
    instalment("HT-2024-01", "106.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = keepPending(p, true);
    QVERIFY(w);
    QCOMPARE(count("在途开票单据"), 0);
    const QFileInfo file(Outstanding::privateFilePath());
    QVERIFY(file.exists());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports the rights of the current user beside those of the owner, so the User bits are
    // masked out before comparing. What remains must be read and write for the owner and nothing
    // for group or others; the folder adds the owner's right to enter it.
    QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), owner);
    QCOMPARE(QFileInfo(file.absolutePath()).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             owner | QFileDevice::ExeOwner);
    allowInserts("在途开票单据", "INSERT OR UPDATE");
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QTemporaryDir elsewhere;
    QVERIFY(QDir(file.absolutePath()).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), file.absolutePath()));
    // A different number is made ready, so a request that went out by mistake would issue B3
    // instead of running into a duplicate of B2. The count of one request below still comes from
    // keepPending.
    gateway->answer.body = reply("开具成功", issued("A1", "B3"));
    p.expectContaining("本机保存的在途开票记录无法读取");
    w = openWindow();
    QVERIFY(control<QLabel>(w, "LabelPending")->text().contains("本机保存的在途开票记录无法读取"));
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    // Removing the path deletes the link and not the folder it points to. It must go, or later
    // cases would find the desk's folder still replaced.
    QVERIFY(QFile::remove(file.absolutePath()));
  }

  // A pending invoice holds only its own instalments: another one is received as usual.
  void pendingInvoiceHoldsOnlyItsInstalments() {
    instalment("HT-2024-01", "106.00");
    const qint64 other = instalment("HT-2024-01", "50.00");
    ScriptedPrompt p;
    FrmReceiptEntry* w = keepPending(p);
    QVERIFY(w);
    // untick the first, tick the second
    clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
    clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 2, PlanCol::选择);
    QVERIFY(!w->isTicked(1) && w->isTicked(2));
    // The new invoice needs a number of its own: with B2 again the pending one could no longer be
    // told apart from it. At the end B3 is filed on the second instalment and B2 is still pending
    // on the first.
    gateway->answer.body = reply("开具成功", issued("A1", "B3"));
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(2));
    QCOMPARE(scalar("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 票据编号 = 'B3'", {other}).toInt(),
             1);
    QVERIFY(EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(control<QPushButton>(w, "CommandPending")->isVisible());
  }

  void billRowAndBook_data() {
    // The type of a new book comes from the list of bill types, as the text before the first blank
    // of an entry that names 电子发票. With 05 and 06 both present the earlier one is expected; with
    // none the type stays empty; ZD shows that the code need not be a number.
    QTest::addColumn<QStringList>("billTypes");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("bookType");
    QTest::newRow("mobile only") << QStringList{"01 增值税普通发票", "05 增值税电子发票", "06 电子发票专用"}
                                 << "13800000000"
                                 << ""
                                 << "05";
    QTest::newRow("e-mail only") << QStringList{"01 增值税普通发票"} << ""
                                 << "fp@example.com"
                                 << "";
    QTest::newRow("both") << QStringList{"ZD 电子发票 自定义"} << "13800000000"
                          << "fp@example.com"
                          << "ZD";
  }
  void billRowAndBook() {
    QFETCH(QStringList, billTypes);
    QFETCH(QString, mobile);
    QFETCH(QString, email);
    QFETCH(QString, bookType);
    // other bills first, so that the new row's ID is not 1
    run("INSERT INTO 票据 (入库单编号, 票据编号) VALUES ('FP01', '00000001'), ('FP01', '00000002')");
    const qint64 plan = instalment("HT-2024-01", "106.00");
    ReceiptDraft s = snapshot({{plan, Money::parse(u"106.00").value()}});
    s.billTypes = billTypes;
    s.mobile = mobile;
    s.email = email;
    s.buyer[3] = QString();
    // Two more items with gaps. The first has no name and must leave no line although it has
    // amounts; the second has no quantity and no unit price, which must be stored as 0.
    s.items.push_back(item("", "备注行", "1", "1", "1", "0.06", "0", "1", "1"));
    s.items.push_back(item("维修材料费", "", "", "", "5", "0.13", "0.58", "", "4.42"));
    // The time carries 250 ms that the book's 入库时间 must not keep: it is expected as 09:30:15
    // exactly. Passing the time in makes the stored dates comparable with fixed values.
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 30, 15, 250));
    const EInvoice::StoreResult r =
        EInvoice::保存电子发票信息(s, {"033002", "00012345", "https://fp/1.pdf", QString()}, now);
    QCOMPARE(int(r.outcome), int(EInvoice::Stored::Filed));
    QCOMPARE(scalar("SELECT MAX(ID) FROM 票据").toLongLong(), r.billId);
    QVERIFY(r.billId > 2);

    QCOMPARE(scalar("SELECT 票据类型编号 FROM 票据入库单 WHERE 入库单编号 = '033002'").toString(), bookType);
    QCOMPARE(db::toDateTime(scalar("SELECT 入库时间 FROM 票据入库单 WHERE 入库单编号 = '033002'")),
             QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15)));
    db::Query q(
        "SELECT 入库单编号, 票据编号, 开票部门编号, 付款人, 金额, 预开, 开票人, 收款人, 收款方式, 管理处, 地址, DJ_ID, "
        "ZH_ID, "
        "合同编号, CW_ID, 无需打印票据, 税额, 税号, 账号, PDFURL, SPURL, 手机号码, 邮箱地址, 备注, 开票日期, 收款日期 "
        "FROM 票据 WHERE ID = ?");
    q.bind(r.billId);
    QVERIFY(q.exec() && q.next());
    QStringList got;
    // Columns 4 and 16 are amounts and go through money(), since databases return decimals in
    // different forms. Null is spelled out so that it differs from empty text: 账号 and SPURL are
    // expected empty, while a missing mobile number or e-mail address is expected as Null. The two
    // dates at the end are compared on their own.
    for (int i = 0; i < 24; ++i)
      got << (i == 4 || i == 16 ? money(q.value(i)) : q.value(i).isNull() ? QString("null") : q.value(i).toString());
    QCOMPARE(got, (QStringList{"033002",
                               "00012345",
                               "0201",
                               "翠湖置业有限公司",
                               "106.00",
                               "0",
                               "李娜",
                               "马晓东",
                               "现金",
                               "01",
                               "深圳市翠湖路1号 0755-1234",
                               "null",
                               "null",
                               "HT-2024-01",
                               "null",
                               "0",
                               "6.00",
                               "91440300MA5",
                               "",
                               "https://fp/1.pdf",
                               "",
                               mobile.isEmpty() ? "null" : mobile,
                               email.isEmpty() ? "null" : email,
                               "null"}));
    QCOMPARE(db::toDate(q.value(24)), QDate(2026, 3, 5));
    QCOMPARE(db::toDate(q.value(25)), QDate(2026, 3, 5));

    // the row without an item name has no line; empty cells are Null or 0
    db::Query lines(
        "SELECT 项目, 摘要, 单位, 数量, 金额, 税率, 不含税单价, 票据ID, 入库单编号, 票据编号, 非日常 FROM 票据开票数据 "
        "ORDER BY ID");
    QVERIFY(lines.exec());
    QStringList rows;
    while (lines.next()) {
      QStringList row;
      // Columns 3 to 6 hold numbers and are brought to two decimals, so the unit price 12.5 reads
      // 12.50 and a missing one 0.00. The other columns stay text, with Null spelled out.
      for (int i = 0; i < 11; ++i)
        row << (i >= 3 && i <= 6          ? Money::fromDb(lines.value(i), 6)->format(u"0.00")
                : lines.value(i).isNull() ? QString("null")
                                          : lines.value(i).toString());
      rows << row.join('|');
    }
    const QString id = QString::number(r.billId);
    QCOMPARE(rows, (QStringList{"物业管理费|null|月|8.00|106.00|0.06|12.50|" + id + "|033002|00012345|1",
                                "维修材料费|null|月|0.00|5.00|0.13|0.00|" + id + "|033002|00012345|1"}));
    QCOMPARE(money(scalar(
                 "SELECT 收款金额 FROM 合同收款记录 WHERE 合同收款计划ID = ? AND 入库单编号 = '033002' AND 票据编号 = "
                 "'00012345'",
                 {plan})),
             QString("106.00"));

    // a second invoice of the code adds no book; the same invoice again is refused
    const EInvoice::StoreResult second = EInvoice::保存电子发票信息(s, {"033002", "00012346", "", ""}, now);
    QCOMPARE(int(second.outcome), int(EInvoice::Stored::Filed));
    QCOMPARE(count("票据入库单"), 1);
    const QList<int> before = tableCounts();
    // The number filed first comes again, with the same code. The unchanged counts show that the
    // refusal also takes back anything written before the duplicate was noticed.
    const EInvoice::StoreResult again = EInvoice::保存电子发票信息(s, {"033002", "00012345", "", ""}, now);
    QCOMPARE(int(again.outcome), int(EInvoice::Stored::Duplicate));
    QCOMPARE(tableCounts(), before);
  }

  void bookOfAnotherClientIsKept() {
    // the suite, or another client, took the code into stock already
    run("INSERT INTO 票据入库单 (入库单编号, 票据类型编号) VALUES ('033002', '99')");
    // Filing must accept a code that is in stock already and leave its row alone. The type 99 is
    // one the program would not have picked from its own list, so an overwritten row would show.
    const EInvoice::StoreResult r =
        EInvoice::保存电子发票信息(snapshot(), {"033002", "1", "", ""}, QDateTime::currentDateTime());
    QCOMPARE(int(r.outcome), int(EInvoice::Stored::Filed));
    QCOMPARE(count("票据入库单"), 1);
    QCOMPARE(scalar("SELECT 票据类型编号 FROM 票据入库单").toString(), QString("99"));
  }

  // Another client files the same invoice between our look and our insert: the unique index
  // refuses ours, and nothing of it stays.
  void uniqueIndexBacksTheLook() {
    if (!TestDb::isPostgres()) QSKIP("SQLite serialises the two writers: the second waits for the first");
    const QString other = TestDb::openSecondConnection();
    bool raced = false;
    // The hook runs before a statement of the program and slips the other client's insert in just
    // ahead of ours. The blank and bracket in the prefix keep 票据入库单 and 票据开票数据 from matching. The
    // flag is set first, so the race happens once.
    db::beforeStatementHook = [&](const QString& sql) {
      if (raced || !sql.startsWith("INSERT INTO 票据 (")) return;
      raced = true;
      QSqlQuery q(QSqlDatabase::database(other));
      // A failed QVERIFY in a lambda would leave just the lambda and let the filing go on, so a
      // failure here ends the program instead.
      if (!q.exec("INSERT INTO 票据 (入库单编号, 票据编号, 付款人) VALUES ('A1', 'B2', '另一客户端')"))
        qFatal("second client: %s", qPrintable(q.lastError().text()));
    };
    const EInvoice::StoreResult r =
        EInvoice::保存电子发票信息(snapshot(), {"A1", "B2", "", ""}, QDateTime::currentDateTime());
    // Taken away before the checks, because it refers to local variables of this test and the
    // comparisons below run statements too.
    db::beforeStatementHook = {};
    QSqlDatabase::removeDatabase(other);
    QVERIFY(raced);
    QCOMPARE(int(r.outcome), int(EInvoice::Stored::Duplicate));
    // The one 票据 row belongs to the other client, as its payer shows. Our book row, written or not
    // before the refusal, must be gone as well.
    QCOMPARE(tableCounts(), (QList<int>{0, 1, 0, 0}));
    QCOMPARE(scalar("SELECT 付款人 FROM 票据").toString(), QString("另一客户端"));
  }

  void duplicateInvoiceIsShownAndNotKept() {
    // The invoice is in the register before the window asks for one. A duplicate is reported and
    // not kept as pending, since filing it later would meet the same row again; the window keeps
    // its input.
    run("INSERT INTO 票据 (入库单编号, 票据编号, 付款人) VALUES ('A1', 'B2', '早先的付款人')");
    instalment("HT-2024-01", "106.00");
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    ScriptedPrompt p;
    p.expect(EInvoice::duplicateMessage({"A1", "B2", "", ""}));
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(tableCounts(), (QList<int>{0, 1, 0, 0}));
    QCOMPARE(scalar("SELECT 付款人 FROM 票据").toString(), QString("早先的付款人"));
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(control<QFrame>(w, "Picture4")->isVisible());
  }

  // The answer to the filing's commit is lost on the way back: the invoice is filed, which the
  // window says, and it goes on as after any filing; nothing is kept pending or filed twice.
  void lostAnswerToTheFiling_data() {
    QTest::addColumn<bool>("pending");
    QTest::newRow("issued and filed") << false;
    QTest::newRow("a pending invoice filed by its own step") << true;
  }
  void lostAnswerToTheFiling() {
    QFETCH(bool, pending);
    instalment("HT-2024-01", "106.00");
    LostAnswer lost;
    QVERIFY(lost.ready());
    const EInvoice::Invoice inv{"A1", "B2", "", ""};
    const QString stored = db::storedAfterLossMessage("电子发票（发票代码：A1，发票号码：B2）");
    ScriptedPrompt p;
    FrmReceiptEntry* w = nullptr;
    if (pending) {
      w = keepPending(p);
      QVERIFY(w);
      // Two boxes in this order: first that the save was stored although its answer was lost, then
      // the usual message of the step. On this road the filing is the next commit, so the loss is
      // armed without skipping one.
      p.expect(stored).expect(EInvoice::pendingFiledMessage(inv));
      lost.loseNextCommit();
      control<QPushButton>(w, "CommandPending")->click();
    } else {
      gateway->answer.body = reply("开具成功", issued("A1", "B2"));
      w = openWindow();
      prepareReceipt(w);
      p.expect(stored).expect("收款处理完成,电子发票已开具!");
      // the request's record commits first
      lost.loseNextCommit(1);
      control<QPushButton>(w, "Command1")->click();
    }
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QVERIFY(!control<QPushButton>(w, "CommandPending")->isVisible());
    QCOMPARE(control<FlexGrid>(w, "MSFlexGrid1")->TextMatrix(1, PlanCol::余额), QString("0.00"));
    if (!pending) {
      QCOMPARE(w->HandbackParts, (QStringList{"A1", "B2"}));
      // pressing again files nothing more and asks the gateway for nothing
      p.expect(
          "本次收款没有对应的收款计划，不能开具票据或电子发票。请在收款计划中勾选本次收款的期次，并填写本次收款金额！");
      control<QPushButton>(w, "Command1")->click();
      VERIFY_PROMPTS(p);
    }
    QCOMPARE(gateway->requests.size(), size_t(1));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    // The sum shows what the row counts alone would not: the instalment was booked once with its
    // full amount, although the program did not get the answer to its commit.
    QCOMPARE(money(scalar("SELECT SUM(收款金额) FROM 合同收款记录")), QString("106.00"));
  }

  // The record of a request whose commit's outcome stays unknown: nothing is sent, and the
  // user is told. The next 收款确定 looks for the record first: stored for the same instalments,
  // its request goes out as recorded; stored for others, it stays out holding its own and the
  // press records and sends its request once; certainly absent, it is recorded once.
  void requestWhoseRecordIsUnknown_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("same");
    // Four rows come from two ways of losing the answer, each with the same or another instalment
    // ticked for the second press. The record that was not stored needs one row, since there is
    // then nothing that could hold an instalment.
    for (const bool same : {true, false}) {
      const char* entries = same ? "the same instalment" : "another instalment";
      QTest::addRow("%s, old session commits after the wait", entries) << int(UnknownCommit::Way::Held) << true << same;
      QTest::addRow("%s, stored, link refused after the loss", entries)
          << int(UnknownCommit::Way::Refused) << true << same;
    }
    QTest::newRow("not stored, link refused after the loss") << int(UnknownCommit::Way::Cut) << false << true;
  }
  void requestWhoseRecordIsUnknown() {
    if (!TestDb::isPostgres()) QSKIP("an outcome stays unknown only with a server");
    QFETCH(int, way);
    QFETCH(bool, stored);
    QFETCH(bool, same);
    const QString what = "电子发票请求的记录";
    const QString check = "请在连接恢复后再按一次收款确定：已经记录的请求这时发出，没有记录的重新记录后发出。";
    // Both instalments have the same amount, so ticking the second in place of the first leaves
    // the window's totals valid and the press meets no other objection.
    const qint64 first = instalment("HT-2024-01", "106.00");
    const qint64 second = instalment("HT-2024-01", "106.00");
    UnknownCommit unknown{UnknownCommit::Way(way)};
    QVERIFY(unknown.ready());
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    ScriptedPrompt p;
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    p.expect(db::unknownAfterLossMessage(what, check));
    // The first commit after the press is that of the request's record, so this is the one whose
    // outcome is lost. Armed earlier, it could hit a commit made while the window opens.
    unknown.armNextCommit();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing sent"));
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(unknown.fired(), 1);
    QCOMPARE(gateway->requests.size(), size_t(0));
    // nothing on the desk either: moved in later, it would be a second record
    QVERIFY(!QFile::exists(Outstanding::privateFilePath()));

    // A held session may commit after the window has given up, so counting at once could find no
    // record where one is about to appear. The second press comes just when the database can give
    // a definite answer.
    unknown.waitUntilKnowable();
    QCOMPARE(count("在途开票单据"), stored ? 1 : 0);
    if (!same) {
      clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 1, PlanCol::选择);
      clickCell(control<FlexGrid>(w, "MSFlexGrid1"), 2, PlanCol::选择);
      QVERIFY(w->isTicked(2));
    }
    if (stored) p.expect(db::storedAfterLossMessage(what));
    p.expect("收款处理完成,电子发票已开具!");
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(1));
    // With the same instalment the stored record is used again, or a single new one is written, so
    // one is left and it has ended. With another instalment the old record stays open beside the
    // new one, which makes two with one still open.
    QCOMPARE(count("在途开票单据"), same ? 1 : 2);
    // the other record was never sent: it holds its instalment until its end is declared
    QCOMPARE(scalar("SELECT COUNT(*) FROM 在途开票单据 WHERE 结束时间 IS NULL").toInt(), same ? 0 : 1);
    if (!same)
      QCOMPARE(scalar("SELECT 收款计划 FROM 在途开票单据 WHERE 结束时间 IS NULL").toString(),
               QString("%1=106.00").arg(first));
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(scalar("SELECT 合同收款计划ID FROM 合同收款记录").toLongLong(), same ? first : second);
    QVERIFY(!QFile::exists(Outstanding::privateFilePath()));
  }

  // A filing whose outcome the commit cannot know (no key to look for) is filed again on the
  // reopened connection: the invoice's code and number find the first filing, so the window says
  // stored and goes on, and nothing is filed twice or left out.
  void filingOfAnUnknownOutcomeIsLookedForByTheInvoice() {
    instalment("HT-2024-01", "106.00");
    LostAnswer lost;
    QVERIFY(lost.ready());
    // Without save keys the program cannot ask the database whether its lost commit went through.
    // What is left is to file again, and the code and number then find the row of the first
    // attempt. The setting is global, so it is put back right after the press.
    db::useSaveKeys(false);
    const EInvoice::Invoice inv{"A1", "B2", "", ""};
    gateway->answer.body = reply("开具成功", issued("A1", "B2"));
    ScriptedPrompt p;
    p.expect(db::storedAfterLossMessage("电子发票（发票代码：A1，发票号码：B2）"));
    p.expect("收款处理完成,电子发票已开具!");
    FrmReceiptEntry* w = openWindow();
    prepareReceipt(w);
    // the request's record commits first
    lost.loseNextCommit(1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is filed already"));
    control<QPushButton>(w, "Command1")->click();
    db::useSaveKeys(true);
    VERIFY_PROMPTS(p);
    QCOMPARE(lost.fired(), 1);
    QCOMPARE(tableCounts(), (QList<int>{1, 1, 1, 1}));
    QVERIFY(!EInvoice::hasUnfiledInvoice(w->contractNo()));
    QCOMPARE(gateway->requests.size(), size_t(1));
  }

  void emptyAddressSendsNothing() {
    // With no address the electronic option can still be chosen. The press ends with the
    // server-down box, and neither a request nor a row results.
    run("UPDATE 系统设置表 SET 值 = '' WHERE 名称 = '电子发票接口URL'");
    instalment("HT-2024-01", "106.00");
    ScriptedPrompt p;
    p.expect(EInvoice::serverDownMessage());
    FrmReceiptEntry* w = openWindow();
    QVERIFY(control<QRadioButton>(w, "Option2_0")->isEnabled());
    prepareReceipt(w);
    control<QPushButton>(w, "Command1")->click();
    VERIFY_PROMPTS(p);
    QCOMPARE(gateway->requests.size(), size_t(0));
    QCOMPARE(tableCounts(), (QList<int>{0, 0, 0, 0}));
  }
};

// Registers the class with the suite's runner. The include below it has to follow the class,
// because a Q_OBJECT class declared in a .cpp file needs its meta-object code in the same unit.
PACTORA_TEST(EInvoiceTest)
#include "einvoice_test.moc"
