/*
 * Makes a windows and a program folder under one temporary root, then points ORVIK_WINDOWS_DIR and
 * the program-folder override at them until the destructor runs. The environment belongs to the
 * whole process, so only one object should live at a time. The write methods build a full path and
 * pass it to writeFile, which throws on failure.
 */
#include "suitedirs.h"

#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

SuiteDirs::SuiteDirs()
{
    if (!m_root.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    QDir(m_root.path()).mkpath("windows");
    QDir(m_root.path()).mkpath("program");
    // qgetenv gives an empty array for an unset variable and for an empty one, so the flag tells
    // the destructor whether to restore or unset.
    m_hadWindowsDir = qEnvironmentVariableIsSet("ORVIK_WINDOWS_DIR");
    m_oldWindowsDir = qgetenv("ORVIK_WINDOWS_DIR");
    qputenv("ORVIK_WINDOWS_DIR", windowsDir().toLocal8Bit());
    orvik::SetExeDirOverride(programDir());
}

SuiteDirs::~SuiteDirs()
{
    orvik::SetExeDirOverride(QString());
    if (m_hadWindowsDir)
        qputenv("ORVIK_WINDOWS_DIR", m_oldWindowsDir);
    else
        qunsetenv("ORVIK_WINDOWS_DIR");
}

QString SuiteDirs::windowsDir() const { return m_root.path() + "/windows"; }
QString SuiteDirs::programDir() const { return m_root.path() + "/program/"; }

QString SuiteDirs::windowsFile(const QString& relative) const { return windowsDir() + "/" + relative; }
QString SuiteDirs::programFile(const QString& relative) const { return programDir() + relative; }

void SuiteDirs::writeWindowsFile(const QString& relative, const QByteArray& content) const
{
    writeFile(windowsFile(relative), content);
}

void SuiteDirs::writeProgramFile(const QString& relative, const QByteArray& content) const
{
    writeFile(programFile(relative), content);
}

QByteArray SuiteDirs::readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void SuiteDirs::writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
