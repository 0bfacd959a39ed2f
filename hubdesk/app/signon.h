#pragma once
// The sign-on window: the local user profiles under "my friends", the saved password, and the
// start of a session. It is the program's main form: "&Exit" here ends hubdesk.
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace platform {
class WindowEndpoint;
}

namespace hubdesk {

inline constexpr const char* NewUserItem = "<New User>";

// The warning at sign-on when the plug-in port, the peer port or both could not be opened
// (0 for one that listens); empty when both listen.
QString ClosedPortsText(quint16 pluginPort, quint16 peerPort);

// The user list: an editable drop-down that tells when its list is about to open.
class TUserCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void dropDown();
};

// The sign-on picture: reports clicks and button presses.
class TSplashPicture : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void pressed(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TSignon : public QWidget {
    Q_OBJECT
public:
    explicit TSignon(QWidget* parent = nullptr);
    ~TSignon() override;

    // Event handlers, named after their control and event.
    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void ComboBox1Change(const QString& text);
    void ComboBox1DropDown();
    // True when the key was handled (and so swallowed).
    bool ComboBox1KeyDown(int key);
    void Edit1Change(const QString& text);
    void AdSplashClick();
    void AdSplashMouseDown(Qt::MouseButton button);

    void FillUserList();
    void LoadUserPassword(const QString& name);
    void SaveUserProfile(const QString& name);
    void ShowNextSplash();

    // The controls, named as the form holds them.
    TSplashPicture* AdSplash = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TUserCombo* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;

    // The link of the current splash entry (the picture's hint).
    QString splashLink() const { return m_splashLink; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setCaption(const QString& caption);
    // ShowNextSplash in two steps: the entry shown, and the counter's next value written.
    int PickNextSplash();
    static void WriteSplashCounter(int next);
    // Work the window need not wait for: run once the window has been drawn, or after
    // WhenDrawnLimitMs when it is not drawn by then.
    static constexpr int WhenDrawnLimitMs = 1000;
    void WhenDrawn(std::function<void()> work);
    void RunWhenDrawn();
    void setPasswordBoxEnabled(bool enabled);
    void StartSession();
    qint64 WindowMessage(quint32 msg, qint64 wParam, qint64 lParam, const QString& text);

    QString m_splashLink;
    QList<std::function<void()>> m_whenDrawn;
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
};

// The program's sign-on window while it exists.
extern TSignon* Signon;

} // namespace hubdesk
