// The programs that find each other through the meeting folder, started as real programs where
// that folder cannot be used: each says so in a box that names the folder. Those that work
// only together with the others end; the chess board and the address book go on alone.
#include "printers.h"
#include "waitfor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int Bound = 20000;

bool WaitFor(const std::function<bool()>& done) { return testsupport::WaitFor(done, Bound); }

QByteArray FirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    const qsizetype end = all.indexOf('\n');
    return end < 0 ? QByteArray() : all.left(end);
}

} // namespace

TEST(MeetingFolder, EveryProgramThatMeetsTheOthersNamesTheFolderItCannotUse)
{
    QTemporaryDir root;
    // What another program (or a slip) left where the folder should be: a file.
    const QString blocked = root.filePath("meet");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(root.filePath("windows")));
    const struct {
        const char* program;
        QStringList arguments;
        QString caption;
        bool ends;
    } cases[] = {
        {"hubdesk", {}, QString::fromUtf8("ORVIK\u00AE"), true},
        {"traywatch", {}, "OrvikAgent", true},
        {"newver", {"http://127.0.0.1:9/update.xml"}, "Orvik Update", true},
        {"chess", {"/ext"}, QString::fromUtf8("Chess for Orvik\u00A9"), false},
        {"cardbox", {}, "Orvik - Address Book", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const QString boxLog = root.filePath(QString::fromLatin1(c.program) + ".boxes");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVIK_WINDOWS_DIR", root.filePath("windows"));
        env.insert("ORVIK_RUNTIME_DIR", blocked);
        env.insert("ORVIK_BOX_LOG", boxLog);
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(ORVIK_TEST_BIN_DIR) + '/' + c.program, c.arguments);
        ASSERT_TRUE(process.waitForStarted(Bound));

        ASSERT_TRUE(WaitFor([&] { return !FirstLine(boxLog).isEmpty(); })) << "no box";
        const QList<QByteArray> box = FirstLine(boxLog).split('\t');
        ASSERT_EQ(box.size(), 3);
        EXPECT_EQ(box[0], c.ends ? "Error" : "Warning");
        EXPECT_EQ(QString::fromUtf8(box[1]), c.caption);
        const QString text = QString::fromUtf8(box[2]);
        EXPECT_TRUE(text.contains("\\n" + blocked + "\\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("is not a folder")) << text.toStdString();

        // Going on alone, the program registers its title, which no other program can find.
        QByteArray errors;
        const QByteArray unfound = '"' + c.caption.toUtf8() + "\" cannot be found";
        if (c.ends) {
            ASSERT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 1);
            EXPECT_FALSE(process.readAllStandardError().contains("cannot be found"));
        } else {
            EXPECT_TRUE(WaitFor([&] {
                errors += process.readAllStandardError();
                return errors.contains(unfound);
            })) << errors.toStdString();
            EXPECT_EQ(process.state(), QProcess::Running);
            process.kill();
            process.waitForFinished(Bound);
        }
    }
}
