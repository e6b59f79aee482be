#include "common/value_limits.h"

#include <QLineEdit>

#include "db/connection.h"
#include "platform/prompt.h"

namespace ValueLimits {

namespace {

// Whether the text is written the way every reader of a box's amount reads it alike: plain
// blanks around, then only digits, points and minus signs. A plus sign, a tab or a no-break
// space would be read by some readers and taken as 0 or cut short by others.
bool plainlyWritten(QStringView text) {
  qsizetype from = 0, to = text.size();
  while (from < to && text[from] == u' ') ++from;
  while (to > from && text[to - 1] == u' ') --to;
  for (qsizetype i = from; i < to; ++i) {
    const QChar c = text[i];
    if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u'-') return false;
  }
  return true;
}

}  // namespace

AmountCheck checkAmount(QStringView text, std::optional<Money>* amount, int scale) {
  if (!plainlyWritten(text)) return AmountCheck::NotANumber;
  Money::ParseFailure why = Money::ParseFailure::None;
  const std::optional<Money> m = Money::parse(text, scale, &why);
  if (!m) return why == Money::ParseFailure::TooLarge ? AmountCheck::TooLarge : AmountCheck::NotANumber;
  if (!m->fitsColumn()) return AmountCheck::TooLarge;
  if (hasMoreDecimals(text, scale)) return AmountCheck::TooManyDecimals;
  if (amount) *amount = m;
  return AmountCheck::Ok;
}

std::optional<QString> amountRefusal(QStringView text, const QString& field, std::optional<Money>* amount, int scale) {
  switch (checkAmount(text, amount, scale)) {
    case AmountCheck::Ok:
      return std::nullopt;
    case AmountCheck::NotANumber:
      return notANumberMessage(field);
    case AmountCheck::TooLarge:
      return tooLargeMessage(field, scale);
    case AmountCheck::TooManyDecimals:
      break;
  }
  return tooManyDecimalsMessage(field, scale);
}

QString notANumberMessage(const QString& field) { return field + QStringLiteral("必须是数字，请重新输入"); }

bool hasMoreDecimals(QStringView text, int scale) {
  text = text.trimmed();
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return false;
  QStringView decimals = text.mid(point + 1);
  while (decimals.endsWith(u'0')) decimals.chop(1);
  return decimals.size() > scale;
}

QString tooManyDecimalsMessage(const QString& field, int scale) {
  return field + QStringLiteral("最多只能有") + (scale == 2 ? QStringLiteral("两") : QString::number(scale)) +
         QStringLiteral("位小数，请核对");
}

QString tooLargeMessage(const QString& field, int scale) {
  return field + QStringLiteral("的绝对值不能超过") + Money::columnMaximum(scale).toString() +
         QStringLiteral("，请重新输入");
}

int columnLength(const QString& table, const QString& column) { return db::columnLength(table, column); }

void limitToColumn(QLineEdit* box, const QString& table, const QString& column) {
  const int n = columnLength(table, column);
  if (box && n > 0) box->setMaxLength(n);
}

QString tooLongMessage(const QString& field, int length) {
  return field + QStringLiteral("不能超过 ") + QString::number(length) + QStringLiteral(" 个字，请修改后再保存");
}

std::optional<QString> checkLength(const QString& text, const QString& table, const QString& column,
                                   const QString& field) {
  const int n = columnLength(table, column);
  // NUL characters never reach the column
  if (n <= 0 || text.size() - text.count(QChar(0)) <= n) return std::nullopt;
  return tooLongMessage(field, n);
}

void show(const QString& message) { Prompt::show(message, Prompt::Icon::Information, QStringLiteral("提示")); }

}  // namespace ValueLimits
