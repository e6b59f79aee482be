#include "db/demo_parts.h"

// The demo company's VAT invoicing: each office's import document numbering (one left unset, so
// the VAT window's message shows) and the display names of the charge items.
namespace db::demo {

bool billsVat(DbError* error) {
  const char* const numbering[][3] = {{"01", "101", "41"}, {"02", "102", "1"}, {"03", "103", ""}, {"04", "104", "7"}};
  for (const auto& n : numbering) {
    const QString next = QString::fromUtf8(n[2]);
    if (!exec(
            QStringLiteral("UPDATE 设置管理处 SET 编号字 = ?, 起始编号 = ? WHERE gyd_dh = ?"),
            {QByteArray(n[1]).toInt(), next.isEmpty() ? nullValue() : QVariant(next.toInt()), QString::fromUtf8(n[0])},
            error))
      return false;
  }
  const char* const names[][2] = {{"0101", "物业服务费"}, {"0201", "停车费（月租）"}, {"0202", "停车费（临时）"}};
  for (const auto& n : names)
    if (!exec(QStringLiteral("UPDATE SETUPSFXM SET 显示名称 = ? WHERE DH = ?"),
              {QString::fromUtf8(n[1]), QString::fromUtf8(n[0])}, error))
      return false;
  return true;
}

}  // namespace db::demo
