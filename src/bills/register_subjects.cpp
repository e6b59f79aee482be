#include "bills/register.h"

#include "bills/print_export_window.h"
#include "bills/subject_browse.h"
#include "bills/subject_mapping.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/print_export_request.h"

void registerSubjectWindows() {
  Openers::SubjectBrowseOpen = [](const QString& tag) {
    FrmSubjectBrowse* w = Forms::get<FrmSubjectBrowse>();
    w->setTag(tag);
    w->load();
    w->show();
    w->raise();
    w->activateWindow();
  };
  Openers::SubjectMappingOpen = [] {
    FrmSubjectMapping* w = Forms::get<FrmSubjectMapping>();
    w->load();
    w->show();
    w->raise();
    w->activateWindow();
  };
  Openers::PrintExportOpen = [](const Openers::PrintExportRequest& request) { openPrintExport(request); };
}
