#pragma once
#include <QString>
#include <optional>

// The one-value settings files of the program folder ("ZPDYPJLX.INI", "商品编码版本号.BBH"): GBK
// text whose value is read as one delimited field. Every reader of such a file uses this, so two
// windows reading one file agree.
namespace SettingField {

// The first field of the file: leading blanks and tabs skipped, the value ending at the first
// comma or line break. nullopt when there is no file, it cannot be read, or it holds no text.
// Only the head of the file is read, whatever its size.
std::optional<QString> read(const QString& path);

// How much of such a file is read at most.
inline constexpr qint64 kMaxBytes = 4096;

}  // namespace SettingField
