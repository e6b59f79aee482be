#include "common/value_limits.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <memory>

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

QAction* pasteAction(const QMenu* menu) {
  // the box's menu names its paste in the desk's language, followed by its shortcut
  const QString shortcut = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  for (QAction* a : menu->actions())
    if (a->text().endsWith(shortcut)) return a;
  return nullptr;
}

namespace {

// A box cuts a pasted text at its maximum without a word: the watch says so, after the paste,
// naming the field. Typing stops at the maximum by itself, which the user sees.
class PasteWatch : public QObject {
 public:
  PasteWatch(QLineEdit* box, QString field) : QObject(box), box_(box), field_(std::move(field)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_ || box_->isReadOnly()) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
      const int kept = keptOfPaste();
      box_->paste();
      sayIfCut(kept);
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      // the box's own menu, its 粘贴 watched
      const int kept = keptOfPaste();
      const std::unique_ptr<QMenu> menu(box_->createStandardContextMenu());
      if (QAction* paste = pasteAction(menu.get()))
        connect(paste, &QAction::triggered, this, [this, kept] { sayIfCut(kept); });
      menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    return false;
  }

 private:
  // How much of the clipboard's text a paste now keeps; -1 when it keeps all of it.
  int keptOfPaste() const {
    const QString clip = QGuiApplication::clipboard()->text();
    const qsizetype room = box_->maxLength() - (box_->text().size() - box_->selectedText().size());
    return clip.size() > room ? int(std::max<qsizetype>(room, 0)) : -1;
  }
  void sayIfCut(int kept) {
    if (kept < 0) return;
    show(field_ + QStringLiteral("不能超过 ") + QString::number(box_->maxLength()) +
         QStringLiteral(" 个字，粘贴的文字只留下了前 ") + QString::number(kept) + QStringLiteral(" 个字，请核对"));
  }

  QLineEdit* box_;
  QString field_;
};

}  // namespace

void limitToColumn(QLineEdit* box, const QString& table, const QString& column) {
  const int n = columnLength(table, column);
  if (!box || n <= 0) return;
  box->setMaxLength(n);
  box->installEventFilter(new PasteWatch(box, column));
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
