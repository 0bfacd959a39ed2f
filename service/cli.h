#pragma once
#include <QHostAddress>
#include <QString>
#include <optional>

namespace service {

// The program: serves, or runs the account command. Returns the exit code.
int Main(int argc, char** argv);

// "127.0.0.1:8080", "[::1]:8080", "localhost:8080"; nothing when it is not one of these.
std::optional<std::pair<QHostAddress, quint16>> ParseListenAddress(const QString& text);

} // namespace service
