/*
 * Checks the two read-only lists that show how far a contract's approval has come: the office
 * document's deliveries and the tasks of the internal route. Each slot starts on a fresh test
 * database with the fixture's organisation, inserts flow rows by plain SQL, then reads them back
 * through StatusLists and compares rows joined with "|". The same lists are then filled into a
 * grid to check row counts, column widths and row heights. The last slot replaces that database
 * with the demo company's and checks that its flows are complete.
 */
#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include "approval/status_lists.h"
#include "approval_fixture.h"
#include "common/flex_grid.h"
#include "common/twips.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace ApprovalFixture;

namespace {

// Returns the new UniqueID, which delivery() stores as 文件ID. The contract number is fixed to HT-1,
// so two documents differ by their own number alone.
qint64 document(const QString& number) {
  return db::insertReturningId("XZ文件记录", {"编号", "对应合同编号"}, {number, "HT-1"}, "UniqueID");
}

// 顺序, 附加顺序, 公开, 查阅人, reply, 是否同意 (Null where "-")
void delivery(qint64 doc, const QString& dept, const QString& post, const QString& cells) {
  // Six parts are needed, since c[0] to c[5] are read without a check. "1|2|0|-|内部|1" gives 顺序 1,
  // 附加顺序 2, 公开 0, no reader, the reply 内部 and the verdict 1.
  const QStringList c = cells.split('|');
  auto v = [](const QString& s) { return s == "-" ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); };
  // 回复日期 follows from the reply: a row with a reply text is dated 2024-05-02 14:05, and one with
  // "-" gets Null even when it carries a verdict.
  run("INSERT INTO XZ文件流转情况 (文件ID, 部门, 岗位, 顺序, 附加顺序, 公开, 查阅人, 回复内容, 是否同意, 回复日期) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {doc, dept, post, c[0].toInt(), v(c[1]), v(c[2]), v(c[3]), v(c[4]), v(c[5]),
       c[4] == "-" ? QVariant(QMetaType::fromType<QString>())
                   : db::dialect().dateTimeParam(QDateTime(QDate(2024, 5, 2), QTime(14, 5)))});
}

// One string per row, so that a failed comparison prints a whole row at once.
QStringList joined(const StatusLists::Rows& rows) {
  QStringList out;
  for (const QStringList& r : rows) out << r.join('|');
  return out;
}

}  // namespace

class StatusListsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(TestDb::fresh());
    organisation();
  }

  void officeRows() {
    const qint64 doc = document("HTHQ-00000001");
    const qint64 other = document("HTHQ-00000002");
    delivery(doc, "D1", "P11", "3|-|-|-|-|-");
    delivery(doc, "D2", "P21", "1|-|-|E3|同意|1");     // read by someone else than the holder
    delivery(doc, "D2", "P22", "1|2|0|-|内部|1");      // added and not public
    delivery(doc, "D2", "P22", "1|3|-|-|内部|1");      // public Null counts as not public
    delivery(doc, "D4", "P41", "1|1|1|-|补充意见|0");  // added and public: before the plain one
    delivery(doc, "D3", "P31", "2|-|-|-|-|-");         // nobody read it, vacant post
    delivery(doc, "DX", "P11", "2|-|-|-|-|1");         // unknown department
    delivery(doc, "D1", "PX", "2|-|-|-|-|1");          // unknown post
    delivery(other, "D1", "P11", "1|-|-|-|别的文件|1");
    const std::optional<StatusLists::Rows> rows = StatusLists::officeRows("HTHQ-00000001");
    QVERIFY(rows);
    // Four of the eight deliveries remain, ordered by 顺序 and numbered afresh: 工程经理 has 顺序 2 but
    // shows 3, because two rows of 顺序 1 stand before it. The reader recorded as E3 is shown as 刘洋,
    // while P41 without a reader shows its holder 赵敏. A vacant post reads 空.
    QCOMPARE(joined(*rows), QStringList({"1|综合部 专员|赵敏|2024/5/2 14:05:00|补充意见|不同意",
                                         "2|财务部 财务经理|刘洋|2024/5/2 14:05:00|同意|同意",
                                         "3|工程部 工程经理|空|||", "4|总部 总经理|王总|||"}));
    // An unknown number is an empty list, not a missing one: the optional must hold a value here,
    // as it is missing only for a failed read.
    QVERIFY(StatusLists::officeRows("HTHQ-00000009")->empty());
  }

  void internalRows() {
    auto task = [](int step, const QString& dept, const QString& post, const QVariant& who, const QVariant& when,
                   const QVariant& opinion, const QVariant& agreed) {
      run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 审批人, 日期, 意见, 同意) VALUES "
          "('HT-1', ?, ?, ?, ?, ?, ?, ?)",
          {step, dept, post, who, when, opinion, agreed});
    };
    const QVariant none = QVariant(QMetaType::fromType<QString>());
    const QVariant day = db::dialect().dateTimeParam(QDateTime(QDate(2024, 5, 3), QTime(0, 0)));
    task(3, "D1", "P11", none, none, none, 1);         // a verdict without a date counts for nothing
    task(1, "D2", "P21", "李经理", day, "同意。", 1);  // the approver as recorded
    task(2, "D3", "P31", none, none, none, none);      // vacant: nobody to name
    task(2, "D2", "P22", none, day, "金额有误", 0);
    task(4, "DX", "P11", none, none, none, none);  // unknown department
    // A task of another contract, which must not show up among those of HT-1.
    run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号) VALUES ('HT-2', 1, 'D1', 'P11')");
    const std::optional<StatusLists::Rows> rows = StatusLists::internalRows("HT-1");
    QVERIFY(rows);
    // The tasks were inserted as steps 3, 1, 2, 2, 4 and come back by step, numbered 1 to 4. The
    // task of DX is dropped, the undated verdict of P11 is blank, and a vacant post leaves the
    // name empty, where the office list writes 空. A date at midnight prints without a time.
    QCOMPARE(joined(*rows), QStringList({"1|财务部 财务经理|李经理|2024/5/3|同意。|同意", "2|工程部 工程经理||||",
                                         "3|财务部 会计|刘洋|2024/5/3|金额有误|不同意", "4|总部 总经理|王总|||"}));
  }

  // One line of "国" per reply line, one more per full column width that a long line (+90 twips)
  // holds, and 300 twips.
  void replyRowHeight_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("lines");
    const QString wide(25, QChar(0x56FD));  // 国 × 25 against a column of ten
    QTest::newRow("one line") << "同意" << 1;
    QTest::newRow("three short lines") << "一\r\n二\r\n三" << 3;
    QTest::newRow("a bare LF is no line break") << "一\n二" << 1;
    // 25 characters fill the column of ten twice, and the rest takes one more line: 2 + 1 = 3.
    QTest::newRow("a long line") << wide << 3;
    QTest::newRow("long and short") << wide + "\r\n短" << 4;
  }
  void replyRowHeight() {
    QFETCH(QString, reply);
    QFETCH(int, lines);
    QWidget window;
    const QFontMetrics fm(window.font());
    // The column is measured in the font under test, so the expected line counts hold whatever
    // font the platform supplies.
    const int column = twips::fromPx(fm.horizontalAdvance(QString(10, QChar(0x56FD))));
    QCOMPARE(StatusLists::replyRowHeight(reply, column, fm), twips::fromPx(fm.height()) * lines + 300);
  }

  void gridFills() {
    const qint64 doc = document("HTHQ-00000001");
    delivery(doc, "D2", "P21", "1|-|-|-|第一行\r\n第二行|1");
    delivery(doc, "D3", "P31", "2|-|-|-|-|0");
    QWidget window;
    FlexGrid grid(&window);
    grid.setCols(6);
    // More rows than the two deliveries need, so the count of 3 below (header and two rows) shows
    // that filling also shrinks the grid.
    grid.setRows(4);
    ScriptedPrompt p;
    // the department column, narrower than its names, widens to the widest
    auto departmentsFit = [&grid] {
      int widest = 0;
      for (int r = 1; r < grid.Rows(); ++r)
        widest = std::max(widest, grid.fontMetrics().horizontalAdvance(grid.TextMatrix(r, 1)));
      // One pixel of tolerance, because a width given in twips is kept in whole pixels. The check
      // on widest makes an unfilled column fail instead of passing with nothing to measure.
      return widest > 0 && grid.ColWidth(1) >= twips::fromPx(widest) + 120 - twips::kPerPixel;
    };
    grid.setColWidth(1, 300);
    StatusLists::fillOffice(&grid, &window, "HTHQ-00000001");
    QVERIFY(departmentsFit());
    QCOMPARE(grid.Rows(), 3);
    QCOMPARE(grid.ColAlignment(1), int(FlexAlign::LeftCenter));
    QCOMPARE(grid.ColAlignment(2), int(FlexAlign::LeftCenter));
    const QFontMetrics fm(window.font());
    const int expected = StatusLists::replyRowHeight("第一行\r\n第二行", grid.ColWidth(4), fm);
    // The height is compared to within a pixel for the same rounding between twips and pixels.
    QVERIFY(qAbs(grid.RowHeight(1) - expected) < twips::kPerPixel);
    QVERIFY(grid.RowHeight(1) > grid.RowHeight(2));

    StatusLists::fillOffice(&grid, &window, "HTHQ-00000009");
    QCOMPARE(grid.Rows(), 1);
    StatusLists::fillInternal(&grid, "HT-9");
    QCOMPARE(grid.Rows(), 1);
    QCOMPARE(grid.ColAlignment(3), int(FlexAlign::LeftCenter));
    run("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号) VALUES ('HT-1', 1, 'D1', 'P11')");
    // Narrowed again, since the office list has already widened this column and the next check
    // could otherwise pass on the old width.
    grid.setColWidth(1, 300);
    StatusLists::fillInternal(&grid, "HT-1");
    QVERIFY(departmentsFit());

    // a failing read says so in the click's form
    run("DROP TABLE 合同流转信息表");
    p.expectContaining("|");
    StatusLists::fillInternal(&grid, "HT-1");
    VERIFY_PROMPTS(p);
    // After the failed read the row of HT-1 filled before is gone and the header alone is left.
    QCOMPARE(grid.Rows(), 1);
  }

  // Every submitted contract of the demo company shows its flow: its office document by number,
  // or the tasks of its internal route, with nothing left half-described.
  void demoCompanyFlows() {
    QVERIFY(TestDb::freshDemo());
    const QStringList office =
        rows("SELECT 行政审批编号 FROM 合同信息 WHERE 行政审批编号 IS NOT NULL ORDER BY 行政审批编号");
    QCOMPARE(office, QStringList({"HTHQ-00000001", "HTHQ-00000002", "HTHQ-00000003"}));
    for (const QString& number : office) {
      const std::optional<StatusLists::Rows> r = StatusLists::officeRows(number);
      QVERIFY2(r && !r->empty(), qPrintable(number));
    }
    const QStringList internal = rows("SELECT DISTINCT 合同编号 FROM 合同流转信息表 ORDER BY 合同编号");
    QVERIFY(!internal.isEmpty());
    for (const QString& no : internal) {
      const std::optional<StatusLists::Rows> r = StatusLists::internalRows(no);
      QVERIFY2(r && !r->empty(), qPrintable(no));
      // The route must hold at least as many steps as the list shows tasks, since a task stems
      // from a step of the route.
      QVERIFY2(count("SELECT COUNT(*) FROM 合同实际流转路径设置 WHERE 合同编号 = ?", {no}) >= int(r->size()),
               qPrintable(no));
    }
    // Neither count can be negative, so a sum of 0 means that both tables are complete.
    QCOMPARE(count("SELECT COUNT(*) FROM 合同流转信息表 WHERE 部门编号 IS NULL") +
                 count("SELECT COUNT(*) FROM XZ文件流转情况 WHERE 部门 IS NULL"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM SystemSetup WHERE Code IN ('合同会签单模板', '合同收付款计划模板')"), 2);
  }
};

PACTORA_TEST(StatusListsTest)
#include "status_lists_test.moc"
