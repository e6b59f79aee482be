#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/prompt.h"
#include "support/test_registry.h"

Q_DECLARE_METATYPE(Prompt::Buttons)

// A real box is wide enough for its whole title beside its frame's icon and buttons, however
// short its words: a desktop's frame would otherwise cut the title to its first letter.
class PromptTitleTest : public QObject {
  Q_OBJECT

 private slots:
  void boxFitsItsTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Prompt::Buttons>("buttons");
    QTest::newRow("short words, the program's title")
        << QStringLiteral("计划保存完成") << QString() << Prompt::Buttons::Ok;
    QTest::newRow("a question") << QStringLiteral("确定要删除吗？") << QStringLiteral("pactora")
                                << Prompt::Buttons::YesNo;
    QTest::newRow("a long title") << QStringLiteral("完成")
                                  << QStringLiteral("合同收款计划设置（HT-2024-0001 物业服务）") << Prompt::Buttons::Ok;
    QTest::newRow("long words") << QStringLiteral("错误号：-1\n错误描述：") + QString(60, QChar(u'字'))
                                << QStringLiteral("提示") << Prompt::Buttons::YesNoCancel;
  }
  void boxFitsItsTitle() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(Prompt::Buttons, buttons);
    QString shownTitle;
    int width = 0, need = 0, wordsRight = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      timer.stop();
      shownTitle = box->windowTitle();
      width = box->width();
      const int line = box->fontMetrics().height();
      // the frame's icon and its three buttons take about two lines' width each
      need = box->fontMetrics().horizontalAdvance(shownTitle) + 8 * line;
      if (const QWidget* words = box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label")))
        wordsRight = words->geometry().right();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    timer.start();
    Prompt::show(text, Prompt::Icon::Information, title, buttons);
    QCOMPARE(shownTitle, title.isEmpty() ? Prompt::appTitle() : title);
    QVERIFY2(width >= need, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(need)));
    // the words stay inside the box
    QVERIFY2(wordsRight > 0 && wordsRight < width, qPrintable(QString::number(wordsRight)));
  }
};

PACTORA_TEST(PromptTitleTest)
#include "prompt_title_test.moc"
