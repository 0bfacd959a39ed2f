#pragma once
// Kill tests of settings writes: a writer program saves one record over and over, alternating
// two versions of it, and the test kills it at moments spread over its saves. After every kill
// the file must hold one version whole, never half of each; among the kills both versions must
// be seen (else the kills never caught a save at work); and the next whole save must leave
// nothing beside the file (no temporary that a kill left).
//
// The writer program calls RunKillWriter with its save; the test calls KillWriterRuns with the
// program and a check of the file. Both sides need Qt Core only.
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// The writer's side: calls save(n) for n = 0, 1, 2, ... and says on standard output when each
// of the first KillWriterAnnouncedSaves saves is done, so the test waits for a state, not a
// time. Runs until killed or until KillWriterMaxSaves saves are done (KILLWRITER_SAVES in the
// environment gives another count). Returns the program's exit code: 1 when a save failed.
inline constexpr int KillWriterMaxSaves = 1000000;
inline constexpr int KillWriterAnnouncedSaves = 4;
int RunKillWriter(const std::function<bool(int n)>& save);

// What a check found in the file: the version it holds whole (0 is what save 0 writes, 1 what
// save 1 writes), or what is wrong with it.
struct KillWriterFile {
    int version = -1;
    QString wrong;
};

struct KillWriterTest {
    QString program;
    QStringList arguments;
    QString file; // the file the writer saves; its folder must hold nothing new after a save
    std::function<KillWriterFile()> check;
    // Kills at least minKills times and on until both versions were seen, at most maxKills.
    int minKills = 20;
    int maxKills = 200;
};

// The test's side. Lets one save run to its end first (the file's folder as it is then is the
// standard), then starts the writer again and again, each time waits until it has done between
// one and KillWriterAnnouncedSaves saves, kills it within KillWriterMaxDelayMs after that and
// checks the file. Last, one more save runs to its end, after which the file must be whole and
// its folder hold nothing the standard does not. Returns the first failure, or an empty text.
inline constexpr int KillWriterMaxDelayMs = 30;
QString KillWriterRuns(const KillWriterTest& test);

} // namespace testsupport
