// A virtual display and a session bus of the test program's own, so that
// window tests run side by side: no test waits for another's windows, and
// application ids never meet on a shared bus.
#pragma once

#include <sys/types.h>

namespace vesk::test {

class PrivateSession {
 public:
  // Starts Xvfb and dbus-daemon and points DISPLAY and
  // DBUS_SESSION_BUS_ADDRESS at them; throws when either fails to start.
  PrivateSession();
  ~PrivateSession();
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

 private:
  pid_t display_ = -1;
  pid_t bus_ = -1;
};

}  // namespace vesk::test
