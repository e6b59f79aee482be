#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "common/forms.h"
#include "common/openers.h"
#include "contracts/record_editor.h"
#include "shell/app_control.h"
#include "support/login_helper.h"
#include "support/test_db.h"
#include "support/windows.h"

// For the test binaries that link the contracts: what every test of the record editor starts
// from, and the editor as the contract list opens it.
namespace RecordEditorFixture {

// initTestCase and cleanupTestCase: the editor answers ContractRecordOpen, and ending the
// program is a no-op.
inline void registerEditor() {
  AppControl::setEndHandler([] {});
  registerRecordEditorWindow();
}
inline void unregisterEditor() {
  AppControl::setEndHandler({});
  Openers::ContractRecordOpen = {};
}

// init: a fresh database and a program folder of the case's own (PACTORA_HOME), logged in as
// E001, post P01 of department D01 总部. False when the database could not be made.
class Case {
 public:
  bool begin() {
    if (!TestDb::fresh()) return false;
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("PACTORA_HOME", home_->path().toLocal8Bit());
    TestLogin::as("E001", "D01", "P01", "总部", "经理");
    return true;
  }
  // cleanup: every window closed, the folder and the login gone.
  void end() {
    TestWindows::closeAll();
    qunsetenv("PACTORA_HOME");
    home_.reset();
    TestLogin::clear();
  }
  // The program folder, or a file in it.
  QString home(const QString& name = QString()) const { return name.isEmpty() ? home_->path() : home_->filePath(name); }

 private:
  std::unique_ptr<QTemporaryDir> home_;
};

// The editor as the contract list opens it for department D01: `tag` "新增", "修改" or "查看",
// the number box locked except for a new contract.
inline FrmContractInfo* open(const QString& tag, const QString& number = QString(), qint64 id = 0,
                             const QString& deptText = QStringLiteral("D01 总部")) {
  Openers::ContractRecordOpen(Openers::ContractRecordRequest{tag, QStringLiteral("D01"), deptText, number,
                                                             id ? QString::number(id) : QString(),
                                                             tag != QStringLiteral("新增")});
  return Forms::find<FrmContractInfo>();
}

}  // namespace RecordEditorFixture
