#pragma once
#include <QWidget>

class QPushButton;

// The About window: program name and version; modeless, in the main window's client area.
class FrmAbout : public QWidget {
 public:
  explicit FrmAbout(QWidget* parent = nullptr);
  QPushButton* cmdOK;  // "确定"
};
