/*
 * Registers the contract list, the record editor and the browse window in turn.
 */
#include "contracts/register.h"

#include "contracts/contract_browse.h"
#include "contracts/contract_list.h"
#include "contracts/record_editor.h"

void registerContractWindows() {
  registerContractListWindow();
  registerRecordEditorWindow();
  registerContractBrowseWindow();
}
