#include "signon.h"

#include "windowwiring.h"

#include "common/profiles.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "dialogs/setup.h"
#include "guide/guidesession.h"
#include "news/ticker.h"
#include "reminders/tasks.h"
#include "mainwindow/mainwindow.h"
#include "plugins/plugincatalogue.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "picturefile.h"
#include "rendezvous.h"
#include "scramble.h"
#include "shellopen.h"
#include "windowhelpers.h"
#include "titles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace hubdesk {

TSignon* Signon = nullptr;

namespace {

const char* const UnknownAccountQuestion =
    "\rIf this account name is already registered click YES to signon, or click NO to create a "
    "new account name.";

// The window's look is set through palettes and fonts, not style sheets: the style-sheet
// engine would be loaded and run at start-up for these few colours.

QToolButton* MakeSpeedButton(QWidget* parent, const QString& text, Qt::GlobalColor colour, bool bold)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    // The disabled look stays the style's grey, so a button that cannot be used shows it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, colour);
    button->setPalette(palette);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
    return button;
}

} // namespace

void TUserCombo::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

void TSplashPicture::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->button());
    QLabel::mousePressEvent(event);
}

void TSplashPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

TSignon::TSignon(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Signon"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(200, 344);
    setAutoFillBackground(true);

    AdSplash = new TSplashPicture(this);
    AdSplash->setObjectName(QStringLiteral("AdSplash"));
    AdSplash->setGeometry(0, 0, 200, 175);
    AdSplash->setAlignment(Qt::AlignCenter);
    AdSplash->setAutoFillBackground(true);
    QPalette splash = AdSplash->palette();
    splash.setColor(QPalette::Window, Qt::black);
    AdSplash->setPalette(splash);

    Label1 = new QLabel(QStringLiteral("User Name"), this);
    Label1->setGeometry(14, 183, 172, 16);
    ComboBox1 = new TUserCombo(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable through its own line edit: setEditable() would also build the drop-down list
    // now, which is built anyway when the list is first opened, and looks the same.
    ComboBox1->setLineEdit(new QLineEdit(ComboBox1));
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(10);
    ComboBox1->setGeometry(14, 199, 172, 24);
    ComboBox1->setCompleter(nullptr);

    Label2 = new QLabel(QStringLiteral("Password"), this);
    Label2->setGeometry(14, 228, 172, 16);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(15);
    platform::MakeAsteriskPasswordBox(Edit1);
    Edit1->setGeometry(14, 244, 172, 24);
    // White while it can be typed in, in the button face colour while it cannot.
    QPalette box = Edit1->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        box.setColor(group, QPalette::Base, Qt::white);
    box.setColor(QPalette::Disabled, QPalette::Base, box.color(QPalette::Active, QPalette::Button));
    Edit1->setPalette(box);

    CheckBox1 = new QCheckBox(QStringLiteral("Save Password"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(14, 271, 172, 20);
    CheckBox1->setEnabled(false);

    SpeedButton1 = MakeSpeedButton(this, QStringLiteral("&Sign on"), Qt::blue, true);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(10, 296, 64, 24);
    SpeedButton3 = MakeSpeedButton(this, QStringLiteral("&Setup"), Qt::black, false);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setGeometry(74, 296, 58, 24);
    SpeedButton2 = MakeSpeedButton(this, QStringLiteral("&Exit"), Qt::red, false);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(132, 296, 58, 24);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(0, 324, 200, 18);
    Label3->setAlignment(Qt::AlignCenter);

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, CheckBox1);

    connect(ComboBox1, &QComboBox::editTextChanged, this, &TSignon::ComboBox1Change);
    connect(ComboBox1, &TUserCombo::dropDown, this, &TSignon::ComboBox1DropDown);
    connect(Edit1, &QLineEdit::textChanged, this, &TSignon::Edit1Change);
    connect(Edit1, &QLineEdit::returnPressed, this, &TSignon::SpeedButton1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TSignon::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TSignon::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TSignon::SpeedButton3Click);
    connect(AdSplash, &TSplashPicture::clicked, this, &TSignon::AdSplashClick);
    connect(AdSplash, &TSplashPicture::pressed, this, &TSignon::AdSplashMouseDown);
    ComboBox1->installEventFilter(this);
    if (ComboBox1->lineEdit())
        ComboBox1->lineEdit()->installEventFilter(this);

    // Centred on the screen, with no taskbar button of its own.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    platform::MakeToolWindow(this);

    m_endpoint = std::make_unique<platform::WindowEndpoint>(QString(), platform::RankWindow, this);
    m_endpoint->setHandler([this](quint32 msg, qint64 wParam, qint64 lParam, const QString& text) {
        return WindowMessage(msg, wParam, lParam, text);
    });

    FormCreate();
}

TSignon::~TSignon()
{
    if (Signon == this)
        Signon = nullptr;
}

void TSignon::setCaption(const QString& caption)
{
    setWindowTitle(caption);
    // The caption is the title other programs find this window by.
    m_endpoint->setTitle(caption);
}

qint64 TSignon::WindowMessage(quint32, qint64, qint64, const QString&)
{
    // The sign-on window takes no action on the private message: a hand-over posted while
    // nobody is signed on is dropped.
    return 0;
}

void TSignon::FormCreate()
{
    const orvik::IniFile ini(HubdeskIni);
    const QString install = ini.readString("main", "install", "c:\\orvik");
    const QString program = orvik::JoinPath(orvik::FromWindowsPath(install), QStringLiteral("traywatch.exe"));
    // Once the window is drawn: a second program starting beside this one would hold back the
    // window the user waits for. Our titles are registered by then, so the agent finds this
    // client and does not start another.
    WhenDrawn([program] {
        // Quoted, so an install folder with blanks still names the program.
        RunProgram('"' + program + '"');
    });
}

void TSignon::WhenDrawn(std::function<void()> work)
{
    m_whenDrawn.append(std::move(work));
    // A window that is never drawn (never exposed) does not keep the work back for good.
    QTimer::singleShot(WhenDrawnLimitMs, this, &TSignon::RunWhenDrawn);
}

void TSignon::RunWhenDrawn()
{
    const QList<std::function<void()>> work = std::exchange(m_whenDrawn, {});
    for (const std::function<void()>& w : work)
        w();
}

bool TSignon::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // From the event loop, once the drawing has gone to the screen.
    if (event->type() == QEvent::Paint && !m_whenDrawn.isEmpty())
        QTimer::singleShot(0, this, &TSignon::RunWhenDrawn);
    return handled;
}

void TSignon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSignon::FormShow()
{
    if (Edit1->isEnabled())
        Edit1->setFocus();
    QDir().mkdir(orvik::JoinPath(orvik::GetWindowsFolder(), QStringLiteral("temp")));
    // The counter is written once the window is drawn: the write waits for the disk, and
    // nothing in the window depends on it.
    const int nextSplash = PickNextSplash();
    WhenDrawn([nextSplash] { WriteSplashCounter(nextSplash); });
    FillUserList();
    setCaption(orvik::SignOnTitle);
}

void TSignon::closeEvent(QCloseEvent* event)
{
    // Closing the main form (another program's close message) ends the program, as "&Exit" does.
    event->accept();
    QCoreApplication::quit();
}

void TSignon::setPasswordBoxEnabled(bool enabled)
{
    Edit1->setEnabled(enabled);
}

void TSignon::FillUserList()
{
    const orvik::IniFile ini(HubdeskIni);
    const QString lastUser = ini.readString("MAIN", "userLoginName", NewUserItem);
    ClientVersion = ShortText(ini.readString("MAIN", "Version", "Unknown"));
    Label3->setText(QStringLiteral("Version ") + ClientVersion);

    {
        // Filling the list is no choice of the user's.
        const QSignalBlocker blocker(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItem(QString::fromLatin1(NewUserItem));
        ComboBox1->addItems(ListProfiles());
        // The folder spelt exactly as the last user; another spelling only when there is none,
        // since "ann" and "Ann" are two profiles here.
        int index = ComboBox1->findText(lastUser, Qt::MatchExactly | Qt::MatchCaseSensitive);
        for (int i = 0; index < 0 && i < ComboBox1->count(); ++i) {
            if (ComboBox1->itemText(i).compare(lastUser, Qt::CaseInsensitive) == 0)
                index = i;
        }
        // "<New User>" has no password and nothing to set up, whether it is the last user (a
        // first start) or stands in for one that is no longer listed. A listed profile leaves
        // the password box and Setup as they are.
        ComboBox1->setCurrentIndex(index < 0 ? 0 : index);
        if (ComboBox1->currentIndex() == 0) {
            setPasswordBoxEnabled(false);
            SpeedButton3->setEnabled(false);
        }
        ComboBox1->setEditText(ComboBox1->itemText(ComboBox1->currentIndex()));
    }
    LoadUserPassword(ComboBox1->currentText());
}

void TSignon::LoadUserPassword(const QString& name)
{
    const orvik::IniFile userDat(UserDatPath(name), orvik::FileAccess::OwnerOnly);
    const QString stored = userDat.readString("user", "password");
    const bool save = userDat.readBool("user", "Save", false);
    LoginPassword = ShortText(stored);
    Edit1->clear();
    if (save) {
        try {
            Edit1->setText(orvik::DecodePassword(stored));
        } catch (const orvik::ConversionError& error) {
            // A damaged user.dat: say so, leave the box empty and go on showing the window.
            platform::MessageBox(QString::fromUtf8(error.what()), orvik::ClientTitle,
                                 platform::BoxKind::Error, platform::BoxButtons::Ok, this);
        }
    }
    CheckBox1->setChecked(save);
    CheckBox1->setEnabled(save);
}

void TSignon::ShowNextSplash()
{
    WriteSplashCounter(PickNextSplash());
}

void TSignon::WriteSplashCounter(int next)
{
    orvik::IniFile(HubdeskIni).writeInteger("MAIN", "lastSplash", next);
}

int TSignon::PickNextSplash()
{
    const orvik::IniFile ini(HubdeskIni);
    const QString install = orvik::FromWindowsPath(ini.readString("MAIN", "install"));
    int n = ini.readInteger("MAIN", "lastSplash", 0) % 256;
    // Without an install folder there is no ads index (and no folder to look in).
    const QString adsPath = install.trimmed().isEmpty() ? QString()
                                                        : orvik::JoinPath(install, QStringLiteral("ads/ads.idx"));
    const auto splashEntry = [&](int key) {
        return adsPath.isEmpty() ? QString() : orvik::IniFile(adsPath).readString("splash", QString::number(key));
    };
    QString entry = splashEntry(n);
    if (entry.isEmpty()) {
        n = 0;
        entry = splashEntry(0);
    }
    if (!entry.isEmpty()) {
        const qsizetype caret = entry.indexOf('^');
        m_splashLink = caret < 0 ? entry : entry.mid(caret + 1);
        AdSplash->setToolTip(m_splashLink);
        AdSplash->setCursor(Qt::PointingHandCursor);
    }
    const QPixmap picture = platform::LoadPicture(orvik::FindIgnoringCase(
        orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/sigonlogo.bmp"))));
    if (!picture.isNull())
        AdSplash->setPixmap(picture);
    return (n + 1) % 256;
}

void TSignon::AdSplashClick()
{
    // The link comes from the service's ads index: a web page, nothing else.
    if (!m_splashLink.isEmpty())
        platform::OpenUrl(m_splashLink.trimmed(), platform::UrlUse::Link);
}

void TSignon::AdSplashMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        ShowNextSplash();
}

void TSignon::ComboBox1Change(const QString& text)
{
    if (text != QLatin1String(NewUserItem)) {
        SpeedButton3->setEnabled(true);
        setPasswordBoxEnabled(true);
        LoadUserPassword(text);
    } else {
        Edit1->clear();
        setPasswordBoxEnabled(false);
        CheckBox1->setChecked(false);
        CheckBox1->setEnabled(false);
        SpeedButton3->setEnabled(false);
    }
}

void TSignon::ComboBox1DropDown()
{
    FillUserList();
    const QString text = ComboBox1->currentText();
    if (text != QLatin1String(NewUserItem)) {
        setPasswordBoxEnabled(true);
        LoadUserPassword(text);
    } else {
        Edit1->clear();
        setPasswordBoxEnabled(false);
        CheckBox1->setChecked(false);
        CheckBox1->setEnabled(false);
    }
}

void TSignon::Edit1Change(const QString& text)
{
    if (!text.isEmpty()) {
        CheckBox1->setEnabled(true);
        setPasswordBoxEnabled(true);
    } else {
        CheckBox1->setEnabled(false);
    }
}

bool TSignon::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == ComboBox1 || watched == ComboBox1->lineEdit())) {
        if (ComboBox1KeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TSignon::ComboBox1KeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return false;
    const QString name = ComboBox1->currentText();
    if (name == QLatin1String(NewUserItem))
        return false;
    const int index = ComboBox1->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index <= 0)
        return false;
    const QLineEdit* edit = ComboBox1->lineEdit();
    if (!edit || edit->selectedText() != name)
        return false;

    platform::MessageBeep();
    const QString question = QStringLiteral("\rDelete the user ") + name.toUpper()
                             + QStringLiteral(" from your system. Are you sure (y/n)?");
    if (platform::MessageBox(question, orvik::ClientTitle, platform::BoxKind::Warning,
                             platform::BoxButtons::YesNo, this)
        != platform::BoxResult::Yes)
        return true;
    {
        const QSignalBlocker blocker(ComboBox1);
        ComboBox1->removeItem(index);
    }
    Edit1->clear();
    CheckBox1->setChecked(false);
    DeleteProfile(name);
    // The deleted name is gone from the list; "<New User>" is what is left to choose.
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setEditText(ComboBox1->itemText(0));
    return true;
}

void TSignon::SpeedButton1Click()
{
    if (ComboBox1->currentText() != QLatin1String(NewUserItem)
        && !QFile::exists(orvik::FindIgnoringCase(UserDatPath(ComboBox1->currentText())))) {
        if (platform::MessageBox(QString::fromLatin1(UnknownAccountQuestion),
                                 orvik::ClientTitle, platform::BoxKind::Confirmation,
                                 platform::BoxButtons::YesNo, this)
            == platform::BoxResult::No) {
            // Only a selection, not a choice: the typed password stays for the new account.
            const QSignalBlocker blocker(ComboBox1);
            ComboBox1->setCurrentIndex(0);
            ComboBox1->setEditText(ComboBox1->itemText(0));
        }
    }
    if (ComboBox1->currentText() == QLatin1String(NewUserItem)) {
        RunProgram(QStringLiteral("joinwiz.exe"));
        return;
    }
    LoginName = ComboBox1->currentText().trimmed();
    if (LoginName.isEmpty()) {
        platform::MessageBeep();
        activateWindow();
        return;
    }
    if (Edit1->text().trimmed().isEmpty()) {
        platform::MessageBeep();
        Edit1->setFocus();
        return;
    }
    const QString nameError = UserNameError(LoginName);
    if (!nameError.isEmpty()) {
        platform::MessageBox(nameError, orvik::ClientTitle, platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
        ComboBox1->setFocus();
        return;
    }
    SaveUserProfile(LoginName);
    hide();
    StartSession();
}

void TSignon::SaveUserProfile(const QString& name)
{
    LoginPassword = ShortText(orvik::EncodePassword(Edit1->text().toLower().trimmed()));
    const QString friends = FriendsFolder();
    const QString user = orvik::JoinPath(friends, name);
    orvik::ForceFolders(user);
    for (const char* sub : {"messages", "tasks", "mail"})
        QDir().mkdir(orvik::JoinPath(user, QString::fromLatin1(sub)));
    orvik::IniFile userDat(UserDatPath(name), orvik::FileAccess::OwnerOnly);
    userDat.writeString("user", "password", LoginPassword);
    userDat.writeBool("user", "Save", CheckBox1->isChecked());
    orvik::IniFile(HubdeskIni).writeString("MAIN", "userLoginName", name);
}

QString ClosedPortsText(quint16 pluginPort, quint16 peerPort)
{
    if (!pluginPort && !peerPort)
        return {};
    const QString ports = pluginPort && peerPort
        ? QStringLiteral("Ports %1 and %2 could not be opened; another program may be using them.")
              .arg(pluginPort)
              .arg(peerPort)
        : QStringLiteral("Port %1 could not be opened; another program may be using it.")
              .arg(peerPort ? peerPort : pluginPort);
    QString text = QStringLiteral("\r") + ports;
    if (peerPort)
        text += QStringLiteral(" Your buddies cannot reach you.");
    if (pluginPort)
        text += QStringLiteral(" Plug-ins such as chess cannot connect.");
    return text + QStringLiteral(" Close that program, then sign on again.");
}

void TSignon::StartSession()
{
    // The main window belongs to this window, which it brings back when it closes.
    auto* mainWindow = CreateMainWindow(this);
    // With the main window as owner: the Guide side bar.
    CreateGuide(mainWindow);
    // With the main window as owner: the online/offline strip, the away-message pop-up and the
    // away-message dialog (whose message list loads at once).
    CreatePresenceWindows(mainWindow);
    mainWindow->SetCaption(orvik::ClientTitle);
    // The session goes on without a port another program holds; the user is told below.
    mainWindow->StartServers();
    const QString closedPorts =
        ClosedPortsText(mainWindow->PluginServer->isListening() ? 0 : mainWindow->PluginServer->port(),
                        mainWindow->PipeServer->isListening() ? 0 : mainWindow->PipeServer->port());

    LoginRunning = false;
    AwayMode = false;
    mainWindow->ClearSearchBox();
    mainWindow->Link->Model().FriendsList().clear();

    ResetSession(mainWindow);
    LoadClientSettings();

    // The plug-in catalogue: its items in the buddy menu, the plug-ins marked autostart started.
    LoadPlugins(mainWindow->PopupMenu2);
    // Then the news hooks and the ticker.
    CreateNewsAndTicker(mainWindow);

    // The buddies of the user now signed on, from his contact files into a fresh list (which
    // marks every one offline), and the view painted with them.
    mainWindow->Link->LoadBuddies(true);
    mainWindow->frCanvas1->RefreshBuddyList();

    // The Guide tree: its categories, then the reminders and the news sources.
    BuildGuide();
    ReloadTicker();

    // Showing it loads the skin and asks traywatch to check the connection.
    mainWindow->show();
    platform::BringToFront(mainWindow);

    // The reminders are tested once for due ones.
    CheckReminders();

    setCaption(QString());
    hide();

    if (!closedPorts.isEmpty())
        platform::MessageBox(closedPorts, orvik::ClientTitle, platform::BoxKind::Warning,
                             platform::BoxButtons::Ok, mainWindow);
}

void TSignon::SpeedButton2Click()
{
    QCoreApplication::quit();
}

void TSignon::SpeedButton3Click()
{
    if (ComboBox1->currentText() == QLatin1String(NewUserItem))
        return;
    LoadClientSettings();
    LoginName = ComboBox1->currentText();
    TSetup setup;
    setup.exec();
}

} // namespace hubdesk
