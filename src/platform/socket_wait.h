#pragma once
#include <QtGlobal>

// A wait on a socket of a library that reads it itself (libpq's session), without an event loop.
namespace SocketWait {

// Waits until `socket` has something to read (or its end, or an error) or `ms` have passed
// (negative: no limit). False on the time-out.
bool readable(qintptr socket, int ms);

}  // namespace SocketWait
