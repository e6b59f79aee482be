#pragma once
#include <QString>

// Sets the login context of a post directly, as a login through the dialog would.
namespace TestLogin {
void as(const QString& userCode, const QString& deptCode, const QString& postCode, const QString& deptName = QString(),
        const QString& postName = QString());
void asSuperUser();
void clear();
}  // namespace TestLogin
