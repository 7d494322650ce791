/*
 * Keeps one folder for the whole run and gives file dialogs a proxy model that words the kind and
 * date columns itself. LastFolder hands out its static string by reference, so a caller records a
 * folder by assigning to the result, and StartFolder then reads it.
 */
#include "FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QSortFilterProxyModel>

namespace ui {

namespace {

// Column 2 is the kind, column 3 the date of QFileSystemModel.
class TListingProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole && (index.column() == 2 || index.column() == 3)) {
      // The index belongs to the proxy; the file model understands only its own, hence the
      // mapping.
      const QModelIndex source = mapToSource(index);
      if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      // The translations know "Folder" only as the dialog's own word.
      if (files->isDir(source)) return QCoreApplication::translate("QFileDialog", "Folder");
    }
    return QSortFilterProxyModel::data(index, role);
  }
};

}  // namespace

QString& LastFolder() {
  static QString folder;
  return folder;
}

QString StartFolder() {
  const QString last = LastFolder();
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

// The dialog is the proxy's parent and deletes it.
void UseProgramLocale(QFileDialog& dialog) { dialog.setProxyModel(new TListingProxy(&dialog)); }

}  // namespace ui
