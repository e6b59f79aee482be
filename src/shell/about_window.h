#pragma once
#include <QDialog>

class QPushButton;

// The About window: program name and version; a modeless dialog of its own size over the main
// window (as a child window it would be maximised with the others).
class FrmAbout : public QDialog {
 public:
  explicit FrmAbout(QWidget* parent = nullptr);
  QPushButton* cmdOK;  // "确定"
};
