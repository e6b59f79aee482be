#pragma once
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// A folder browser on a window's own controls: the drives, the sub-folders of the folder shown
// (".." first; each item's data is its path), the shown folder's path, and an edit laid over a
// new folder's item to rename it. The window keeps the controls and wires their signals here.
class FolderBrowser {
 public:
  // Fills the drives with the mounted volumes that are ready; the folder shown first is the
  // current one.
  void attach(QComboBox* drives, QListWidget* folders, QLineEdit* path, QLineEdit* rename);

  QString path() const { return path_; }
  // Shows `dir` with its drive chosen when it is a folder, otherwise the folder shown last.
  void showOrKeep(const QString& dir);
  // Shows a folder: its sub-folders and its path.
  void fill(const QString& path);
  // A folder opened from the list or a drive chosen: shown, an unfinished rename dropped.
  void open(const QString& path);
  // Creates "新建文件夹" (numbered when taken) in the folder of the path edit and opens the
  // rename edit over it; a message when it cannot.
  void newFolder();
  // Enter in the rename edit: gives the new folder the typed name; a message when it cannot.
  void rename();

  // One plain name, nothing that leaves the folder.
  static bool plainName(const QString& name);

 private:
  QListWidgetItem* itemFor(const QString& path) const;

  QComboBox* drives_ = nullptr;
  QListWidget* folders_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QLineEdit* rename_ = nullptr;
  QString path_;
};
