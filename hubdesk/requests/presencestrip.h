#pragma once
// The online/offline strip TForm13: a bar at the top centre of the screen that tells for ten
// seconds which buddies came online, or that one went offline. It never takes the focus.
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace hubdesk {

inline constexpr int PresenceStripShowMs = 10000;
inline constexpr int PresenceStripCharWidth = 6;
inline constexpr int PresenceStripHeight = 18;

// The strip's text after name came online (online) or went offline, given the text shown.
QString PresenceStripText(const QString& shown, const QString& name, bool online);
// Lower case of the letters A to Z only.
QString LowerAsciiLetters(const QString& text);

class TForm13 : public QWidget {
    Q_OBJECT
public:
    explicit TForm13(QWidget* owner = nullptr);

    QLabel* Panel1 = nullptr;
    QTimer* Timer1 = nullptr;

    void ShowPresenceStrip(const QString& name, bool online);
    void Timer1Timer();
    QString Text() const;
    // yellow while names come online, white for one gone offline
    QColor Colour() const;
};

} // namespace hubdesk
