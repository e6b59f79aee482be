/*
 * Holds the calculations behind the payment window: reading amount texts, picking and spreading
 * payments, numbering forms, ordering approval steps, and sizing and naming receipt pictures.
 * Amount texts become exact Money at four decimals through amountValue, and allocate compares
 * those values before it writes the shares back as text. The picture naming tries a base name
 * against both file names built from it and counts upward until neither is taken. No call depends
 * on an earlier one; the only outside input is the replaceable clock that now() reads.
 */
#include "core/payment_rules.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "core/file_name_length.h"

namespace PaymentRules {

// Calling an empty std::function throws, so an unset clock falls back to the system's local time.
QDateTime now() { return clock ? clock() : QDateTime::currentDateTime(); }

Money amountValue(const QString& text) {
  int i = 0;
  const int n = int(text.size());
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  const int start = i;
  if (i < n && text[i] == QLatin1Char('-')) ++i;
  int digits = 0;
  bool point = false;
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      ++digits;
    } else if (c == QLatin1Char('.') && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A lone "-" or "." has no digit and ends here as zero, before parse could refuse it.
  if (digits == 0) return Money::zero(4);
  QString number = text.mid(start, i - start);
  if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  // a number too long for the units is still a number: it fails the value limit later
  const std::optional<Money> m = Money::parse(number, 4);
  // columnMaximum(4) is fifteen nines in units; ten times that has sixteen digits, so fitsColumn
  // rejects it, while it still fits qint64 and stays a valid, signed value.
  return m ? *m : Money::columnMaximum(4) * (number.startsWith(QLatin1Char('-')) ? -10 : 10);
}

bool hasAtMostTwoDecimals(const Money& value) { return value.isValid() && value.round(2) == value; }

bool autoSelect(const QDate& due, const Money& open, const QDate& today) {
  if (!due.isValid() || open.sign() <= 0) return false;
  // Year and month are packed into one ordered number: 202412 comes before 202501. The day plays
  // no part, so a balance due on the 31st is already selected on the 1st.
  return due.year() * 100 + due.month() <= today.year() * 100 + today.month();
}

// With "100.00" and "50.00" open and 120 to spread, the shares are "100.00" and "20.00". Whatever
// remains after the last row is dropped, so the shares can add up to less than the amount.
std::vector<Share> allocate(const QStringList& openTexts, const Money& amount) {
  std::vector<Share> out(size_t(openTexts.size()), Share{false, QStringLiteral("0.00")});
  Money rest = amount;
  for (int r = 0; r < openTexts.size() && rest.sign() > 0; ++r) {
    const Money open = amountValue(openTexts[r]);
    if (open.sign() <= 0) continue;
    Share& s = out[size_t(r)];
    s.ticked = true;
    // A row that exactly equals the rest also lands here; the zero rest then ends the loop and
    // later rows stay unticked.
    if (open >= rest) {
      s.amount = rest.format(u"0.00");
      rest = Money::zero(4);
    } else {
      // A row covered in full takes over its own text, not a reformatted value.
      s.amount = openTexts[r];
      rest -= open;
    }
  }
  return out;
}

QString stampText(const QDateTime& moment) {
  if (!moment.isValid()) return QString();
  const QDate d = moment.date();
  const QTime t = moment.time();
  // Other years do not fit the four places the buffer reserves for them.
  if (d.year() < 0 || d.year() > 9999) return moment.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  // written digit by digit: the format's own reading costs more than the save's binding
  char16_t text[19];
  const auto put = [&text](int at, int value, int digits) {
    // Fills from the last place backwards, so short values get leading zeros: put(5, 3, 2) writes
    // "03".
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
  };
  put(0, d.year(), 4);
  text[4] = u'/';
  put(5, d.month(), 2);
  text[7] = u'/';
  put(8, d.day(), 2);
  text[10] = u' ';
  put(11, t.hour(), 2);
  text[13] = u':';
  put(14, t.minute(), 2);
  text[16] = u':';
  put(17, t.second(), 2);
  // The buffer has no terminator, so the length is passed; QString copies the characters before
  // the array goes out of scope.
  return QString(reinterpret_cast<const QChar*>(text), 19);
}

// The widths are minimums: 2024, "01" and 57 give "2024-01-000057", and a longer serial is not
// cut.
QString formNumber(int year, const QString& deptCode, qint64 serial) {
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(deptCode)
      .arg(serial, 6, 10, QLatin1Char('0'));
}

Money budgetBalance(const QString& source, const std::optional<Money>& P, const std::optional<Money>& A,
                    const std::optional<Money>& E, const std::optional<Money>& I, const std::optional<Money>& X) {
  const Money p = P.value_or(Money()), a = A.value_or(Money()), e = E.value_or(Money()), i = I.value_or(Money()),
              x = X.value_or(Money());
  // Expense and income credit swap signs between the kinds, and the income kind ignores X. An
  // invalid term makes the sum invalid instead of counting as zero.
  if (source == QStringLiteral("收入预算")) return p + a + e - i;
  if (source == QStringLiteral("支出预算") || source == QStringLiteral("代收代付")) return p + a + i - e - x;
  return Money();
}

QString monthName(int month) {
  static const QString names[] = {QStringLiteral("一月"), QStringLiteral("二月"),   QStringLiteral("三月"),
                                  QStringLiteral("四月"), QStringLiteral("五月"),   QStringLiteral("六月"),
                                  QStringLiteral("七月"), QStringLiteral("八月"),   QStringLiteral("九月"),
                                  QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")};
  if (month < 1 || month > 12) return QString();
  return names[month - 1];
}

QStringList monthsThrough(int month) {
  QStringList out;
  for (int m = 1; m <= std::min(month, 12); ++m) out << monthName(m);
  return out;
}

std::vector<RouteStep> assembleRoute(const std::optional<QString>& headPost, const QString& deptCode,
                                     const std::vector<RouteStep>& settingSteps) {
  std::vector<RouteStep> out;
  // Pushed before the setting's steps, so firstStep also prefers it over another step numbered 0.
  if (headPost) out.push_back({0, deptCode, *headPost});
  out.insert(out.end(), settingSteps.begin(), settingSteps.end());
  return out;
}

std::optional<RouteStep> firstStep(const std::vector<RouteStep>& steps) {
  std::optional<RouteStep> best;
  for (const RouteStep& s : steps)
    if (!best || s.number < best->number) best = s;
  return best;
}

namespace {

// ceil(a / b) for positive numbers
int ceilDiv(qint64 a, qint64 b) { return int((a + b - 1) / b); }

// Only the longer side is checked against its limit. For copies, 1025 × 700 is 15375 twips wide
// against 15360, which gives block 2 and a size of 513 × 350.
Reduction reduction(int w, int h, qint64 maxWTw, qint64 maxHTw) {
  // sizes compared in twips, as the surfaces are laid out
  const qint64 wTw = qint64(w) * 15, hTw = qint64(h) * 15;
  Reduction r{1, w, h};
  // Sizes without pixels go back unchanged with block 1, which keeps the block usable as a
  // divisor.
  if (w <= 0 || h <= 0) return r;
  if (w > h) {
    if (wTw > maxWTw) r.block = ceilDiv(wTw, maxWTw);
  } else if (hTw > maxHTw) {
    r.block = ceilDiv(hTw, maxHTw);
  }
  r.width = ceilDiv(w, r.block);
  r.height = ceilDiv(h, r.block);
  return r;
}

}  // namespace

Reduction copyReduction(int w, int h) { return reduction(w, h, 15360, 11520); }
Reduction thumbnailReduction(int w, int h) { return reduction(w, h, 1125, 845); }

// 5 / 2 gives 2 and 7 / 2 gives 4: on a tie, an odd quotient moves up to the even one. The sum
// must not be negative, because integer division truncates toward zero.
int roundHalfEven(int sum, int count) {
  if (count <= 0) return 0;
  const int q = sum / count, r = sum % count;
  if (2 * r > count) return q + 1;
  if (2 * r == count) return q + (q & 1);
  return q;
}

QString pictureCopyName(const QString& base) { return base + QStringLiteral(".Jpg"); }
QString pictureThumbName(const QString& base) { return base + QStringLiteral("图标.Jpg"); }

QString pictureBaseName(const QString& path, const QStringList& taken) {
  QString last = path;
  const int cut = int(std::max(last.lastIndexOf(QLatin1Char('\\')), last.lastIndexOf(QLatin1Char('/'))));
  if (cut >= 0) last = last.mid(cut + 1);
  const int dot = int(last.indexOf(QLatin1Char('.')));
  QString base = dot >= 0 ? last.left(dot) : last;
  static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f<>:\"|?*\\\\/]"));
  // Replacing comes before trimming, so a tab at either end becomes "_" and only the blanks are
  // trimmed off.
  base.replace(unsafe, QStringLiteral("_"));
  base = base.trimmed();
  if (base.isEmpty()) base = QStringLiteral("图片");
  auto holds = [&](const QString& name) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
  };
  // "X图标" would write its copy over X's thumbnail, "X" its thumbnail over X图标's copy
  auto free = [&](const QString& b) { return !holds(pictureCopyName(b)) && !holds(pictureThumbName(b)); };
  // the thumbnail's name, the longer of the two, within a file name's 255 bytes
  const qsizetype room = 255 - pictureThumbName(QString()).toUtf8().size();
  // The suffix "图标.Jpg" takes 10 bytes in UTF-8, leaving 245 for base and counter; "_2" leaves 243
  // for the base. The counter is added after shortening so that it is never cut off.
  auto fitted = [&](const QString& counter) {
    return FileNames::fitNameLength(base, int(room - counter.toUtf8().size())) + counter;
  };
  if (const QString b = fitted(QString()); free(b)) return b;
  for (int k = 2;; ++k) {
    const QString candidate = fitted(QStringLiteral("_%1").arg(k));
    if (free(candidate)) return candidate;
  }
}

QString documentSuffix(const QString& path) {
  // Backslashes are turned first so that a Windows path is split on every platform, and a dot in a
  // folder name is not taken for the suffix.
  const QString name = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  return dot >= 0 ? name.mid(dot + 1) : QString();
}

bool isExecutableType(const QString& path) {
  static const QStringList kinds{
      QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
      QStringLiteral("msi"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("vbs"),
      QStringLiteral("vbe"), QStringLiteral("js"),  QStringLiteral("jse"), QStringLiteral("wsf"),
      QStringLiteral("ps1"), QStringLiteral("lnk"), QStringLiteral("jar"), QStringLiteral("sh"),
      QStringLiteral("hta"), QStringLiteral("cpl"), QStringLiteral("reg"), QStringLiteral("app")};
  // Only the last suffix decides, in any case: "report.pdf.EXE" counts as a program.
  return kinds.contains(documentSuffix(path).toLower());
}

}  // namespace PaymentRules
