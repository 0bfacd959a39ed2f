#pragma once
// The service check: asks the service host for this machine's address on its own thread and
// keeps the reply in address.inf of the install folder.
#include "workerjob.h"

#include <QString>
#include <optional>

namespace traywatch {

class TGetIPThread : public platform::WorkerJob {
    Q_OBJECT
public:
    // Copies of the settings the check reads, taken when it is made.
    TGetIPThread(const QString& installFolder, const QString& serviceHost);

    // After the job: the address of a successful reply, nothing otherwise.
    std::optional<QString> Address() const { return m_address; }
    QString ReplyFile() const { return m_replyFile; }

protected:
    void Execute() override;

private:
    QString m_replyFile;
    QString m_url;
    std::optional<QString> m_address;
};

// Fetches one URL into one file; true when the file was written by a successful request.
bool DownloadAddress(const QString& url, const QString& file, const std::atomic<bool>* stop);

} // namespace traywatch
