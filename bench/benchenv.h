#pragma once
// What a benchmark with widgets runs in: the offscreen platform unless another is named, and a
// private runtime folder while the object lives. Made before the application object.
#include <QTemporaryDir>
#include <QtGlobal>

class BenchEnvironment {
public:
    BenchEnvironment()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("ORVIK_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

private:
    QTemporaryDir m_runtime;
};
