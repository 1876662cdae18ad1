#pragma once

// The pointer as a wait cursor while the program works and takes no input (a download writing
// a device for seconds), and the person's usual pointer again over anything that asks them
// something in between (a result box, a file dialog).

namespace platform::qt {

// A wait cursor over every window of the program while it lives.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The usual pointer while it lives, when a BusyCursor is up; nothing otherwise.
class CursorPause {
  public:
    CursorPause();
    ~CursorPause();
    CursorPause(const CursorPause&) = delete;
    CursorPause& operator=(const CursorPause&) = delete;

  private:
    bool paused = false;
};

}  // namespace platform::qt
