/*
 * Creates the shared ContractEvents on first use; later calls return it.
 */
#include "common/contract_events.h"

ContractEvents& ContractEvents::instance() {
  static ContractEvents events;
  return events;
}
