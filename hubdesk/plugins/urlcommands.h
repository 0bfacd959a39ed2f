#pragma once
// What a second start hands over: "orvik:" URL commands, data files ([Orvik.Data.File]) and
// skin packages.
#include "common/urlparams.h"

#include "workerjob.h"

#include <QString>

#include <functional>

namespace hubdesk {

// Carries out one URL command (its case kept; the prefix compares without case).
void RunCommandUrl(const QString& url);
// A skin package (the path holds ".skn") is copied into the skins folder unless one of that
// name is there, then installed with installSkin (the one skin install, which needs no main
// window); a copy whose package does not install is not kept. Anything else is read as a data
// file on a worker job.
void HandOverFile(const QString& path, const std::function<bool(const QString& package)>& installSkin);

// The data-file job: reads the five keys on its own thread; DataFileDone acts on them.
class TOpenDataFile : public platform::WorkerJob {
    Q_OBJECT
public:
    QString Path;
    QString Action;
    QString Url;
    QString Name;
    bool Onsite = false;
    int Size = 0;
    QString SkinFile;

protected:
    void Execute() override;
};

// The end of a data-file job, on the user-interface thread.
void DataFileDone(TOpenDataFile& job);

} // namespace hubdesk
