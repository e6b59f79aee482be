#pragma once
#include <QString>

#include "core/code_name.h"
#include "platform/prompt.h"

// What the files of the invoicing setup window share (invoice_setup_*.cpp).
namespace invoice_setup {

enum Col : int { 序 = 0, 收费项目 = 1, 显示名称 = 2, 应税科目 = 3, SKDH = 4, SKXM = 5, 税率 = 6, ID = 7 };

inline void msg(const QString& text) { Prompt::show(text); }

}  // namespace invoice_setup
