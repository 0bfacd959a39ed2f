// The main window driven whole: its skin, place and outline, docking, the lock, the buttons
// through real mouse clicks, the search box, the status line, dropped files, the message to
// traywatch and the end of a session; and the buddies joined to it: the peer link on its
// server (raw TCP peers on loopback), the buddy view and menu, and the heartbeat's walks.
#include "mainwindow/heartbeat.h"
#include "app/windowwiring.h"
#include "mainwindow/mainwindow.h"
#include "skin/skingeometry.h"
#include "skinfixtures.h"
#include "skin/skinregion.h"

#include "app/signon.h"
#include "dialogs/setup.h"
#include "session/login.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "buddies/buddymenu.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "buddies/tbuddy.h"

#include "services/mailcheck.h"
#include "services/mailhooks.h"
#include "services/portalmenu.h"
#include "transfer/filetransfer.h"

#include "folders.h"
#include "inifile.h"
#include "linesocket.h"
#include "printers.h"
#include "recorders.h"
#include "registry.h"
#include "rendezvous.h"
#include "scramble.h"
#include "scriptedboxes.h"
#include "suitedirs.h"
#include "waitfor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace hubdesk;

namespace {

const QString Title = QString::fromUtf8("ORVIK\u00AE");
const QString Assets = QStringLiteral(ORVIK_SKIN_ASSETS);

using testsupport::WaitFor;

QSize Screen()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

void CopyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

// One end of a raw TCP connection to the window, speaking the peer line by hand: lines go out
// with CR LF and come in without it. Every wait serves the event loop, so the window runs.
class RawPeer {
public:
    explicit RawPeer(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }
    explicit RawPeer(QTcpSocket* accepted) : m_accepted(accepted) {}
    QTcpSocket& socket() { return m_accepted ? *m_accepted : m_socket; }
    bool isConnected() { return socket().state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& line)
    {
        socket().write(line + "\r\n");
        socket().flush();
    }
    std::optional<QByteArray> readLine(int ms = 5000)
    {
        const auto complete = [this] {
            m_buffer += socket().readAll();
            return m_buffer.contains('\n');
        };
        if (!complete() && !WaitFor(complete, ms))
            return std::nullopt;
        const qsizetype end = m_buffer.indexOf('\n');
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }
    // Nothing arrives within ms.
    bool silentFor(int ms)
    {
        QTest::qWait(ms);
        m_buffer += socket().readAll();
        return m_buffer.isEmpty();
    }
    bool waitForDisconnect(int ms = 5000)
    {
        return WaitFor([this] {
            m_buffer += socket().readAll();
            return socket().state() == QAbstractSocket::UnconnectedState;
        }, ms);
    }

private:
    QTcpSocket m_socket;
    std::unique_ptr<QTcpSocket> m_accepted;
    QByteArray m_buffer;
};

QByteArray PeerLine(const QString& command, const QString& sender, const QString& a = {}, const QString& b = {})
{
    return BuildPeerLine(command, sender, a, b);
}

// The colours a painted row's name is written in (the black ground left out).
QSet<QRgb> NameColours(const QImage& image, const Tbuddy& entry)
{
    QSet<QRgb> colours;
    for (int y = std::max(entry.TextTop, 0); y < entry.TextTop + entry.LineHeight && y < image.height(); ++y) {
        for (int x = entry.TextLeft; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y) & 0xFFFFFF;
            if (colour != 0)
                colours.insert(colour);
        }
    }
    return colours;
}
QSet<QRgb> Colour(TColor colour)
{
    return {ToQColor(colour).rgb() & 0xFFFFFF};
}

// What the view shows equals the painted list from the scroll offset, over the list's width.
::testing::AssertionResult ViewShowsTheList(TForm1* form)
{
    const QImage shown = form->frCanvas1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& list = form->BuddyImage;
    const int height = std::min(shown.height(), list.height() - int(BuddyScrollTop));
    if (height <= 0 || shown.width() < list.width())
        return ::testing::AssertionFailure() << "nothing to compare";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < list.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (list.pixel(x, y + BuddyScrollTop) & 0xFFFFFF))
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// A skin whose buttons and areas lie where the tests want them, in the solid fixture faces.
const QByteArray PlainSkin = "[Header]\nSkinName=plain\n"
                             "[Window.screen]\nLeft=10\nTop=200\nRight=120\nBottom=400\n"
                             "[Window.filterBox]\nLeft=10\nTop=430\nRight=100\nBottom=446\n"
                             "[Window.statusbar]\nLeft=10\nTop=456\nRight=120\nBottom=472\n"
                             "[Drag.area]\nLeft=0\nTop=0\nRight=130\nBottom=30\n"
                             "[button.guide]\nLeft=10\nTop=40\nRight=60\nBottom=60\n"
                             "[button.web.buddies]\nLeft=10\nTop=70\nRight=60\nBottom=90\nstate=1\n"
                             "[button.away]\nLeft=70\nTop=70\nRight=120\nBottom=90\nstate=1\n"
                             "[button.scrollup]\nLeft=10\nTop=185\nRight=120\nBottom=195\n"
                             "[button.scrolldown]\nLeft=10\nTop=405\nRight=120\nBottom=415\n"
                             "[button.help]\nLeft=10\nTop=100\nRight=60\nBottom=120\n"
                             "[button.exit]\nLeft=40\nTop=110\nRight=120\nBottom=130\n";

// The Properties dialog runs modally: while this lives, each one that shows is cancelled at once
// and counted.
struct SetupCloser {
    SetupCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* setup = qobject_cast<hubdesk::TSetup*>(QApplication::activeModalWidget())) {
                ++shown;
                setup->done(QDialog::Rejected);
            }
        });
        timer.start();
    }
    QTimer timer;
    int shown = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    SetupCloser setups;
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    platform::ShellRecorder shell;
    platform::SoundRecorder sounds;
    std::unique_ptr<QWidget> owner;
    QPointer<TForm1> form;
    ServerPlace previousServers;

    void SetUp() override
    {
        previousServers = SetServerPlace({"127.0.0.1", 0, 0});
        for (const char* name : {"active/main.bmp", "active/main_click.bmp", "active/main_disabled.bmp",
                                 "active/skin.inf", "default16color.skn"})
            CopyFile(Assets + "/" + name, skinFile(name));
        for (int n = 1; n <= 16; ++n)
            dirs.writeProgramFile("assets/sounds/" + SoundFileName(n), "RIFF");
        dirs.writeProgramFile("servers.ini", "[servers]\r\n0=svc.example\r\n[ContentHost]\r\n0=http://content.example\r\n");
        dirs.writeProgramFile("Channels.ini", "[Settings]\r\nSound=1\r\n");
        LoadClientSettings();
        LoginName = "Ann";
        LoginPassword = orvik::EncodePassword("pw");
        LocalAddress = "10.1.2.3";
        LoggedIn = LoggingIn = AwayMode = Connected = LoginRunning = false;
        BuddyScrollTop = 0;
        SelectedBuddy = nullptr;
        NavigateCount = 0;
    }

    void TearDown() override
    {
        delete form.data();
        owner.reset();
        SetColorDepthSource({});
        SetServerPlace(previousServers);
        SelectedBuddy = nullptr;
        // Every browser opener has ended before the recorder goes.
        WaitFor([] { return NavigateCount == 0; });
    }

    QString skinFile(const QString& name) const { return dirs.programFile("skins/" + name); }

    void open()
    {
        owner = std::make_unique<QWidget>();
        form = CreateMainWindow(owner.get());
        form->SetCaption(Title);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void openWithSkin(const QByteArray& skinInf, int width = 130, int height = 486)
    {
        QDir(dirs.programFile("skins/active")).removeRecursively();
        skintest::WriteSkin(dirs.programFile("skins/active"), skinInf, width, height);
        open();
    }

    TOrvikButton* button(const char* name) const { return form->SkinButtons.FindSkinButton(name); }
    QPoint centre(const char* name) const
    {
        const TOrvikButton* b = button(name);
        return b ? b->Bounds().ToQRect().center() : QPoint(-1, -1);
    }
    void click(const char* name, Qt::MouseButton mouse = Qt::LeftButton)
    {
        QTest::mouseClick(form, mouse, {}, centre(name));
    }
    // Which face a button shows on the form face.
    QString face(const char* name) const
    {
        const QRect r = button(name)->Bounds().ToQRect();
        const QImage shown = form->Faces.FaceBitmap.copy(r);
        if (shown == form->Faces.NormalFaces.copy(r))
            return "normal";
        if (shown == form->Faces.PressedFaces.copy(r))
            return "pressed";
        if (shown == form->Faces.DisabledFaces.copy(r))
            return "disabled";
        return "mixed";
    }
    int played(const QString& file) const
    {
        int n = 0;
        for (const auto& p : sounds.played())
            n += QFileInfo(p.path).fileName() == file;
        return n;
    }
    QStringList openedUrls()
    {
        EXPECT_TRUE(WaitFor([] { return NavigateCount == 0; }));
        return shell.urls();
    }
    QPoint home() const { return QPoint(Screen().width() - form->width() - 20, Screen().height() / 2 - form->height() / 2); }

    // --- buddies ---
    QString contactPath(const QString& name) const
    {
        return orvik::JoinPath(orvik::UserFolder(LoginName), name + ".cnt");
    }
    void addContact(const QString& name, const QByteArray& keys = {}) const
    {
        SuiteDirs::writeFile(contactPath(name), "[Friend]\r\nUserID=" + name.toLatin1() + "\r\n" + keys);
    }
    QString contactValue(const QString& name, const char* key) const
    {
        return orvik::IniFile(contactPath(name)).readString("Friend", key);
    }
    Tbuddy* buddy(const QString& name) const { return form->Link->Model().FindBuddy(name); }
    // The window as sign-on leaves it, logged in and connected: its servers on loopback, the
    // buddies of the contact files loaded and painted, the buddy view shown.
    void openLoggedIn()
    {
        UserEmail = "ann@example.com";
        open();
        ASSERT_TRUE(form->StartServers());
        form->Link->LoadBuddies(true);
        form->frCanvas1->RefreshBuddyList();
        LoggedIn = Connected = true;
        click("button.web.buddies");
        ASSERT_TRUE(form->Panel2->isVisible());
    }
    // Every change of the list has been painted.
    bool painted() const
    {
        return WaitFor([this] { return !form->frCanvas1->RefreshPending(); });
    }
    // The pointer onto a point of the buddy view. Qt drops a move to where the pointer already
    // is, and an earlier test may have left it there: it passes over the corner first.
    void hover(const QPoint& point) const
    {
        QTest::mouseMove(form->frCanvas1, QPoint(0, 0));
        QTest::mouseMove(form->frCanvas1, point);
    }
    // A listed buddy's hello on a connection of his own, accepted.
    std::unique_ptr<RawPeer> online(const QString& name)
    {
        auto peer = std::make_unique<RawPeer>(form->PipeServer->port());
        EXPECT_TRUE(peer->isConnected());
        peer->send(PeerLine("inf", name, name + "@example.com", LoginName));
        EXPECT_EQ(peer->readLine(), OneByteAnswer(HelloAccepted)) << name.toStdString();
        EXPECT_TRUE(WaitFor([&] { return buddy(name) && buddy(name)->Online; })) << name.toStdString();
        return peer;
    }
    // What the window sends every online buddy once a heartbeat minute.
    QByteArray ping() const { return PeerLine("ping", LoginName, UserEmail); }
    // The next line that is not a ping.
    std::optional<QByteArray> nextStatus(RawPeer& peer)
    {
        std::optional<QByteArray> line;
        do
            line = peer.readLine();
        while (line && *line == ping());
        return line;
    }
    // Nothing but pings within ms.
    bool onlyPings(RawPeer& peer, int ms = 100)
    {
        QTest::qWait(ms);
        while (const std::optional<QByteArray> line = peer.readLine(0))
            if (*line != ping())
                return false;
        return true;
    }
    // The buddy's line seen by the window: his countdown is full again.
    bool speaks(RawPeer& peer, const QString& name)
    {
        buddy(name)->KeepAlive = 1;
        peer.send(PeerLine("ping", name));
        return WaitFor([&] { return buddy(name)->KeepAlive == OnlineKeepAlive; });
    }
};

} // namespace

TEST_F(MainWindowTest, TakesTheSkinsSizeAndOutlineAtItsHomePlace)
{
    open();
    const QImage main(skinFile("active/main.bmp"));
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(form->size(), main.size());
    EXPECT_EQ(form->pos(), home());
    EXPECT_EQ(int(HomeLeft), Screen().width() - main.width() - 20);

    // Shaped: the outline is exactly the pixels that are not the transparent colour.
    const auto region = CreateSkinRegion(main.convertToFormat(QImage::Format_RGB32), QColor(255, 0, 255), 0);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(form->mask(), *region);
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));

    // Frameless, above other windows, without a taskbar button, belonging to its owner.
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(form->parentWidget(), owner.get());
    EXPECT_EQ(form->minimumSize(), QSize(130, 372));
    EXPECT_EQ(form->maximumWidth(), 130);

    // The parts sit where skin.inf puts them, and the face shows through elsewhere.
    const orvik::IniFile inf(skinFile("active/skin.inf"));
    const auto bounds = [&](const char* section) { return ReadSkinRect(inf, section).ToQRect(); };
    EXPECT_EQ(form->Panel1->geometry(), bounds("Window.screen"));
    EXPECT_EQ(form->Panel2->geometry(), bounds("Window.screen"));
    EXPECT_EQ(form->filter->geometry(), bounds("Window.filterBox"));
    EXPECT_EQ(form->StatusBar1->geometry(), bounds("Window.statusbar"));
    EXPECT_EQ(form->DragArea, ReadSkinRect(inf, "Drag.area"));
    EXPECT_TRUE(form->Panel1->isVisible());
    EXPECT_TRUE(form->Panel2->isHidden());
    EXPECT_TRUE(form->StatusBar1->isHidden());
    EXPECT_EQ(form->StatusBar1->text(), "Connecting...");
    EXPECT_EQ(form->ChnName->text(), "CONNECTING...");
    const QImage shot = form->grab().toImage();
    const QPoint facePoint = centre("button.guide");
    EXPECT_EQ(shot.pixel(facePoint), main.pixel(facePoint));

    // The skin's display colours (skin.inf writes $00BBGGRR).
    const QColor text = SkinColor(quint32(inf.readInteger("skin.data", "DisplayTextColor", 0)));
    const QColor background = SkinColor(quint32(inf.readInteger("skin.data", "DisplayBkgrdColor", 0)));
    EXPECT_EQ(form->ChnPanel->palette().color(QPalette::Window), background);
    EXPECT_EQ(form->Time->palette().color(QPalette::Window), background);
    EXPECT_EQ(form->ChnName->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(form->Shape1->palette().color(QPalette::Window), text);
    EXPECT_EQ(form->NameCaptionColor, SkinColor(quint32(inf.readInteger("skin.data", "NameCaptionColor", 0))));

    // Other programs find it by its title, before the hidden application window of that name.
    platform::WindowEndpoint applicationWindow(Title, platform::RankApplicationWindow);
    const auto found = platform::FindWindow(Title);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->rank, platform::RankTopMostWindow);
    EXPECT_EQ(platform::WindowClientSize(*found), main.size());
    EXPECT_EQ(Form1, form.data());
    EXPECT_EQ(Form1View(), static_cast<MainWindowView*>(form.data()));
}

TEST_F(MainWindowTest, ASkinWithoutItsSettingsGetsTheDefaults)
{
    // A 20 x 20 face and a skin.inf without [Drag.area] or colours.
    openWithSkin("[button.exit]\nLeft=100\nTop=10\nRight=120\nBottom=30\n", 20, 20);
    EXPECT_EQ(form->size(), QSize(130, 486));
    EXPECT_EQ(form->pos(), home());
    // Dragged by its top 40 pixels over its whole width.
    EXPECT_EQ(form->DragArea, (SkinRect{0, 0, 130, 40}));
    EXPECT_EQ(form->NameCaptionColor, QColor(0, 0, 255));
    EXPECT_EQ(form->ChnPanel->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(form->Time->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    // The outline is the face's pixels; the face holds no transparent colour.
    EXPECT_TRUE(form->mask().xored(QRegion(0, 0, 20, 20)).isEmpty());

    // button.exit lies in the drag area: a click there moves nothing and ends nothing.
    click("button.exit");
    EXPECT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(played("roll.wav"), 0);
}

TEST_F(MainWindowTest, TheDragAreaMovesTheWindow)
{
    openWithSkin(PlainSkin);
    const QPoint start = form->pos();
    QTest::mousePress(form, Qt::LeftButton, {}, QPoint(50, 15));
    QTest::mouseMove(form, QPoint(30, 25));
    QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(form->pos(), start + QPoint(-20, 10));
    EXPECT_EQ(played("roll.wav"), 0);

    // A press outside it moves nothing.
    const QPoint moved = form->pos();
    QTest::mousePress(form, Qt::LeftButton, {}, QPoint(65, 150));
    QTest::mouseMove(form, QPoint(10, 150));
    QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(10, 150));
    EXPECT_EQ(form->pos(), moved);
}

TEST_F(MainWindowTest, ABrokenSkinLeavesTheWindowAsItWas)
{
    open();
    const QRegion mask = form->mask();
    const QImage face = form->Faces.FaceBitmap;
    QFile::remove(skinFile("active/main_click.bmp"));
    skintest::WriteFile(skinFile("active/skin.inf"), "[Window.screen]\nLeft=0\nTop=0\nRight=20\nBottom=20\n");
    form->LoadSkin();
    EXPECT_EQ(form->size(), QSize(130, 486));
    EXPECT_EQ(form->mask(), mask);
    EXPECT_EQ(form->Faces.FaceBitmap, face);
    EXPECT_NE(form->Panel1->geometry(), QRect(0, 0, 20, 20));
    EXPECT_FALSE(form->SkinLoading);
    EXPECT_EQ(form->SkinButtons.SkinButtons().size(), 18u);
}

TEST_F(MainWindowTest, OnA256ColourScreenTheSixteenColourSkinTakesOver)
{
    SetColorDepthSource([] { return 8; });
    open();
    // The package replaced the active skin, and its faces are the window's.
    EXPECT_EQ(ReadSkinName(skinFile("active/skin.inf")), "default16color");
    const QImage sixteen = QImage(skinFile("active/main.bmp")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(form->Faces.NormalFaces, sixteen);
    EXPECT_EQ(form->size(), sixteen.size());
    // The display colours are not applied at 8 bits per pixel.
    EXPECT_EQ(form->ChnPanel->palette().color(QPalette::Window), QColor(0, 128, 0));

    // A package that does not name itself "default16color" is installed once per load and
    // then used as it is.
    QDir(dirs.programFile("skins/active")).removeRecursively();
    skintest::WriteSkin(dirs.programFile("skins/active"), "[Header]\nSkinName=other\n", 140, 400);
    QFile::remove(skinFile("default16color.skn"));
    skintest::WriteSkin(dirs.programFile("pkg"), "[Header]\nSkinName=still not it\n", 150, 420);
    skintest::ZipFolder(dirs.programFile("pkg"), skinFile("default16color.skn"));
    form->LoadSkin();
    EXPECT_EQ(ReadSkinName(skinFile("active/skin.inf")), "still not it");
    EXPECT_EQ(form->size(), QSize(150, 420));

    // On a screen of more colours the active skin stays.
    SetColorDepthSource([] { return 24; });
    skintest::WriteSkin(dirs.programFile("skins/active"), "[Header]\nSkinName=other\n", 140, 400);
    form->LoadSkin();
    EXPECT_EQ(ReadSkinName(skinFile("active/skin.inf")), "other");
    EXPECT_EQ(form->size(), QSize(140, 400));
}

TEST_F(MainWindowTest, DocksAtTheRightEdgeAndComesHome)
{
    open();
    const int homeLeft = home().x();
    const int top = form->y();
    const int docked = Screen().width() - 4;
    QSignalSpy tips(form, &TForm1::quickTipRequested);

    click("button.dock");
    EXPECT_EQ(form->pos(), QPoint(docked, top));
    EXPECT_TRUE(form->IsDocked());
    ASSERT_EQ(tips.count(), 1);
    EXPECT_EQ(tips.at(0).at(0).toString(), "qtip1008");

    // A right press on the docked window brings it home and switches its hints off; on the
    // window at home it moves nothing.
    QTest::mouseClick(form, Qt::RightButton, {}, QPoint(2, 240));
    EXPECT_EQ(form->pos(), QPoint(homeLeft, top));
    EXPECT_FALSE(form->ShowHint);
    QTest::mouseClick(form, Qt::RightButton, {}, QPoint(2, 240));
    EXPECT_EQ(form->pos(), QPoint(homeLeft, top));

    // The tray icon's code 12 toggles, as another program sends it.
    const auto window = platform::FindWindow(Title);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(platform::SendMessage(*window, platform::WM_USER_NOTIFY, 0, 12, 2000).has_value());
    EXPECT_EQ(form->x(), docked);
    ASSERT_TRUE(platform::SendMessage(*window, platform::WM_USER_NOTIFY, 0, 12, 2000).has_value());
    EXPECT_EQ(form->x(), homeLeft);

    // A second start's "wm_undock" brings a docked window home; in capitals it does nothing.
    form->MoveWindowLeft(docked);
    QSignalSpy messages(form->endpoint(), &platform::WindowEndpoint::messageReceived);
    ASSERT_TRUE(platform::PostMessage(*window, platform::WM_USER_NOTIFY, 0, 0xC000, "WM_UNDOCK"));
    ASSERT_TRUE(messages.wait(2000));
    EXPECT_EQ(form->x(), docked);
    ASSERT_TRUE(platform::PostMessage(*window, platform::WM_USER_NOTIFY, 0, 0xC000, "wm_undock"));
    ASSERT_TRUE(messages.wait(2000));
    EXPECT_EQ(form->pos(), QPoint(homeLeft, top));
}

namespace {

// The tool tip a control shows when the mouse rests on it; empty when none shows.
QString ShownToolTip(QWidget* control)
{
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const QPoint point(2, 2);
    QHelpEvent help(QEvent::ToolTip, point, control->mapToGlobal(point));
    QApplication::sendEvent(control, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST_F(MainWindowTest, RightPressOnTheDockedWindowSwitchesItsHintsOff)
{
    open();
    // A control with a hint of its own, as the window's controls may have.
    form->filter->setToolTip("Search here");
    const int docked = Screen().width() - 4;
    const auto rightPress = [this] { QTest::mouseClick(form, Qt::RightButton, {}, QPoint(2, 240)); };
    const struct {
        const char* why;
        std::function<void()> act;
        QWidget* control;
        QString shown;
    } steps[] = {
        {"hints on at first", [] {}, form->filter, "Search here"},
        {"a right press at home switches nothing", rightPress, form->filter, "Search here"},
        {"a right press on the docked window", [&] { form->MoveWindowLeft(docked); rightPress(); }, form->filter, ""},
        {"locking turns the clock's own hint on again", [this] { form->LockMainWindow(); }, form->Time,
         "Click to contact customer service"},
        {"but not the other controls'", [] {}, form->filter, ""},
        {"unlocking takes the clock's hint away", [this] { form->UnlockMainWindow(); }, form->Time, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        EXPECT_EQ(ShownToolTip(step.control), step.shown);
    }
    EXPECT_EQ(form->x(), home().x());
    QToolTip::hideText();
}

TEST_F(MainWindowTest, LockAndUnlockFollowTheTable)
{
    open();
    form->LockMainWindow();
    for (const auto& b : form->SkinButtons.SkinButtons()) {
        const bool exit = b->Name == "button.exit";
        EXPECT_EQ(b->Enabled, exit) << b->Name.toStdString();
        EXPECT_EQ(face(b->Name.toLatin1().constData()), exit ? "normal" : "disabled") << b->Name.toStdString();
    }
    EXPECT_TRUE(form->StatusBar1->isHidden());
    EXPECT_FALSE(form->filter->isEnabled());
    EXPECT_TRUE(form->PaintBox1->isHidden());
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_EQ(form->Time->text(), "Click Here");
    EXPECT_EQ(form->Time->toolTip(), "Click to contact customer service");
    EXPECT_TRUE(form->TimeHintShown());
    EXPECT_EQ(form->Time->cursor().shape(), Qt::PointingHandCursor);

    // A disabled button neither sounds nor acts, nor does its release.
    click("button.help");
    EXPECT_EQ(played("roll.wav"), 0);
    // The clock asks for customer service with the user's name in lower case.
    QTest::mouseClick(form->Time, Qt::LeftButton);
    EXPECT_EQ(openedUrls(), QStringList{"http://content.example/services/services.asp?userid=ann"});

    form->UnlockMainWindow();
    for (const auto& b : form->SkinButtons.SkinButtons()) {
        EXPECT_TRUE(b->Enabled) << b->Name.toStdString();
        EXPECT_EQ(face(b->Name.toLatin1().constData()), "normal") << b->Name.toStdString();
    }
    EXPECT_TRUE(form->StatusBar1->isVisible());
    EXPECT_TRUE(form->filter->isEnabled());
    EXPECT_TRUE(form->PaintBox1->isVisible());
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer2->interval(), 1000);
    EXPECT_FALSE(form->TimeHintShown());
    EXPECT_TRUE(form->Time->toolTip().isEmpty());
    EXPECT_EQ(form->Time->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(form->Time, Qt::LeftButton);
    EXPECT_EQ(openedUrls().size(), 1);
}

TEST_F(MainWindowTest, ButtonsPressedAndReleasedThroughTheWindow)
{
    openWithSkin(PlainSkin);
    // Pressed and released outside: drawn up again, no action.
    QTest::mousePress(form, Qt::LeftButton, {}, centre("button.help"));
    EXPECT_EQ(face("button.help"), "pressed");
    EXPECT_EQ(played("roll.wav"), 1);
    QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(65, 150));
    EXPECT_EQ(face("button.help"), "normal");
    EXPECT_TRUE(openedUrls().isEmpty());

    // Pressed and released inside: the action.
    click("button.help");
    EXPECT_EQ(openedUrls(), QStringList{"http://content.example/help"});
    EXPECT_EQ(played("roll.wav"), 2);

    // Overlapping rectangles: button.help comes before button.exit and wins.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(50, 115));
    EXPECT_EQ(openedUrls().size(), 2);
    EXPECT_FALSE(form.isNull());

    // A toggle: the first press keeps it down and shows the buddy view, its release does
    // nothing; the second press draws it pressed, and its release draws it up.
    click("button.web.buddies");
    EXPECT_TRUE(button("button.web.buddies")->Down);
    EXPECT_EQ(face("button.web.buddies"), "pressed");
    EXPECT_TRUE(form->Panel2->isVisible());
    EXPECT_TRUE(form->Panel1->isHidden());
    QTest::mousePress(form, Qt::LeftButton, {}, centre("button.web.buddies"));
    EXPECT_FALSE(button("button.web.buddies")->Down);
    EXPECT_EQ(face("button.web.buddies"), "pressed");
    EXPECT_TRUE(form->Panel1->isVisible());
    EXPECT_TRUE(form->Panel2->isHidden());
    QTest::mouseRelease(form, Qt::LeftButton, {}, centre("button.web.buddies"));
    EXPECT_EQ(face("button.web.buddies"), "normal");
    EXPECT_EQ(played("roll.wav"), 5);
    for (const auto& p : sounds.played())
        EXPECT_TRUE(p.noStop);

    // A toggled button and the away mode survive a new skin load.
    click("button.away");
    EXPECT_TRUE(AwayMode);
    form->LoadSkin();
    EXPECT_TRUE(button("button.away")->Down);
    EXPECT_EQ(face("button.away"), "pressed");
    click("button.away");
    EXPECT_FALSE(AwayMode);
    EXPECT_EQ(face("button.away"), "normal");
}

TEST_F(MainWindowTest, AQuickClickIsNotLost)
{
    // Press and release already waiting together, as a fast click reaches the window: drawing
    // the pressed button lets the release through before the press is done with.
    open();
    const QPoint point = centre("button.dock");
    const QPointF global = form->mapToGlobal(QPointF(point));
    QCoreApplication::postEvent(form, new QMouseEvent(QEvent::MouseButtonPress, QPointF(point), global,
                                                      Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(form, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(point), global,
                                                      Qt::LeftButton, Qt::NoButton, {}));
    ASSERT_TRUE(WaitFor([&] { return form->IsDocked(); }, 2000));
    EXPECT_EQ(face("button.dock"), "normal");
    EXPECT_EQ(played("roll.wav"), 1);
}

TEST_F(MainWindowTest, ScrollButtonsMoveTheBuddyViewWithinItsBounds)
{
    openWithSkin(PlainSkin);
    click("button.web.buddies");
    ASSERT_TRUE(form->Panel2->isVisible());
    const int view = form->frCanvas1->height();
    ASSERT_GT(view, 0);

    // At the top, up plays the press sound and moves nothing.
    form->BuddyImage = QImage(10, view + 150, QImage::Format_RGB32);
    click("button.scrollup");
    EXPECT_EQ(BuddyScrollTop, 0);
    EXPECT_EQ(played("roll.wav"), 2);

    // Down moves 101 pixels at most, and never past the image's end.
    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 101);
    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 150);
    click("button.scrollup");
    EXPECT_EQ(BuddyScrollTop, 49);

    // An image lower than the view does not scroll at all.
    BuddyScrollTop = 0;
    form->BuddyImage = QImage(10, view - 5, QImage::Format_RGB32);
    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 0);

    // With the channel panel shown the buttons scroll the ticker, not the buddy view.
    form->BuddyImage = QImage(10, view + 150, QImage::Format_RGB32);
    click("button.web.buddies");
    ASSERT_TRUE(form->Panel2->isHidden());
    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 0);
}

TEST_F(MainWindowTest, ASkinWithoutTheBuddiesButtonTreatsTheBuddyViewAsHidden)
{
    QByteArray skin = PlainSkin;
    skin.replace("[button.web.buddies]", "[button.something.else]");
    openWithSkin(skin);
    ASSERT_EQ(button("button.web.buddies")->Bounds(), SkinRect{});
    form->BuddyImage = QImage(10, 2000, QImage::Format_RGB32);
    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 0);
    EXPECT_EQ(played("roll.wav"), 1);

    // The status line still shows the user and the away mode.
    LoggedIn = true;
    AwayMode = true;
    form->LockMainWindow();
    form->UpdateStatusLine();
    EXPECT_EQ(form->StatusBar1->text(), "I'm Away");
}

TEST_F(MainWindowTest, ButtonActions)
{
    open();
    dirs.writeWindowsFile("registry.ini",
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail\\Orvik Mail\\shell\\open\\command]\r\n"
                          "@=\"\"/opt/orvik/mail\" /compose \"%1\"\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Contacts\\Orvik Address Book\\shell\\open\\command]\r\n"
                          "@=\"/opt/orvik/cardbox %1\"\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Clients\\Contacts\\Orvik Address Book\\Protocols\\new\\open\\command]\r\n"
                          "@=\"/opt/orvik/cardbox /new %1\"\r\n");
    MailCount = 3;
    click("button.email");
    EXPECT_EQ(form->ChnName->text(), "WELCOME!");
    EXPECT_EQ(MailCount, 0);
    ASSERT_EQ(programs.starts().size(), 1);
    EXPECT_EQ(programs.starts().at(0).program, "/opt/orvik/mail");
    EXPECT_EQ(programs.starts().at(0).arguments, QStringList({"/compose", ""}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    programs.clear();
    click("button.addressbook");
    click("button.addressbook", Qt::RightButton);
    click("button.addressbook", Qt::MiddleButton);
    ASSERT_EQ(programs.starts().size(), 2);
    EXPECT_EQ(programs.starts().at(0).arguments, QStringList{"/default"});
    EXPECT_EQ(programs.starts().at(1).arguments, QStringList({"/new", "/default"}));

    // On-site: the ads index's address, trimmed, and its quick tip; without one only the tip.
    QSignalSpy tips(form, &TForm1::quickTipRequested);
    click("button.onsite");
    dirs.writeProgramFile("ads/ads.idx", "[Orvik]\r\nonsite=  http://onsite.example/today  \r\n");
    click("button.onsite");
    EXPECT_EQ(openedUrls(), QStringList{"http://onsite.example/today"});
    ASSERT_EQ(tips.count(), 2);
    EXPECT_EQ(tips.at(1).at(0).toString(), "qtip1007");

    // Setup brings the window home and reads the settings again.
    form->MoveWindowLeft(Screen().width() - 4);
    dirs.writeProgramFile("servers.ini", "[servers]\r\n0=svc2.example\r\n[ContentHost]\r\n0=http://content2.example\r\n");
    click("button.setup");
    EXPECT_EQ(setups.shown, 1);
    EXPECT_EQ(form->x(), int(HomeLeft));
    EXPECT_EQ(ServiceHost, "svc2.example");
    click("button.help");
    EXPECT_EQ(openedUrls().last(), "http://content2.example/help");

    // The buttons whose parts have not landed yet do nothing harmful.
    for (const char* name : {"button.guide", "button.remind", "button.find", "button.portal", "button.check",
                             "button.add", "button.conf"})
        click(name);
    EXPECT_EQ(programs.starts().size(), 2);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, SearchBoxKeys)
{
    open();
    QSignalSpy searches(form, &TForm1::searchRequested);
    QSignalSpy tips(form, &TForm1::quickTipRequested);
    form->filter->setText("   ");
    QTest::keyClick(form->filter, Qt::Key_Return);
    EXPECT_EQ(searches.count(), 0);
    form->filter->setText("  news today ");
    QTest::keyClick(form->filter, Qt::Key_Enter);
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches.at(0).at(0).toString(), "news today");
    EXPECT_EQ(searches.at(0).at(1).toString(), "keywords");
    // In AOL mode the text goes to the AOL keyword address instead.
    AolMode = true;
    QTest::keyClick(form->filter, Qt::Key_Return);
    EXPECT_EQ(searches.count(), 1);
    AolMode = false;

    QTest::keyClick(form->filter, Qt::Key_Escape);
    EXPECT_TRUE(form->filter->text().isEmpty());
    form->filter->setText("x");
    QTest::mouseClick(form->filter, Qt::LeftButton);
    EXPECT_EQ(form->filter->text(), "x");
    ASSERT_EQ(tips.count(), 1);
    EXPECT_EQ(tips.at(0).at(0).toString(), "qtip1001");
    QTest::mouseDClick(form->filter, Qt::LeftButton);
    EXPECT_TRUE(form->filter->text().isEmpty());

    // Up and Down scroll the buddy view by 18 pixels while it is shown; the beep sounds unless
    // the view reached its end.
    form->BuddyImage = QImage(10, 2000, QImage::Format_RGB32);
    QTest::keyClick(form->filter, Qt::Key_Down);
    EXPECT_EQ(BuddyScrollTop, 0) << "the buddy view is hidden";
    click("button.web.buddies");
    const int limit = 2000 - form->frCanvas1->height();
    sounds.clear();
    QTest::keyClick(form->filter, Qt::Key_Down);
    QTest::keyClick(form->filter, Qt::Key_Down);
    EXPECT_EQ(BuddyScrollTop, 36);
    QTest::keyClick(form->filter, Qt::Key_Up);
    EXPECT_EQ(BuddyScrollTop, 18);
    EXPECT_EQ(played("beep.wav"), 3);
    QTest::keyClick(form->filter, Qt::Key_Up);
    EXPECT_EQ(BuddyScrollTop, 0);
    EXPECT_EQ(played("beep.wav"), 3) << "at the top";
    BuddyScrollTop = limit - 5;
    QTest::keyClick(form->filter, Qt::Key_Down);
    EXPECT_EQ(BuddyScrollTop, limit);
    EXPECT_EQ(played("beep.wav"), 3) << "at the bottom";

    // F1 opens the help page, F2 the setup (which brings the window home).
    QTest::keyClick(form->filter, Qt::Key_F1);
    EXPECT_EQ(openedUrls(), QStringList{"http://content.example/help"});
    form->MoveWindowLeft(Screen().width() - 4);
    QTest::keyClick(form->filter, Qt::Key_F2);
    EXPECT_EQ(setups.shown, 1);
    EXPECT_EQ(form->x(), int(HomeLeft));
}

TEST_F(MainWindowTest, TheStatusLine)
{
    open();
    form->LockMainWindow();
    LoggingIn = true;
    form->UpdateStatusLine();
    EXPECT_EQ(form->ChnName->text(), "REGISTERING...");
    EXPECT_EQ(form->StatusBar1->palette().color(QPalette::WindowText), form->NameCaptionColor);

    LoggingIn = false;
    LoggedIn = true;
    form->UpdateStatusLine();
    EXPECT_EQ(form->StatusBar1->text(), "Ann");
    EXPECT_TRUE(button("button.web.buddies")->Enabled);
    EXPECT_EQ(face("button.web.buddies"), "normal");
    EXPECT_FALSE(button("button.guide")->Enabled);
    AwayMode = true;
    form->UpdateStatusLine();
    EXPECT_EQ(form->StatusBar1->text(), "I'm Away");
    AwayMode = false;
    form->UnlockMainWindow();

    // A left click shows the address and the next one the normal text.
    QTest::mouseClick(form->StatusBar1, Qt::LeftButton);
    EXPECT_EQ(form->StatusBar1->text(), "10.1.2.3");
    QTest::mouseClick(form->StatusBar1, Qt::LeftButton);
    EXPECT_EQ(form->StatusBar1->text(), "Ann");

    // Another button logs in again, but only while connected.
    QTest::mouseClick(form->StatusBar1, Qt::RightButton);
    EXPECT_EQ(form->StatusBar1->text(), "Ann");
    Connected = true;
    LoginPassword.clear();
    boxes.expect(MissingCredentialsText, platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    QTest::mouseClick(form->StatusBar1, Qt::RightButton);
    EXPECT_EQ(form->StatusBar1->text(), "One Moment");
    EXPECT_EQ(boxes.pending(), 0);
}

TEST_F(MainWindowTest, DroppedFiles)
{
    openWithSkin(PlainSkin);
    QTemporaryDir files;
    const QString file = files.filePath("my.news.page.htm");
    skintest::WriteFile(file, "<html/>");
    const QString folder = files.path();
    Tbuddy bob;
    bob.Name = "bob";
    QSignalSpy wizard(form, &TForm1::createChannelRequested);
    QSignalSpy offers(form, &TForm1::fileOfferRequested);
    const auto drop = [&](const QString& path, QPoint point) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // As the desktop delivers a drop: entering first, then the drop itself.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form, &event);
        EXPECT_EQ(form->DroppedFile, path);
    };
    const QPoint onPanel(60, 300);  // inside [Window.screen]
    const QPoint onButtons(30, 50); // button.guide, outside both panels

    // The channel panel: the Create wizard, named up to the first dot; a folder does nothing.
    drop(file, onPanel);
    ASSERT_EQ(wizard.count(), 1);
    EXPECT_EQ(wizard.at(0).at(0).toString(), file);
    EXPECT_EQ(wizard.at(0).at(1).toString(), "my");
    drop(folder, onPanel);
    drop(file, onButtons);
    EXPECT_EQ(wizard.count(), 1);

    // The buddy view: offered to the chosen buddy only when dropped on the view itself.
    click("button.web.buddies");
    drop(file, onPanel);
    EXPECT_EQ(offers.count(), 0) << "nobody chosen";
    SelectedBuddy = &bob;
    drop(file, onButtons);
    EXPECT_EQ(offers.count(), 0) << "dropped beside the buddy view";
    // The offer goes on to the file transfer, which turns it down for a buddy not online.
    boxes.expect("\rSorry, 'bob' is not online. You may want to try again later.",
                 platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    drop(file, onPanel);
    ASSERT_EQ(offers.count(), 1);
    EXPECT_EQ(offers.at(0).at(0).toString(), file);
    EXPECT_EQ(offers.at(0).at(1).toString(), "bob");
    EXPECT_EQ(wizard.count(), 1);
}

TEST_F(MainWindowTest, ShowingTheWindowAsksTheAgentToCheckTheConnection)
{
    QList<QList<qint64>> received;
    QWidget agentWindow;
    platform::WindowEndpoint agent("OrvikAgent", platform::RankWindow, &agentWindow);
    agent.setHandler([&](quint32 msg, qint64 wParam, qint64 lParam, const QString&) -> qint64 {
        received.append({qint64(msg), wParam, lParam});
        return 0;
    });
    open();
    // Sent, not posted: handled by the time the window is shown.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0), (QList<qint64>{platform::WM_USER_NOTIFY, 0, 6}));
}

TEST_F(MainWindowTest, CloseSessionStopsTheSocketsBeforeItFreesAnything)
{
    open();
    ASSERT_TRUE(form->StartServers());
    ASSERT_TRUE(form->PipeServer->isListening());
    ASSERT_TRUE(form->PluginServer->isListening());
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, form->PipeServer->port());
    ASSERT_TRUE(peer.waitForConnected(2000));
    ASSERT_TRUE(WaitFor([&] { return form->PipeServer->connections().size() == 1; }));
    QSignalSpy lines(form->PipeServer, &platform::LineServer::lineReceived);

    // A line already on its way when the session ends never reaches the window's handlers.
    peer.write("inf,bob,\"\",\"\"\r\n");
    ASSERT_TRUE(peer.waitForBytesWritten(2000));
    QPointer<platform::LineServer> server = form->PipeServer;
    QPointer<platform::LineServer> plugins = form->PluginServer;
    form->CloseSession();
    ASSERT_FALSE(server.isNull());
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(plugins->isListening());
    for (platform::LineSocket* socket : server->connections())
        EXPECT_FALSE(socket->isOpen());
    QTest::qWait(100);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_TRUE(peer.state() == QAbstractSocket::UnconnectedState || peer.waitForDisconnected(2000));
}

TEST_F(MainWindowTest, CloseSessionEndsTheSessionAndBringsTheOwnerBack)
{
    open();
    owner->hide();
    form->UnlockMainWindow();
    AdsList = QStringList{"ad"};
    AutoBuddyCheck = true;
    OpenOffers().add("ann", dirs.programFile("a.txt"));
    QPointer<TForm1> closing = form;
    click("button.exit");
    EXPECT_TRUE(owner->isVisible());
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form1View(), nullptr);
    EXPECT_FALSE(closing->Timer2->isActive());
    EXPECT_TRUE(closing->SkinButtons.SkinButtons().empty());
    EXPECT_TRUE(AdsList.isEmpty());
    EXPECT_EQ(played("alert3.wav"), 1);
    EXPECT_EQ(orvik::IniFile(dirs.programFile("Channels.ini")).readString("Settings", "Hint"), "1");
    EXPECT_FALSE(platform::FindWindow(Title).has_value());
    ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }));
}

// ---- the buddies in the window: peer link, view, menu and heartbeat joined ----

TEST_F(MainWindowTest, AHelloOnThePeerServerBringsTheBuddyOnlineInTheView)
{
    addContact("bob");
    addContact("carol");
    openLoggedIn();
    ASSERT_EQ(form->Link->PipeServer(), form->PipeServer);
    ASSERT_TRUE(painted());
    EXPECT_EQ(form->BuddyImage.height(), 2 * 21 + 2);
    EXPECT_LT(buddy("bob")->TextTop, buddy("carol")->TextTop);
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("carol")), Colour(clGray));

    // carol says hello to the window's server: she is online, painted first, in lime.
    auto carol = online("carol");
    ASSERT_TRUE(painted());
    EXPECT_EQ(contactValue("carol", "online"), "1");
    EXPECT_EQ(played(SoundFileName(3)), 1);
    EXPECT_LT(buddy("carol")->TextTop, buddy("bob")->TextTop);
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("carol")), Colour(clLime));
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("bob")), Colour(clGray));
    EXPECT_TRUE(ViewShowsTheList(form));
    // The pointer on her row chooses her.
    hover(QPoint(40, buddy("carol")->TextTop + 3));
    EXPECT_EQ(SelectedBuddy, buddy("carol"));

    // Away, in yellow; her hanging up sets her offline, below bob again.
    carol->send(PeerLine("away", "carol", "carol@example.com", "out for lunch"));
    ASSERT_TRUE(WaitFor([&] { return buddy("carol")->Away; }));
    ASSERT_TRUE(painted());
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("carol")), Colour(clYellow));
    carol->socket().disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return !buddy("carol")->Online; }));
    ASSERT_TRUE(painted());
    EXPECT_EQ(played(SoundFileName(4)), 1);
    EXPECT_EQ(contactValue("carol", "online"), "0");
    EXPECT_LT(buddy("bob")->TextTop, buddy("carol")->TextTop);
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("carol")), Colour(clGray));
    EXPECT_TRUE(ViewShowsTheList(form));
}

TEST_F(MainWindowTest, TheBuddyMenuIsTheViewsAndHoldsAboutAndHelp)
{
    addContact("carol");
    openLoggedIn();
    BuddyMenu* menu = form->buddyMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->PopupMenu2, form->PopupMenu2);
    EXPECT_EQ(form->About1, menu->About1);
    EXPECT_EQ(form->Help1, menu->Help1);
    // Each entry once: the window adds none of its own.
    int helps = 0;
    for (QAction* action : form->PopupMenu2->actions())
        helps += action->text() == "&Help";
    EXPECT_EQ(helps, 1);
    form->Help1->trigger();
    EXPECT_EQ(openedUrls(), QStringList{"http://content.example/help"});

    // A right click on an online buddy's row opens it with Chat enabled.
    auto carol = online("carol");
    ASSERT_TRUE(painted());
    const QPoint row(40, buddy("carol")->TextTop + 3);
    hover(row);
    QTest::mouseClick(form->frCanvas1, Qt::RightButton, {}, row);
    ASSERT_TRUE(WaitFor([&] { return form->PopupMenu2->isVisible(); }));
    EXPECT_TRUE(menu->Chat1->isEnabled());
    EXPECT_TRUE(menu->Delete1->isEnabled());
    form->PopupMenu2->hide();
    EXPECT_EQ(orvik::IniFile(dirs.programFile("Channels.ini")).readString("settings", "Iselected"), "carol");
}

TEST_F(MainWindowTest, TheSearchBoxAndTheScrollButtonsScrollThePaintedList)
{
    openLoggedIn();
    // Painted empty: the list is as high as the view and does not scroll.
    const int viewHeight = form->frCanvas1->height();
    EXPECT_EQ(form->BuddyImage.height(), viewHeight);

    // Thirty buddies more, their painting still due: the keys measure the list painted.
    for (int i = 0; i < 30; ++i)
        addContact(QString("buddy%1").arg(i, 2, 10, QChar('0')));
    form->Link->LoadBuddies(false);
    ASSERT_TRUE(form->frCanvas1->RefreshPending());
    QTest::keyClick(form->filter, Qt::Key_Down);
    EXPECT_EQ(form->BuddyImage.height(), 30 * 21 + 2);
    EXPECT_EQ(BuddyScrollTop, 18);
    EXPECT_TRUE(ViewShowsTheList(form));

    click("button.scrolldown");
    EXPECT_EQ(BuddyScrollTop, 18 + 101);
    EXPECT_TRUE(ViewShowsTheList(form));
    click("button.scrollup");
    click("button.scrollup");
    EXPECT_EQ(BuddyScrollTop, 0);
    EXPECT_TRUE(ViewShowsTheList(form));

    // The setup reads the contact files again and paints them.
    addContact("zed");
    QTest::keyClick(form->filter, Qt::Key_F2);
    EXPECT_NE(buddy("zed"), nullptr);
    EXPECT_FALSE(form->frCanvas1->RefreshPending());
    EXPECT_EQ(form->BuddyImage.height(), 31 * 21 + 2);
}

TEST_F(MainWindowTest, CloseSessionClosesThePeerConnectionsBeforeItFreesTheBuddies)
{
    // dave has a fixed address: the window calls him there.
    QTcpServer daveHost;
    ASSERT_TRUE(daveHost.listen(QHostAddress::LocalHost, 0));
    addContact("carol");
    addContact("dave", "DirectConnect=127.0.0.1\r\n");
    openLoggedIn();
    form->Link->setPeerPort(daveHost.serverPort());
    auto carol = online("carol");
    form->Link->ConnectDirectBuddies();
    ASSERT_TRUE(WaitFor([&] { return daveHost.hasPendingConnections(); }));
    RawPeer dave(daveHost.nextPendingConnection());
    EXPECT_EQ(dave.readLine(), PeerLine("inf", "Ann", "ann@example.com", "dave"));
    dave.send(OneByteAnswer(HelloAccepted));
    ASSERT_TRUE(WaitFor([&] { return buddy("dave")->Online; }));
    ASSERT_TRUE(painted());
    hover(QPoint(40, buddy("carol")->TextTop + 3));
    ASSERT_EQ(SelectedBuddy, buddy("carol"));

    // Lines already on their way on both connections when the session ends.
    QStringList seen;
    form->Link->Extensions().copyToEventPlugins = [&](const QByteArray& line) { seen << line; };
    carol->send(PeerLine("away", "carol", "carol@example.com", "gone"));
    dave.send(PeerLine("inf", "dave", "dave@example.com", "Ann"));
    ASSERT_TRUE(carol->socket().waitForBytesWritten(2000) || carol->socket().bytesToWrite() == 0);
    sounds.clear();
    QPointer<TForm1> closing = form;
    form->CloseSession();

    // Both directions closed by the time it returns (the waits run no event loop, so nothing
    // of the window runs meanwhile), every record freed and nobody chosen.
    EXPECT_TRUE(carol->socket().waitForDisconnected(2000));
    EXPECT_TRUE(dave.socket().waitForDisconnected(2000));
    EXPECT_TRUE(closing->Link->Model().FriendsList().isEmpty());
    EXPECT_EQ(SelectedBuddy, nullptr);
    // On the way out nothing arrived and nobody was set offline: no sound, the contact files
    // as they were.
    QTest::qWait(50);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(" | ").toStdString();
    EXPECT_EQ(played(SoundFileName(4)), 0);
    EXPECT_EQ(contactValue("carol", "online"), "1");
    EXPECT_EQ(contactValue("dave", "online"), "1");
    ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }));
}

// The heartbeat with a moved clock and a pointer that stays put: the heartbeat's own tests
// count its calls; here they reach the buddies.
class MainWindowBeatTest : public MainWindowTest {
protected:
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0))};
    QPoint cursor{300, 200};

    void openBeating()
    {
        openLoggedIn();
        IdleInfo = TIdleInfo();
        IdleInfo.LastCursorX = cursor.x();
        IdleInfo.LastCursorY = cursor.y();
        MinuteTicks = HintTicks = 0;
        RefreshTicks = MailCheckTicks = 0;
        MailCheckEnabled = AutoBuddyCheck = AutoNewsUpdate = false;
        KeepAliveInterval = 60;
        form->Beat->Hooks().cursorPos = [this] { return cursor; };
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance(1000);
            form->Timer2Timer();
        }
    }
    // n calls while peer keeps his countdown from running out.
    void tickKeeping(int n, RawPeer& peer, const QString& name)
    {
        while (n > 0) {
            const int step = std::min(n, 200);
            tick(step);
            n -= step;
            ASSERT_TRUE(speaks(peer, name));
        }
    }
};

TEST_F(MainWindowBeatTest, PingsTheOnlineBuddiesAndSetsASilentOneOffline)
{
    // The service that hears the presence refresh.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    QObject::connect(&service, &QTcpServer::newConnection, &service, [&] {
        QTcpSocket* socket = service.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            if (request.contains("\r\n\r\n")) {
                socket->write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                socket->disconnectFromHost();
            }
        });
    });
    addContact("bob");
    addContact("carol");
    openBeating();
    IlsServer = "127.0.0.1:" + QString::number(service.serverPort());
    KeepAliveInterval = 5;
    auto bob = online("bob");
    auto carol = online("carol");

    // The 61st call pings both.
    tick(60);
    EXPECT_TRUE(bob->silentFor(50));
    tick();
    EXPECT_EQ(bob->readLine(), ping());
    EXPECT_EQ(carol->readLine(), ping());

    // bob speaks, carol stays silent: her 300 seconds run out at the 300th call.
    ASSERT_TRUE(speaks(*bob, "bob"));
    tick(238);
    ASSERT_TRUE(painted());
    EXPECT_TRUE(buddy("carol")->Online);
    EXPECT_EQ(buddy("carol")->KeepAlive, 1);
    tick();
    EXPECT_FALSE(buddy("carol")->Online);
    EXPECT_TRUE(buddy("bob")->Online);
    EXPECT_TRUE(carol->waitForDisconnect());
    EXPECT_EQ(contactValue("carol", "online"), "0");
    ASSERT_TRUE(painted());
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("carol")), Colour(clGray));
    EXPECT_EQ(NameColours(form->BuddyImage, *buddy("bob")), Colour(clLime));
    EXPECT_TRUE(ViewShowsTheList(form));

    // The 301st call tells the presence service the user's address.
    EXPECT_TRUE(request.isEmpty());
    tick();
    ASSERT_TRUE(WaitFor([&] { return request.contains("\r\n\r\n"); }));
    EXPECT_TRUE(request.startsWith("GET /refresh.asp?Login=Ann&IPAddress=10.1.2.3&publickey="))
        << request.toStdString();

    // The next minute's ping reaches bob alone.
    tick(305 - 301);
    EXPECT_EQ(bob->readLine(), ping());
}

TEST_F(MainWindowBeatTest, TheAwayButtonTellsTheBuddiesAndTakesOverFromAutoAway)
{
    addContact("bob");
    openBeating();
    auto bob = online("bob");
    AwayMessage = "back soon";

    // The user's own away and return.
    click("button.away");
    EXPECT_TRUE(AwayMode);
    EXPECT_EQ(nextStatus(*bob), PeerLine("away", "Ann", "ann@example.com", "back soon"));
    click("button.away");
    EXPECT_FALSE(AwayMode);
    EXPECT_EQ(nextStatus(*bob), PeerLine("notaway", "Ann", "ann@example.com"));

    // Ten idle minutes: the heartbeat sets him away.
    tickKeeping(601, *bob, "bob");
    ASSERT_TRUE(AwayMode);
    EXPECT_EQ(nextStatus(*bob), PeerLine("away", "Ann", "ann@example.com", "Ann is currently away from the computer."));

    // He comes back by the button (the pointer moves to it): one "notaway", and the heartbeat
    // seeing the moved pointer announces nothing more.
    cursor += QPoint(25, 5);
    click("button.away");
    EXPECT_FALSE(AwayMode);
    EXPECT_EQ(nextStatus(*bob), PeerLine("notaway", "Ann", "ann@example.com"));
    tick();
    EXPECT_FALSE(AwayMode);
    EXPECT_TRUE(onlyPings(*bob));
    EXPECT_FALSE(button("button.away")->Down);

    // Ten more idle minutes set him away again.
    tickKeeping(601, *bob, "bob");
    EXPECT_TRUE(AwayMode);
    EXPECT_EQ(nextStatus(*bob), PeerLine("away", "Ann", "ann@example.com", "Ann is currently away from the computer."));
}

// A user "ann" with no saved password, the default skin installed, and the servers on free
// loopback ports: ready to sign on through the real sign-on window.
class MainWindowSession : public ::testing::Test {
protected:
    MainWindowSession()
    {
        for (const char* name : {"main.bmp", "main_click.bmp", "main_disabled.bmp", "skin.inf"})
            CopyFile(Assets + "/active/" + name, dirs.programFile(QString("skins/active/") + name));
        dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\ninstall=" + dirs.programDir().toUtf8()
                                                 + "\r\nVersion=3.1\r\nuserLoginName=ann\r\n");
        dirs.writeWindowsFile("my friends/ann/user.dat", "[user]\r\npassword=\r\nSave=0\r\n");
    }
    ~MainWindowSession() override { SetServerPlace(previous); }

    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    platform::SoundRecorder sounds;
    const ServerPlace previous = SetServerPlace({"127.0.0.1", 0, 0});
};

// The whole road: signing on opens the main window in place of the sign-on window, and its
// exit button brings the sign-on window back.
TEST_F(MainWindowSession, ExitReturnsToTheSignOnWindow)
{

    auto signOn = std::make_unique<TSignon>();
    signOn->show();
    signOn->Edit1->setText("pw");
    signOn->SpeedButton1->click();

    QPointer<TForm1> main = Form1;
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(main->parentWidget(), signOn.get());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QString::fromUtf8("ORVIK\u00AE"));
    EXPECT_EQ(main->size(), QImage(dirs.programFile("skins/active/main.bmp")).size());
    EXPECT_EQ(main->pos(), QPoint(Screen().width() - 150, Screen().height() / 2 - 243));
    EXPECT_TRUE(main->PipeServer->isListening());
    EXPECT_FALSE(signOn->isVisible());
    EXPECT_FALSE(platform::FindWindow("Sign On").has_value());
    const auto found = platform::FindWindow(QString::fromUtf8("ORVIK\u00AE"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->rank, platform::RankTopMostWindow);

    const TOrvikButton* exit = main->SkinButtons.FindSkinButton("button.exit");
    ASSERT_NE(exit, nullptr);
    QTest::mouseClick(main, Qt::LeftButton, {}, exit->Bounds().ToQRect().center());
    EXPECT_TRUE(signOn->isVisible());
    EXPECT_EQ(signOn->windowTitle(), "Sign On");
    EXPECT_TRUE(platform::FindWindow("Sign On").has_value());
    EXPECT_FALSE(platform::FindWindow(QString::fromUtf8("ORVIK\u00AE")).has_value());
    EXPECT_EQ(Form1, nullptr);
    ASSERT_TRUE(WaitFor([&] { return main.isNull(); }));
}

// Signing on loads the user's contact files into a fresh list, every buddy offline, and paints
// them in the view that button.web.buddies shows.
TEST_F(MainWindowSession, SigningOnPaintsTheBuddiesOfTheContactFiles)
{
    // carol was online when the last session ended; pals is a group, dave is blocked.
    dirs.writeWindowsFile("my friends/ann/bob.cnt", "[Friend]\r\nUserID=bob\r\n");
    dirs.writeWindowsFile("my friends/ann/carol.cnt", "[Friend]\r\nUserID=carol\r\nonline=1\r\n");
    dirs.writeWindowsFile("my friends/ann/dave.cnt", "[Friend]\r\nUserID=dave\r\nBLOCK=1\r\n");
    dirs.writeWindowsFile("my friends/ann/pals.cnt", "[Friend]\r\nisGroup=1\r\nmembers=bob,carol,\r\n");
    dirs.writeWindowsFile("my friends/ann/notes.txt", "not a contact");
    // A buddy chosen in a window of an earlier session is no one's now.
    Tbuddy stale;
    SelectedBuddy = &stale;

    auto signOn = std::make_unique<TSignon>();
    signOn->show();
    signOn->Edit1->setText("pw");
    signOn->SpeedButton1->click();
    QPointer<TForm1> main = Form1;
    ASSERT_FALSE(main.isNull());
    EXPECT_EQ(SelectedBuddy, nullptr);

    const BuddyModel& model = main->Link->Model();
    ASSERT_EQ(model.FriendsList().count(), 4);
    EXPECT_FALSE(main->frCanvas1->RefreshPending());
    EXPECT_EQ(main->BuddyImage.height(), 4 * 21 + 2);
    EXPECT_EQ(int(LastBuddyIndex), 3);
    EXPECT_EQ(orvik::IniFile(dirs.windowsDir() + "/my friends/ann/carol.cnt").readString("Friend", "online"), "0");
    const struct {
        const char* name;
        TColor colour;
        int row;
    } rows[] = {{"bob", clGray, 0}, {"carol", clGray, 1}, {"dave", clRed, 2}, {"pals", clWhite, 3}};
    for (const auto& row : rows) {
        const Tbuddy* entry = model.FindBuddy(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_FALSE(entry->Online) << row.name;
        EXPECT_EQ(entry->TextTop, 21 * row.row + 5) << row.name;
        EXPECT_EQ(NameColours(main->BuddyImage, *entry), Colour(row.colour)) << row.name;
    }

    // The buddies button shows the view, which shows the painted list.
    const TOrvikButton* buddies = main->SkinButtons.FindSkinButton("button.web.buddies");
    ASSERT_NE(buddies, nullptr);
    QTest::mouseClick(main, Qt::LeftButton, {}, buddies->Bounds().ToQRect().center());
    ASSERT_TRUE(main->frCanvas1->isVisible());
    EXPECT_TRUE(ViewShowsTheList(main));

    main->CloseSession();
    ASSERT_TRUE(WaitFor([&] { return main.isNull(); }));
}

TEST_F(MainWindowTest, TheMailCheckWebMailAndPortalButtons)
{
    open();
    // button.check: the eNotes first, then a manual mail check.
    QStringList calls;
    MailHooks().FetchENotes = [&] { calls << "FetchENotes"; };
    Connected = true;
    MailCheckRunning = false;
    boxes.expect("\rYour mail account is not configured. Click Setup to configure your mail account.",
                 platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    click("button.check");
    EXPECT_EQ(calls, QStringList{"FetchENotes"});
    EXPECT_TRUE(WaitFor([] { return !MailCheckRunning; }));
    EXPECT_EQ(form->ChnName->text(), "NO MAIL");
    MailHooks().FetchENotes = nullptr;

    // button.email with a web-mail service: the service's page, then the registered program.
    MailClient = "WebMail";
    UserName = "Ann Lee";
    dirs.writeProgramFile("netmail.inf", "[WebMail]\r\nURL=https://mail.example/in?u=%U%&p=%P%\r\n");
    orvik::IniFile("hubdesk.ini").writeString("Online Mail.Ann Lee", "userName", "ann");
    orvik::IniFile("hubdesk.ini").writeString("Online Mail.Ann Lee", "userPassword", orvik::EncodePassword("pw"));
    click("button.email");
    EXPECT_EQ(openedUrls(), QStringList{"https://mail.example/in?u=ann&p=pw"});
    EXPECT_TRUE(programs.starts().isEmpty()); // no registration for the web-mail service

    // button.portal: the portal menu beside the window.
    dirs.writeProgramFile("channels.inf", "<item title=\"News\" href=\"news\">\r\n");
    click("button.portal");
    QMenu* portal = PortalMenuOf(form);
    ASSERT_NE(portal, nullptr);
    EXPECT_TRUE(portal->isVisible());
    ASSERT_EQ(portal->actions().size(), 1);
    EXPECT_EQ(portal->actions().at(0)->text(), "News");
    portal->hide();

    // The heartbeat's mail check is the same check, unattended.
    ASSERT_TRUE(form->Beat->Hooks().startMailCheck);
    form->Beat->Hooks().startMailCheck(false);
    EXPECT_TRUE(WaitFor([] { return !MailCheckRunning; }));
}
