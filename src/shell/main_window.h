#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window: the parent of every work window.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  QMdiArea* mdiArea() const { return mdi_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QMdiArea* mdi_;
};
using MDIForm1 = MainWindow;

// Creates (once) and shows the main window, brought to the front.
MainWindow* showMainWindow();
// The main window when it exists.
MainWindow* mainWindow();
