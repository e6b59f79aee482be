#pragma once
#include <QIODevice>
#include <QString>
#include <optional>
#include <vector>

#include "common/workbook_reader.h"

// An export beside kept sheets without reading them: the kept sheets' members are carried over
// as they are, still compressed; the writer's workbook holds the exported sheet alone, its cell
// formats numbered after the kept workbook's (the writer is given that many placeholders first),
// and the styles are the kept ones with the writer's added. Only the index parts are written
// anew. Inside common only.
namespace xlsx {

// How many cell formats the kept workbook's styles hold (0: it has no styles part), or nullopt
// when its styles are not in a form that takes more.
std::optional<int> keptFormatCount(const BookReader& kept);

// Writes to `out` the workbook of `sheets` (names and hidden flags, in their order): sheet
// `target` is the one sheet of the writer's workbook at `written`, the others the kept sheets of
// the same index. False and a message on failure.
bool writeBeside(const BookReader& kept, const std::vector<Sheet>& sheets, int target, int keptFormats,
                 const QString& written, QIODevice* out, QString* error);

}  // namespace xlsx
