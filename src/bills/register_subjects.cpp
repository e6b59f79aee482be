/*
 * Connects the subject tree, the subject mapping and the print-file export to their openers; both
 * subject windows are loaded afresh on each opening before they are shown.
 */
#include "bills/register.h"

#include "bills/print_export_window.h"
#include "bills/subject_browse.h"
#include "bills/subject_mapping.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/print_export_request.h"
#include "shell/work_window.h"

void registerSubjectWindows() {
  Openers::SubjectBrowseOpen = [](const QString& tag) {
    FrmSubjectBrowse* w = WorkWindow::get<FrmSubjectBrowse>(nullptr);
    // Set on every opening, because the tag decides who receives the chosen subject.
    w->setTag(tag);
    w->load();
    WorkWindow::showInFront(w);
  };
  Openers::SubjectMappingOpen = [] {
    FrmSubjectMapping* w = WorkWindow::get<FrmSubjectMapping>(nullptr);
    w->load();
    WorkWindow::showInFront(w);
  };
  Openers::PrintExportOpen = [](const Openers::PrintExportRequest& request) { openPrintExport(request); };
}
