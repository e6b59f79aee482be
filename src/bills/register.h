#pragma once
// Hooks the bill printing and tax invoice windows into the openers (called once at start-up and by tests).
void registerBillWindows();

// Each group of windows registers its own openers in its own file.
void registerCustomBillWindows();  // register_custom.cpp: the custom bill window
void registerVatWindows();         // register_vat.cpp: invoicing setup, VAT invoice window
void registerSubjectWindows();     // register_subjects.cpp: subjects, mapping, print-file export
void registerBillQueryWindows();   // register_query.cpp: the bill query
