#include "platform/time_zone.h"

#include <QtGlobal>
#include <ctime>

#ifdef Q_OS_UNIX
#include <cstdlib>
#endif

void readTimeZoneOnce() {
#ifdef Q_OS_UNIX
  // the same zone the library would use when TZ is unset, named so that it is loaded once
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
  tzset();
#endif
}
