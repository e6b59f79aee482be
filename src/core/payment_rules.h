#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/money.h"

// The payment window's rules that need no database and no window.
namespace PaymentRules {

// The workstation clock (automatic selection, the warnings at opening, time stamps); tests set it.
// The budget gate counts by the server's day instead, the day its form is stamped with.
inline std::function<QDateTime()> clock;
QDateTime now();

// The value of an amount text: the number at its start (leading blanks only, an optional minus,
// digits, one point); 0 for a text that starts with none. Exact at four decimals, which is how
// a typed total and the ticked total are compared.
Money amountValue(const QString& text);
// Whether the value has at most two decimals and fits a money column.
bool hasAtMostTwoDecimals(const Money& value);

// Automatic selection: due in or before this month, with something open.
bool autoSelect(const QDate& due, const Money& open, const QDate& today);

// 分摊: the open balances of the rows in date order and the amount to spread. Each row gets
// "0.00" and no tick, or its share and a tick. Rows with nothing open (or less) take nothing.
struct Share {
  bool ticked = false;
  QString amount;  // "0.00" or the share
};
std::vector<Share> allocate(const QStringList& openTexts, const Money& amount);

// The form number: year of the payment date, "-", the login department, "-", the serial with at
// least six digits.
QString formNumber(int year, const QString& deptCode, qint64 serial);
// A form's moment as its rows are stamped: "yyyy/MM/dd HH:mm:ss".
QString stampText(const QDateTime& moment);

// The budget balance of a plan line by its kind (数据来源): P plan, A adjustment, E expense,
// I income credit, X income debit; nullopt terms count 0. Any other kind gives 0.
Money budgetBalance(const QString& source, const std::optional<Money>& P, const std::optional<Money>& A,
                    const std::optional<Money>& E, const std::optional<Money>& I, const std::optional<Money>& X);
// "一月" … "十二月" for 1 … 12; empty outside.
QString monthName(int month);
// The twelve month column names up to and including `month`.
QStringList monthsThrough(int month);

// One step of a form's approval route.
struct RouteStep {
  int number = 0;
  QString dept, post;
  bool operator==(const RouteStep&) const = default;
};
// The route of a matched setting: the head of the form's department first (number 0) when the
// setting asks for one, then the setting's own steps. Empty when there is nothing to approve.
std::vector<RouteStep> assembleRoute(const std::optional<QString>& headPost, const QString& deptCode,
                                     const std::vector<RouteStep>& settingSteps);
// The step whose task comes first: the smallest number, the first of a tie.
std::optional<RouteStep> firstStep(const std::vector<RouteStep>& steps);

// --- receipt pictures ------------------------------------------------------------------------

// The block size and the size of the reduced copy: pictures wider (landscape) than `maxW` or
// taller (portrait, square) than `maxH` are reduced by blocks of ceil(ratio) pixels, the copy
// sized to the blocks so that nothing is cut off; others keep their size (block 1).
struct Reduction {
  int block = 1;
  int width = 0, height = 0;
};
Reduction copyReduction(int w, int h);       // fits 1024 × 768
Reduction thumbnailReduction(int w, int h);  // fits 75 × 56
// The thumbnail surface of a copy small enough to be painted unscaled.
inline constexpr int kThumbWidth = 75, kThumbHeight = 56;

// sum / count rounded half to even.
int roundHalfEven(int sum, int count);

// The base name of a chosen picture: the last piece of its path up to the first ".", with
// characters that cannot stand in a file name replaced; "图片" when nothing is left. Its copy is
// base + ".Jpg" and its thumbnail base + "图标.Jpg"; when either of them is a file name that
// `taken` holds (case ignored), the base gets a counter: IMG, IMG_2, IMG_3 … A long base is
// shortened by whole characters, before its counter, so that the thumbnail's name fits in 255
// bytes.
QString pictureBaseName(const QString& path, const QStringList& taken);
// The copy's and the thumbnail's file names for a base name.
QString pictureCopyName(const QString& base);
QString pictureThumbName(const QString& base);
// A document's 后缀: its file name's suffix after the last ".", empty without one.
QString documentSuffix(const QString& path);
// Whether opening the file would run a program.
bool isExecutableType(const QString& path);

}  // namespace PaymentRules
