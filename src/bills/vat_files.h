#pragma once
#include <QString>
#include <array>

// The VAT office's settings files in the program folder (the directory file "<office>.Cfg",
// "ZPDYPJLX.INI", "商品编码版本号.BBH"), written whole, never through a link in their place.
namespace VatRules {

// Writes the four lines, GBK and CR LF; false and a message when a line cannot be written in
// GBK or the file cannot be saved (the old file then stays as it was).
bool 写接口配置(const QString& path, const std::array<QString, 4>& lines, QString* error);
// One GBK line with CR LF, the same way.
bool 写单行文件(const QString& path, const QString& text, QString* error);

}  // namespace VatRules
