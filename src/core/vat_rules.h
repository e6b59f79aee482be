#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// The files exchanged with the tax-disk invoicing program and the texts around them, as pure
// functions: the import document, the result line, the office's directory file, the one-line
// settings files, and the fitting of a model text to the invoice's 40 units.
namespace VatRules {

// --- 规格型号处理 -----------------------------------------------------------------------

// Width in invoice units: a character below 127 counts 1, any other 2.
int 宽度(const QString& text);
// The model text fitted to 40 units: unchanged when it fits, else a comma list compressed into
// runs, else the longest prefix that fits.
QString 规格型号处理(const QString& GGXH);

// --- import document ---------------------------------------------------------------------

// One invoice line: the VAT window's item grid columns 0 to 8.
struct Line {
  QString name, model, unit, quantity, price, amount, rate, tax, goodsCode;
};
struct Invoice {
  std::array<QString, 5> buyer;  // name, tax number, address and phone, bank and account, remark
  QString userName;              // Fhr and Skr
  QString goodsCodeVersion;      // Spbmbbh
  std::vector<Line> lines;
};

// The prefix in plain decimal followed by the sequence zero-padded to eight digits.
QString 单据号(int prefix, qint64 sequence);

// A cell read as a number and written with `decimals` (half away from zero); a cell that holds
// no number comes back unchanged.
QString 格式化数值(const QString& cell, int decimals);

struct Document {
  QByteArray bytes;  // GBK, CR LF after every line
  QString error;     // set when refused: "<field>含有无法导出的字符：<c>"
};
// The import document of one invoice. Refused (no bytes) when a text holds a character GBK
// cannot carry or a control character.
Document 建立接口文件(const Invoice& invoice, const QString& documentNumber);

// --- result file -------------------------------------------------------------------------

struct ResultLine {
  enum class Kind { Issued, NothingIssued, Malformed };
  Kind kind = Kind::Malformed;
  QString invoiceNumber;  // part 2 of field 2, as text
};
// The first line of a result file (GBK bytes): fields at "：", field 2's parts at "，".
ResultLine 解析回写文件(const QByteArray& content);
// "<number>_开票结果.txt"
QString 回写文件名(const QString& documentNumber);
// The document number a result file's name belongs to; empty when the name is not of that form
// (letters compared without regard to case).
QString 回写文件单据号(const QString& fileName);
// How much of a result file is read at most: its first line is all that counts.
inline constexpr qint64 kMaxResultBytes = 64 * 1024;

// --- the office's directory file --------------------------------------------------------

// The file's base name from the office text "code name ...": the name's first word, made safe
// (no path separators, "..", control or reserved characters, no trailing dots or blanks);
// nullopt when nothing usable is left.
std::optional<QString> 接口配置文件名(const QString& officeText);
// Four lines as read back (missing lines empty, further lines ignored); nullopt when the file
// cannot be read.
std::optional<std::array<QString, 4>> 读接口配置(const QString& path);
// Reads the lines that exist (at most four), for the VAT window that must tell a short file.
std::optional<QStringList> 读接口配置行(const QString& path);
// A directory of the file as the program uses it: a relative entry lies in the program folder
// `programFolder`, not in the working folder; an empty entry stays empty.
QString 接口目录(const QString& entry, const QString& programFolder);
// The file's bytes: the four lines, GBK and CR LF; nullopt and a message when a line cannot be
// written in GBK. (bills/vat_files.h writes them.)
std::optional<QByteArray> 接口配置内容(const std::array<QString, 4>& lines, QString* error);

// --- one-line settings files ("ZPDYPJLX.INI", "商品编码版本号.BBH") ------------------------
// (read with SettingField::read)

// One GBK line with CR LF; nullopt and a message when the text cannot be written in GBK.
std::optional<QByteArray> 单行文件内容(const QString& text, QString* error);

// GBK bytes of a text, or nullopt with the first character that cannot be written (control
// characters included when `allowControls` is false).
std::optional<QByteArray> gbk(const QString& text, QChar* bad = nullptr, bool allowControls = false);

// Bill numbers compared as digit strings: shorter is lower (99 < 100), then text order.
bool 编号小于(const QString& a, const QString& b);

}  // namespace VatRules
