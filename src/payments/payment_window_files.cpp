// The attachment list: receipt pictures reduced into the picture folder, documents where they lie.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include "common/flex_grid.h"
#include "common/save_jpeg.h"
#include "payments/payment_window.h"
#include "payments/picture_reduction.h"
#include "platform/file_dialogs.h"
#include "platform/private_files.h"
#include "platform/data_folder.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"
#include "platform/shell_open.h"
#include "platform/wait_cursor.h"

namespace {

// Maintains the attachment grid, where row 0 is the heading and later rows hold a number, a kind,
// a path and, for pictures, a thumbnail path. A chosen picture is decoded, reduced to a copy and
// then to a thumbnail, and both are written to the picture folder before its row appears; a
// document just has its path listed. When a form is saved, readFiles turns the rows into bytes in
// grid order, so a document goes in as it stands then, not as it was when chosen. The kind text
// set on adding is what readFiles compares to tell pictures from documents.
const QString k图片 = QStringLiteral("图片");
const QString k文件 = QStringLiteral("文件");

// The surface's background where nothing was drawn.
QImage blankSurface(int w, int h) {
  // A side of zero or less is raised to 1, since a QImage without size is null and cannot be
  // painted on.
  QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  img.fill(QApplication::palette().color(QPalette::Button));
  return img;
}

}  // namespace

QString FrmPaymentEntry::pictureFolder() { return DataFolder::file(QStringLiteral("MyPictureFile")); }

qint64 FrmPaymentEntry::maxAttachmentBytes() {
  // The product is taken in 64 bits: 50 gives 52,428,800 bytes, and an int would already overflow
  // at 2048.
  const qint64 mb = SettingsStore::number(QStringLiteral("Payments"), QStringLiteral("MaxAttachmentMB"), 1, 1024, 50);
  return mb * 1024 * 1024;
}

// The heading row is no document, so four grid rows read as 3. Every add and removal here must
// call this, since the label holds plain text.
void FrmPaymentEntry::countFiles() { Label1_21->setText(QStringLiteral("资料 %1 份").arg(MSFlexGrid4->Rows() - 1)); }

// Adds one picture. The row comes last, so an early return leaves the grid as it was, though the
// Picture members may already hold the new images once decoding has succeeded.
void FrmPaymentEntry::原图处理() {
  // private to the user: receipts are not for other accounts on the machine
  const QString folder = pictureFolder();
  QString reason;
  if (!PrivateFiles::ensureFolder(folder, &reason, PrivateFiles::Wide::Narrow)) {
    Prompt::show(QStringLiteral("无法建立图片文件夹 ") + QDir::toNativeSeparators(folder) + QStringLiteral("（") +
                 reason + QStringLiteral("）"));
    return;
  }
  const QString path =
      FileDialogs::getOpenFileName(this, QString(), QString(), QStringLiteral("图片文件 (*.Bmp *.Jpg *.bmp *.jpg)"));
  if (path.isEmpty()) return;
  WaitCursor wait;
  QImageReader reader(path);
  // The pixels stay as stored: a rotation noted in the file's metadata is not applied, and the
  // reductions work from the stored width and height.
  reader.setAutoTransform(false);
  const QImage source = reader.read();
  if (source.isNull()) {
    Prompt::show(QStringLiteral("无法读取图片 ") + QDir::toNativeSeparators(path));
    return;
  }
  Picture8 = source.convertToFormat(QImage::Format_RGB32);
  const PaymentRules::Reduction copy = PaymentRules::copyReduction(Picture8.width(), Picture8.height());
  Picture4 = copy.block > 1 ? PaymentRules::reduceBlockDiagonal(Picture8, copy.block) : Picture8;
  // Worked out from the reduced copy, not from the source, so the order matters: with blocks of 2
  // and then 5, a source 3000 wide gives a copy of 1500 and a thumbnail of 300.
  const PaymentRules::Reduction thumb = PaymentRules::thumbnailReduction(Picture4.width(), Picture4.height());
  if (thumb.block > 1) {
    Picture3 = PaymentRules::reduceBlockDiagonal(Picture4, thumb.block);
  } else {
    // a small copy goes unscaled into the corner of the thumbnail surface
    Picture3 = blankSurface(PaymentRules::kThumbWidth, PaymentRules::kThumbHeight);
    // The painter ends with this block, before Picture3 is encoded; what reaches past the surface
    // is clipped.
    QPainter p(&Picture3);
    p.drawImage(0, 0, Picture4);
  }
  // every file a row names stays as it is: copies, thumbnails and documents alike
  QStringList taken;
  for (int r = 1; r < MSFlexGrid4->Rows(); ++r)
    for (const int c : {int(FileCol::路径及文件名), int(FileCol::图标)}) {
      // Bare names are gathered, so a document in another folder holds its name back too. The
      // empty thumbnail cell of a document row adds nothing.
      const QString file = MSFlexGrid4->TextMatrix(r, c);
      if (!file.isEmpty()) taken << QFileInfo(file).fileName();
    }
  const QString base = PaymentRules::pictureBaseName(path, taken);
  const QString copyPath = folder + QLatin1Char('/') + PaymentRules::pictureCopyName(base);
  const QString thumbPath = folder + QLatin1Char('/') + PaymentRules::pictureThumbName(base);
  // a link planted in the folder while it stood open is refused, not written through
  if (!SaveJpeg(Picture4, copyPath, 64, &reason)) {
    Prompt::show(QStringLiteral("图片保存失败：") + QDir::toNativeSeparators(copyPath) + QStringLiteral("（") + reason +
                 QStringLiteral("）"));
    return;
  }
  if (!SaveJpeg(Picture3, thumbPath, 64, &reason)) {
    QFile::remove(copyPath);  // no row names it
    Prompt::show(QStringLiteral("图片保存失败：") + QDir::toNativeSeparators(thumbPath) + QStringLiteral("（") +
                 reason + QStringLiteral("）"));
    return;
  }
  // Rows() is read before the row exists and so equals its index: 1 when there is just the
  // heading. The three texts go in through one arg call, so a path containing "%3" is not taken
  // for a placeholder.
  MSFlexGrid4->AddItem(QStringLiteral("%1\t%2\t%3\t%4").arg(MSFlexGrid4->Rows()).arg(k图片, copyPath, thumbPath));
  MSFlexGrid4->setRow(MSFlexGrid4->Rows() - 1);
  countFiles();
}

void FrmPaymentEntry::文件附件处理() {
  const QString path = FileDialogs::getOpenFileName(
      this, QString(), QString(),
      QStringLiteral("文档文件 (*.Doc *.Docx *.Xls *.Xlsx *.pdf *.doc *.docx *.xls *.xlsx *.PDF)"));
  if (path.isEmpty()) return;
  // The trailing tab leaves the thumbnail cell empty, as a document has none.
  MSFlexGrid4->AddItem(QStringLiteral("%1\t%2\t%3\t").arg(MSFlexGrid4->Rows()).arg(k文件, path));
  MSFlexGrid4->setRow(MSFlexGrid4->Rows() - 1);
  countFiles();
}

// Takes the current row off the list after a yes. The files on disk stay, but their names no
// longer count as taken in 原图处理.
void FrmPaymentEntry::Command11_Click() {
  FlexGrid* g = MSFlexGrid4;
  if (g->Rows() <= 1) return;
  const int r = g->Row();
  if (r < 1 || r >= g->Rows()) return;
  if (!Prompt::askYesNo(QStringLiteral("确认要删除 ") + g->TextMatrix(r, FileCol::路径及文件名) +
                        QStringLiteral(" 这份资料")))
    return;
  // The last entry goes by cutting the grid back to its heading, and nothing is left to renumber.
  if (g->Rows() == 2) {
    g->setRows(1);
  } else {
    g->RemoveItem(r);
    // The rows below moved up by one: after removing 2 of 4, the old 3 and 4 become 2 and 3.
    for (int k = r; k < g->Rows(); ++k) g->setTextMatrix(k, FileCol::序, QString::number(k));
  }
  countFiles();
}

void FrmPaymentEntry::MSFlexGrid4_Click() {
  if (MSFlexGrid4->Rows() > 1) Command11->setEnabled(true);
}

void FrmPaymentEntry::MSFlexGrid4_DblClick() {
  FlexGrid* g = MSFlexGrid4;
  if (g->Rows() <= 1) return;
  const QString file = g->TextMatrix(g->Row(), FileCol::路径及文件名);
  // An executable type needs a yes first; other types open at once.
  if (PaymentRules::isExecutableType(file) &&
      !Prompt::askYesNo(QDir::toNativeSeparators(file) + QStringLiteral(" 是可执行的程序文件，确定要打开它吗？"),
                        QString(), Prompt::Answer::No))
    return;
  Shell::openFileOrSay(file);
}

// False means a problem was already shown, and out may then hold the rows before the failing one.
bool FrmPaymentEntry::readFiles(std::vector<FormGeneration::StoredFile>& out) {
  out.clear();
  const qint64 limit = maxAttachmentBytes();
  auto read = [&](const QString& path, QByteArray* bytes) {
    QFile f(path);
    QString problem;
    if (!f.exists()) {
      problem = QStringLiteral("资料文件不存在：");
    } else if (f.size() == 0) {
      // The size is judged before opening, so an oversized file is not loaded into memory. The
      // limit holds for each file, not for their sum.
      problem = QStringLiteral("资料文件是空文件：");
    } else if (f.size() > limit) {
      problem = QStringLiteral("资料文件超过 %1 MB：").arg(limit / (1024 * 1024));
    } else if (!f.open(QIODevice::ReadOnly)) {
      problem = QStringLiteral("资料文件无法读取：");
    } else {
      *bytes = f.readAll();
      // readAll gives back what it got when reading breaks off, so a short read shows up as a
      // difference in size.
      if (bytes->size() != f.size()) problem = QStringLiteral("资料文件无法读取：");
    }
    if (problem.isEmpty()) return true;
    Prompt::show(problem + QDir::toNativeSeparators(path) + QStringLiteral("，请核对"));
    return false;
  };
  for (int r = 1; r < MSFlexGrid4->Rows(); ++r) {
    FormGeneration::StoredFile f;
    f.picture = MSFlexGrid4->TextMatrix(r, FileCol::类型) == k图片;
    const QString path = MSFlexGrid4->TextMatrix(r, FileCol::路径及文件名);
    if (!read(path, &f.bytes)) return false;
    if (f.picture) {
      // SaveJpeg wrote the listed copy, so the suffix is fixed whatever type the chosen picture
      // had.
      f.suffix = QStringLiteral("Jpg");
      if (!read(MSFlexGrid4->TextMatrix(r, FileCol::图标), &f.thumb)) return false;
    } else {
      f.suffix = PaymentRules::documentSuffix(path);
    }
    out.push_back(std::move(f));
  }
  return true;
}
