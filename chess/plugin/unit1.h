#pragma once
// The chess window: one game between two users, each in their own window on their own machine.
// The window speaks only to its own main client's plug-in host, which carries its lines to the
// opponent's main client over the peer link. The inviter plays White, the invitee Black.
//
// Only the opponent speaks: moves, a new game, a refusal and a close count only when they come
// from the opponent, and the window is ready to play only for the buddy it invited. A move is
// sent exactly when the local user made it; an opponent's move is made only on the opponent's
// turn, so the two boards never differ.
#include "squares.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace platform {
class LineClient;
class LineSocket;
} // namespace platform

namespace chess {

class ChessBoardView;

// The application title: the key of the single instance.
inline const QString ChessTitle = QStringLiteral("Chess for Orvik\u00A9");
inline const QString ChessCaption = QStringLiteral("Chess for Orvik\u00AE");
inline const QString ExternalStartError =
    QStringLiteral("\rOrvik\u00A9 plugin extension file. Unable to execute externally.");
inline const QString NotConnectedText = QStringLiteral("No connection to Orvik.");
inline const QString ConnectionLostText = QStringLiteral("Connection to Orvik lost.");

// The plug-in host's port; tests point it at a host of their own.
quint16 PluginHostPort();
void SetPluginHostPort(quint16 port);

// Flashes a window's caption and taskbar button at an interval while it is on.
class TFlash : public QObject {
    Q_OBJECT
public:
    explicit TFlash(QWidget* window);
    bool Enabled() const;
    void SetEnabled(bool on);
    int Interval() const;
    void SetInterval(int ms);

signals:
    void OnFlash();

private:
    QWidget* m_window;
    QTimer* m_timer;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // firstParameter: the program's first command-line parameter, which holds the switches.
    explicit TForm1(const QString& firstParameter, QWidget* parent = nullptr);
    ~TForm1() override;

    ChessBoardView* ChessBrd1 = nullptr;
    QLabel* Panels[3] = {};
    QMenu* Game1 = nullptr;
    QAction* New1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Invite1 = nullptr;
    platform::LineClient* TextClient1 = nullptr;
    TFlash* Flash1 = nullptr;
    QTimer* Timer2 = nullptr;

    QString OwnLogin;
    QString PluginKey;
    QString OpponentName;
    bool WindowInactive = false;

    QString Panel(int index) const;
    // The hints of the Invite items, in menu order.
    QStringList InviteNames() const;
    QAction* InviteItem(const QString& name) const;
    bool IsInvitee() const;
    bool LocalPlaysWhite() const { return !IsInvitee(); }

    // Handlers, public so tests can drive them as the user would.
    void FormShow();
    void TextClient1Connect();
    void TextClient1LineReceived(const QByteArray& line);
    void UpdatePlayerPanels();
    void InviteOpponentClick(QAction* item);
    void New1Click();
    void About1Click();
    void Exit1Click();
    void Flash1Flash();
    void Timer2Timer();

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SendServerLine(const QByteArray& line);
    QByteArray PluginMessage(const QByteArray& data) const;
    void ReadPluginKey();
    void ReadLoginName();
    void SetPanel(int index, const QString& text);
    void NewBoard();
    void NewGame(bool announce);
    void OpponentMove(const QByteArray& line);
    void ChessBrd1LegalMove(Square from, Square to);
    void ChessBrd1Check(Square from, Square to);
    void ChessBrd1Mate(Square from, Square to);
    bool LocalMayDrop(Square from, Square to) const;
    bool FromOpponent(const QString& sender) const;
    void ConnectionDown(const QString& text);

    QString m_parameter;
    bool m_shown = false;
    // The buddy picked from the Invite menu; only his "ready" starts the game.
    QString m_invited;
    // The move being made is the opponent's, applied by the line handler.
    bool m_opponentMoving = false;
    // Counts games, so a mate box of an old game starts no new one.
    quint64 m_game = 0;
};

} // namespace chess
