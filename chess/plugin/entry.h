#pragma once
// The program start: one chess window per user, and only as a plug-in of the main client.
#include <QString>

namespace chess {

enum class StartDecision { AlreadyRunning, NotAPlugin, Run };

// What a start with that first parameter does: a running window ends it without a word, and
// without "/ext" it is no plug-in start.
StartDecision DecideStart(const QString& firstParameter);

int RunChess(int argc, char** argv);

} // namespace chess
