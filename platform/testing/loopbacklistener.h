#pragma once
// A listening TCP socket on 127.0.0.1 and a free port, for test servers that serve from a
// thread of their own with plain sockets.
#include <QtGlobal>

namespace platform {

// The socket (close-on-exec), and its port in *port; -1 and port 0 when it cannot be made.
int ListenOnLoopback(int backlog, quint16* port);

} // namespace platform
