#pragma once

// morlind-dashboard's command line and its HTTP server over cpp-httplib.

namespace dashboard {

// Exit status: 0 stopped by a signal, 1 the command line or the token file is wrong, 8 the
// production store can't be read, 9 the address can't be listened on.
int Run(int argc, char** argv);

}  // namespace dashboard
