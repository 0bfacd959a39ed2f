#pragma once
// Kill tests of settings writes: a writer program saves one record over and over, alternating
// two versions of it, and the test kills it at random moments. After every kill the file must
// hold one version whole, never half of each.
//
// The writer program calls RunKillWriter with its save; the test calls KillWriterRuns with the
// program and a check of the file. Both sides need Qt Core only.
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// The writer's side: calls save(n) for n = 0, 1, 2, ... and, once the first save is done, says
// so on standard output, so the test knows the file exists whole. Runs until killed or until
// KillWriterMaxSaves saves are done. Returns the program's exit code: 1 when a save failed.
inline constexpr int KillWriterMaxSaves = 1000000;
int RunKillWriter(const std::function<bool(int n)>& save);

// The test's side: starts program with arguments runs times, kills each run at a random moment
// after its first save (within KillWriterMaxDelayMs), then calls check, which returns what is
// wrong with the file (empty when it holds one version whole). Returns the first failure, with
// its run, or an empty text.
inline constexpr int KillWriterMaxDelayMs = 30;
QString KillWriterRuns(const QString& program, const QStringList& arguments, int runs,
                       const std::function<QString()>& check);

} // namespace testsupport
