#pragma once
// A throw-away Windows folder and program folder for one test: the environment and the
// program-folder override point at them while the object lives.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SuiteDirs {
public:
    SuiteDirs();
    ~SuiteDirs();
    SuiteDirs(const SuiteDirs&) = delete;
    SuiteDirs& operator=(const SuiteDirs&) = delete;

    QString windowsDir() const;   // no trailing separator, as GetWindowsFolder gives it
    QString programDir() const;   // with a trailing separator, as GetExeDir gives it
    QString root() const { return m_root.path(); }

    // Paths relative to the Windows or program folder; parent folders are made as needed.
    QString windowsFile(const QString& relative) const;
    QString programFile(const QString& relative) const;
    void writeWindowsFile(const QString& relative, const QByteArray& content) const;
    void writeProgramFile(const QString& relative, const QByteArray& content) const;

    static QByteArray readFile(const QString& path);
    static void writeFile(const QString& path, const QByteArray& content);

private:
    QTemporaryDir m_root;
    QByteArray m_oldWindowsDir;
    bool m_hadWindowsDir = false;
};
