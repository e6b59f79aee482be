#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "shell/main_window.h"
#include "shell/work_window.h"
#include "support/test_registry.h"
#include "support/windows.h"

namespace {

// Records its own showEvent and its activations in one list, to see their order.
class Probe : public QDialog {
 public:
  explicit Probe(QWidget* parent = nullptr) : QDialog(parent) {}
  void activated() { log << QStringLiteral("activated"); }
  QStringList log;

 protected:
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    log << QStringLiteral("shown");
  }
};

// A child window that counts its activations.
class ChildProbe : public QWidget {
 public:
  void activated() { ++activations; }
  int activations = 0;
};

}  // namespace

class WorkWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { Forms::closeAll(); }

  // Every showing by the program is an activation, once; showing a visible window is none.
  void activatesOnEachShowing_data() {
    QTest::addColumn<bool>("queued");
    QTest::newRow("queued") << true;
    QTest::newRow("within the show") << false;
  }
  void activatesOnEachShowing() {
    QFETCH(bool, queued);
    Probe w;
    WorkWindow::activateWhenShown(
        &w, [&w] { w.activated(); }, queued ? WorkWindow::When::Queued : WorkWindow::When::Shown);
    w.show();
    if (queued) QCOMPARE(w.log, QStringList{"shown"});  // not before the opener has filled it
    QCoreApplication::processEvents();
    QCOMPARE(w.log, (QStringList{"shown", "activated"}));
    w.show();
    QCoreApplication::processEvents();
    QCOMPARE(w.log.count("activated"), 1);
    w.hide();
    w.show();
    QCoreApplication::processEvents();
    QCOMPARE(w.log, (QStringList{"shown", "activated", "shown", "activated"}));
  }

  // Only the activation of the window's own frame counts.
  void followsItsOwnFrame() {
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    auto* mine = new QWidget;
    auto* other = new QWidget;
    QMdiSubWindow* sub = area.addSubWindow(mine);
    QMdiSubWindow* otherSub = area.addSubWindow(other);
    sub->show();
    otherSub->show();
    int activations = 0;
    WorkWindow::followMdiActivation(mine, sub, [&activations] { ++activations; });
    area.setActiveSubWindow(otherSub);
    QCOMPARE(activations, 0);
    area.setActiveSubWindow(sub);
    QCOMPARE(activations, 1);
    delete mine;  // a window gone follows nothing
    area.setActiveSubWindow(otherSub);
    area.setActiveSubWindow(nullptr);
    QCOMPARE(activations, 1);
  }

  // Opted in: one activation per showing, and only the frame taking over from another counts.
  void activatesOncePerShowingOnAChange() {
    QVERIFY(TestWindows::showMain());
    QMdiArea* area = mainWindow()->mdiArea();
    QMdiSubWindow* other = area->addSubWindow(new QWidget);
    other->show();
    auto* w = new ChildProbe;
    bool first = true;
    auto show = [&] {
      WorkWindow::showChild(w, false, first, WorkWindow::Activation::Once);
      first = false;
    };
    show();
    QCOMPARE(w->activations, 1);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    QVERIFY(sub);
    show();  // active already: the window's own activation
    QCOMPARE(w->activations, 2);
    // the main window losing the focus to a message box and getting it back
    emit area->subWindowActivated(nullptr);
    emit area->subWindowActivated(sub);
    QCOMPARE(w->activations, 2);
    area->setActiveSubWindow(other);
    area->setActiveSubWindow(sub);
    QCOMPARE(w->activations, 3);
    area->setActiveSubWindow(other);
    show();  // the area reports it: no second activation of the window's own
    QCOMPARE(w->activations, 4);
    TestWindows::closeAll();
  }

  // A modal window is filled before it shows, and unloaded after as asked.
  void opensModal_data() {
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << int(WorkWindow::After::Keep) << true;
    QTest::newRow("deleted") << int(WorkWindow::After::Delete) << false;
  }
  void opensModal() {
    QFETCH(int, after);
    QFETCH(bool, kept);
    QStringList seen;
    WorkWindow::openModal<Probe>(
        [&seen](Probe* w) {
          seen << (w->isVisible() ? "visible" : "hidden");
          w->setAttribute(Qt::WA_DeleteOnClose, false);  // else exec() itself deletes it
          QTimer::singleShot(0, w, [w] { w->hide(); });  // ends the modal run, closes nothing
        },
        {false, WorkWindow::After(after)});
    QCOMPARE(seen, QStringList{"hidden"});
    QCOMPARE(Forms::find<Probe>() != nullptr, kept);
  }

  // Named buttons never become a dialog's default, as plain ones would.
  void buttonsAreNoDefault() {
    QDialog d;
    QPushButton* plain = new QPushButton(QStringLiteral("确定"), &d);
    QPushButton* named = Controls::button(&d, QStringLiteral("Command1"), QStringLiteral("确定"));
    QCOMPARE(named->objectName(), QStringLiteral("Command1"));
    QVERIFY(plain->autoDefault());
    QVERIFY(!named->autoDefault());
    auto* box = Controls::named<QLineEdit>(&d, QStringLiteral("Text1"));
    Controls::setTag(box, QStringLiteral("0101"));
    QCOMPARE(Controls::tag(box), QStringLiteral("0101"));
    QCOMPARE(box->property("Tag").toString(), QStringLiteral("0101"));
  }

  // Enter on a focused button presses it, in a dialog and in a child window; Enter in a box
  // presses the dialog's default where one was made, and nothing where none was.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("dialog, the other button") << true << true << "Command2"
                                              << "Command2";
    QTest::newRow("dialog, the default") << true << true << "Command1"
                                         << "Command1";
    QTest::newRow("dialog, a box") << true << true << "Text1"
                                   << "Command1";
    QTest::newRow("dialog without default, a button") << true << false << "Command2"
                                                      << "Command2";
    QTest::newRow("dialog without default, a box") << true << false << "Text1"
                                                   << "";
    QTest::newRow("child window, a button") << false << false << "Command2"
                                            << "Command2";
  }
  void enterPressesTheFocusedButton() {
    QFETCH(bool, dialog);
    QFETCH(bool, withDefault);
    QFETCH(QString, focus);
    QFETCH(QString, pressed);
    std::unique_ptr<QWidget> w(dialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(w.get());
    layout->addWidget(Controls::named<QLineEdit>(w.get(), QStringLiteral("Text1")));
    QStringList seen;
    for (const char* name : {"Command1", "Command2"}) {
      QPushButton* b = Controls::button(w.get(), QString::fromLatin1(name), QStringLiteral("按钮"));
      QObject::connect(b, &QPushButton::clicked, [&seen, b] { seen << b->objectName(); });
      layout->addWidget(b);
    }
    if (withDefault) Controls::makeDefault(w->findChild<QPushButton*>(QStringLiteral("Command1")));
    w->show();
    QApplication::setActiveWindow(w.get());
    w->findChild<QWidget*>(focus)->setFocus();
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(seen.join(QLatin1Char(',')), pressed);
  }
};

PACTORA_TEST(WorkWindowTest)
#include "work_window_test.moc"
