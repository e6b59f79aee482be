#pragma once

// Makes the C library read the machine's time zone once for the whole process. Left alone, it
// looks at the zone file again for every local time it converts: each moment a database driver
// hands over, each QDateTime built from a stored date and time. Call it first thing in main(),
// before any thread starts; a zone set by the user (TZ) is kept as it is.
void readTimeZoneOnce();
