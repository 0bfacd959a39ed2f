#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// One main for every test program. Tests run headless, so Qt must not reach for X11, and each
// run gets a private runtime folder so tests never meet the user's (or each other's) endpoints.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtimeTemplate[] = "/tmp/orvik-test-XXXXXX";
    const char* dir = mkdtemp(runtimeTemplate);
    if (!dir) {
        // Without it the tests would meet in the user's own meeting folder.
        std::perror("no private runtime folder for the tests");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("ORVIK_RUNTIME_DIR", (std::string(dir) + "/orvik").c_str(), 1);
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(runtimeTemplate)).removeRecursively();
    return result;
}
