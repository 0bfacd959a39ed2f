#pragma once
// hubdesk's program entry: refuses to start during an outside update, hands a second start
// over to the running instance, and otherwise runs the sign-on window.
#include <QString>
#include <QtGlobal>

namespace hubdesk {

// The hand-over's stand-in for a global atom's number; 0 means no text.
constexpr qint64 HandOverAtom = 0xC000;

// The warning of a start during an update.
QString UpdateInProgressText();

// What a start found and did before any window of its own.
enum class StartOutcome {
    UpdateInProgress, // the warning was shown; the program ends
    BroughtToFront,   // a running instance was brought forward; the program ends
    HandedOver,       // the argument went to a running instance; the program ends
    FirstInstance,    // nobody runs: this start becomes the client
};
// Steps before the client itself runs. firstArgument is empty when there is none.
StartOutcome HandOverOrContinue(const QString& firstArgument);

// The whole program.
int RunHubdesk(int argc, char** argv);

} // namespace hubdesk
