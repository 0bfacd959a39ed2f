#pragma once
// The window titles by which the suite's programs find each other.
#include <QString>

namespace orvik {

inline const QString ClientTitle = QStringLiteral("ORVIK\u00AE");  // hubdesk's application and main window
inline const QString SignOnTitle = QStringLiteral("Sign On");      // hubdesk's sign-on window
inline const QString AgentTitle = QStringLiteral("OrvikAgent");    // traywatch
inline const QString UpdaterTitle = QStringLiteral("Navrel\u00AE"); // an updater outside the suite

} // namespace orvik
