/*
 * Writes straight to what LoginContext() returns; nothing here puts an earlier login back, so a
 * test that needs none calls clear().
 */
#include "support/login_helper.h"

#include "shell/login_context.h"

namespace TestLogin {
void as(const QString& userCode, const QString& deptCode, const QString& postCode, const QString& deptName,
        const QString& postName) {
  LoginContext().setTen({userCode, QStringLiteral("测试员"), deptCode, deptName, postCode, postName});
}
void asSuperUser() {
  LoginContext().clearTen();
  LoginContext().UserCode = kSuperUserCode;
}
void clear() { LoginContext().clearTen(); }
}  // namespace TestLogin
