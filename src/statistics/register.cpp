/*
 * Installs the handler that opens a statistics window by name; a name other than the two compared
 * here does nothing.
 */
#include "statistics/register.h"

#include "common/openers.h"
#include "statistics/plan_statistics_window.h"
#include "statistics/summary_window.h"

void registerStatisticsWindows() {
  Openers::StatisticsOpen = [](const QString& which) {
    if (which == QStringLiteral("合同汇总统计"))
      openContractSummary();
    else if (which == QStringLiteral("合同收付款统计"))
      openPlanStatistics();
  };
}
