#pragma once

// The hourglass for the length of a scope; nests, and is never left on by an early return.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  // How many are in force now (tests check that none is left on).
  static int depth();
};
