#pragma once
// The sponsor banner: a small strip that slides down from the top edge of the screen when its
// sponsor entry is ready, rests there changing its text, then slides back up and frees itself.
#include "workerjob.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace hubdesk {

class Tsponsers : public QWidget {
    Q_OBJECT
public:
    explicit Tsponsers(QWidget* owner = nullptr);

    QLabel* Panel1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Runs when the banner is shown: the next sponsor entry, unless the pointer is at the top.
    void FormShow();
    void NextAd();
    void AdReady();
    // One step of Timer1 (every 5 ms).
    void Timer1Timer();

    int Top() const { return m_top; }
    int Counter() const { return m_counter; }
    int Step() const { return m_step; }
    bool Arrived() const { return m_arrived; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTop(int top);

    int m_counter = 0;
    int m_step = 0;
    bool m_arrived = false;
    int m_top = 0;
    bool m_sliding = false;
};

// Defers the banner's slide until it has ended; its run does nothing.
class TGetAdThread : public platform::WorkerJob {
    Q_OBJECT
protected:
    void Execute() override {}
};

// The main window's ShowSponsorBanner: the banner owned by owner, shown without taking the
// focus from the window that had it.
Tsponsers* ShowSponsorBanner(QWidget* owner);

// Texts of the resting banner.
QString OnlineTimeText(int minutesOnline);
QString MailWaitingText(int mailCount);

// The pointer's place on the screen. The seam lets tests put it anywhere; it returns the
// previous source (empty: the real pointer).
using PointerSource = std::function<QPoint()>;
PointerSource SetBannerPointerSource(PointerSource source);

} // namespace hubdesk
