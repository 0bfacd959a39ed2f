#include "mainwindow.h"

#include "clientcommand.h"
#include "skin/skingeometry.h"
#include "skin/skininstall.h"

#include "buddies/buddymenu.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "buddies/presence.h"

#include "session/connection.h"
#include "session/login.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "linesocket.h"
#include "rendezvous.h"
#include "windowhelpers.h"
#include "titles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace hubdesk {

TForm1* Form1 = nullptr;

namespace {

const char* const TimeHint = "Click to contact customer service";

ServerPlace& Servers()
{
    static ServerPlace place;
    return place;
}

ColorDepthSource& DepthSource()
{
    static ColorDepthSource source;
    return source;
}

void SetColors(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    if (background.isValid())
        palette.setColor(QPalette::Window, background);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

QFrame* MakeBlackPanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    SetColors(panel, Qt::black, Qt::white);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

QFrame* MakeLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

ServerPlace SetServerPlace(const ServerPlace& place)
{
    const ServerPlace previous = Servers();
    Servers() = place;
    return previous;
}

ColorDepthSource SetColorDepthSource(ColorDepthSource source)
{
    ColorDepthSource previous = std::move(DepthSource());
    DepthSource() = std::move(source);
    return previous;
}

int SkinColorDepth()
{
    return DepthSource() ? DepthSource()() : GetColorDepth();
}

DropAction DropActionFor(const DropPlace& place)
{
    // The buddy view with nobody chosen takes the drop and does nothing with it.
    if (place.BuddyViewVisible && place.OnBuddyView && !place.BuddySelected)
        return DropAction::Nothing;
    if (place.ChannelPanelVisible && place.OnChannelPanel)
        return place.IsFolder ? DropAction::Nothing : DropAction::CreateChannel;
    // A file goes to a buddy only when the user dropped it on the buddy view: dropped anywhere
    // else on the window it would otherwise be sent to whoever happens to be chosen.
    if (place.BuddyViewVisible && place.BuddySelected && place.OnBuddyView)
        return DropAction::OfferToBuddy;
    return DropAction::Nothing;
}

QString ChannelNameForDrop(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

namespace {

// Holds back the tool tips of one window's widgets that it does not let through.
class HintGate : public QObject {
public:
    HintGate(QWidget* window, std::function<bool(const QWidget*)> shows)
        : QObject(window), m_window(window), m_shows(std::move(shows))
    {
        // Every control of the window, those added later too.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->window() != m_window || m_shows(widget))
            return false;
        QToolTip::hideText();
        return true;
    }

private:
    QWidget* m_window;
    std::function<bool(const QWidget*)> m_shows;
};

} // namespace

TForm1::TForm1(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
    , SkinButtons(&m_canvas)
{
    setObjectName(QStringLiteral("Form1"));
    // Above other windows, and no taskbar button of its own: it belongs to the sign-on window.
    platform::SetTopMost(this, true);
    platform::MakeToolWindow(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    setFont(font);

    m_canvas.Faces = &Faces;
    m_canvas.Invalidate = [this](const QRect& rect) { update(rect); };

    CreateComponents();
    // ShowHint switches the hints of the window and its controls; the clock's hint is its own,
    // switched by locking and unlocking.
    new HintGate(this, [this](const QWidget* widget) {
        return ShowHint || (widget == Time && m_timeHint);
    });
    // Sized as the default skin until a skin is loaded.
    ApplyTrackingLimits(SkinWindowSize(QSize()));
    resize(SkinWindowSize(QSize()));

    // Found by its caption; before sign-on names it, it bears no title.
    m_endpoint = std::make_unique<platform::WindowEndpoint>(QString(), platform::RankTopMostWindow, this);
    m_endpoint->setHandler([this](quint32 msg, qint64, qint64 lParam, const QString& text) -> qint64 {
        if (msg == platform::WM_USER_NOTIFY)
            WMUserNotify(lParam, text);
        return 0;
    });

    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    if (MainWindowWidget() == this)
        SetMainWindowWidget(nullptr);
    if (Form1View() == this)
        SetForm1View(nullptr);
}

void TForm1::CreateComponents()
{
    Panel1 = MakeBlackPanel(this, "Panel1");
    ChnPanel = new QFrame(Panel1);
    ChnPanel->setObjectName(QStringLiteral("ChnPanel"));
    ChnPanel->setAutoFillBackground(true);
    ChnPanel->setFixedHeight(30);
    auto* header = new QVBoxLayout(ChnPanel);
    header->setContentsMargins(2, 1, 2, 1);
    ChnName = new QLabel(QStringLiteral("CONNECTING..."), ChnPanel);
    ChnName->setObjectName(QStringLiteral("ChnName"));
    ChnName->setTextFormat(Qt::PlainText);
    ChnName->setAlignment(Qt::AlignCenter);
    ChnName->setWordWrap(true);
    QFont bold = font();
    bold.setBold(true);
    ChnName->setFont(bold);
    header->addWidget(ChnName);
    Shape1 = MakeLine(Panel1, "Shape1");
    Time = new QLabel(Panel1);
    Time->setObjectName(QStringLiteral("Time"));
    Time->setTextFormat(Qt::PlainText);
    Time->setAlignment(Qt::AlignCenter);
    Time->setAutoFillBackground(true);
    Time->setFixedHeight(16);
    Time->setCursor(Qt::PointingHandCursor);
    Time->installEventFilter(this);
    Shape2 = MakeLine(Panel1, "Shape2");
    PaintBox1 = new QWidget(Panel1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    auto* channel = static_cast<QVBoxLayout*>(Panel1->layout());
    channel->addWidget(ChnPanel);
    channel->addWidget(Shape1);
    channel->addWidget(Time);
    channel->addWidget(Shape2);
    channel->addWidget(PaintBox1, 1);
    // The skin's display colours, until a skin names its own.
    const SkinInfo defaults;
    SetColors(ChnPanel, defaults.DisplayBkgrdColor, defaults.DisplayTextColor);
    SetColors(ChnName, QColor(), defaults.DisplayTextColor);
    SetColors(Time, defaults.DisplayBkgrdColor, defaults.DisplayTextColor);
    SetColors(Shape1, defaults.DisplayTextColor, QColor());
    SetColors(Shape2, defaults.DisplayTextColor, QColor());

    Panel2 = MakeBlackPanel(this, "Panel2");
    Panel2->hide();
    // frCanvas1 paints the peer link's buddies: it is made with the peer link, below.

    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setFrame(false);
    filter->installEventFilter(this);

    StatusBar1 = new QLabel(QStringLiteral("Connecting..."), this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setTextFormat(Qt::PlainText);
    StatusBar1->setAlignment(Qt::AlignCenter);
    StatusBar1->hide();
    StatusBar1->installEventFilter(this);

    // The buddy menu fills it with its entries, About1 and Help1 among them.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);

    PluginServer = new platform::LineServer(this);
    PluginServer->setObjectName(QStringLiteral("PluginServer"));
    PluginServer->setMaxConnections(25);
    PluginServer->setBufferSize(4096);
    // PluginServer's lines and disconnections are the plug-in host's, which the composition
    // root attaches.
    PipeServer = new platform::LineServer(this);
    PipeServer->setObjectName(QStringLiteral("PipeServer"));
    PipeServer->setMaxConnections(100);
    PipeServer->setBufferSize(4096);
    // PipeServer's lines and disconnections are the peer link's; outgoing connections call
    // the port this window listens on.
    Link = new PeerLink(this);
    Link->setObjectName(QStringLiteral("PeerLink"));
    Link->AttachPipeServer(PipeServer);
    Link->setPeerPort(Servers().PeerPort);

    CreateBuddyView();
}

void TForm1::CreateBuddyView()
{
    auto* view = new BuddyView(Link->Model(), &BuddyImage, Panel2);
    view->setCursor(Qt::PointingHandCursor);
    Panel2->layout()->addWidget(view);
    frCanvas1 = view;
    // The model's changes paint the list once the event loop turns, so a burst of them (every
    // buddy going offline at once) paints it once. The peer link keeps the model's own
    // callbacks (LastBuddyIndex, the selection) and calls this after them. The view goes before
    // the peer link when the window is destroyed.
    Link->Extensions().repaintBuddyView = [view = QPointer<BuddyView>(view)] {
        if (view)
            view->ScheduleRefresh();
    };

    m_buddyMenu = new BuddyMenu(PopupMenu2, view);
    About1 = m_buddyMenu->About1;
    Help1 = m_buddyMenu->Help1;
    view->extensions().OpenHelpPage = [this] { Help1Click(); };
    view->extensions().ShowAboutBox = [this] { About1Click(); };
}

void TForm1::FormCreate()
{
    Form1 = this;
    SetMainWindowWidget(this);
    BuddyImage = QImage(1, 1, QImage::Format_RGB32);
    BuddyImage.fill(Qt::black);
    TimeZone = QTimeZone::systemTimeZone();
    setAcceptDrops(true);
    WireSkinButtons();
    // Timer2Timer, once a second while the session is switched on; the clock keeps this zone.
    WireHeartbeat();
    // From now on the session's code reaches this window; its end ends the session.
    SetForm1View(this, this);
}

void TForm1::WireSkinButtons()
{
    SkinButtons.SetPressSound([] { PlaySoundNo(9, true); });

    SkinButtons.SetPressAction(QStringLiteral("button.web.buddies"),
                               [this](Qt::MouseButton) { ShowBuddyView(SkinButtons.BuddyViewDown()); });
    SkinButtons.SetPressAction(QStringLiteral("button.away"), [this](Qt::MouseButton) { ToggleAway(); });
    const auto scrollTargets = [this] {
        ScrollTargets targets;
        targets.BuddyScrollTop = [] { return int(BuddyScrollTop); };
        targets.SetBuddyScrollTop = [this](int top) { SetBuddyScrollTop(top); };
        targets.BuddyImageHeight = [this] {
            frCanvas1->EnsurePainted();
            return frCanvas1->ListHeight();
        };
        targets.BuddyViewHeight = [this] { return frCanvas1->height(); };
        // One step of the ticker upwards (-1) or downwards (+1).
        targets.TickerStep = [this](int direction) {
            if (m_hooks.tickerStep)
                m_hooks.tickerStep(direction);
        };
        return targets;
    };
    SkinButtons.SetPressAction(QStringLiteral("button.scrollup"),
                               MakeScrollAction(SkinButtons, -1, scrollTargets()));
    SkinButtons.SetPressAction(QStringLiteral("button.scrolldown"),
                               MakeScrollAction(SkinButtons, +1, scrollTargets()));

    const auto release = [this](const char* name, std::function<void(Qt::MouseButton)> action) {
        SkinButtons.SetReleaseAction(QLatin1String(name), std::move(action));
    };
    // The window's own commands; the capabilities' buttons are set by the composition root.
    release("button.email", [this](Qt::MouseButton) { EmailClick(); });
    release("button.setup", [this](Qt::MouseButton) { ShowSetup(); });
    release("button.help", [this](Qt::MouseButton) { OpenHelpPage(); });
    release("button.onsite", [this](Qt::MouseButton) { OnsiteClick(); });
    release("button.dock", [this](Qt::MouseButton) { SlideToDock(); });
    release("button.exit", [this](Qt::MouseButton) { CloseSession(); });
    release("button.addressbook", [this](Qt::MouseButton button) { AddressBookClick(button); });
}

// ---- showing, painting, closing ----

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    if (m_hooks.showing)
        m_hooks.showing();
    LoadSkin();
    QCoreApplication::processEvents();
    // traywatch goes offline and checks the connection again; its answer (code 1) is what
    // starts the session's online part.
    if (const auto agent = platform::FindWindow(orvik::AgentTitle))
        platform::SendMessage(*agent, platform::WM_USER_NOTIFY, 0, CodeCheckConnection, 5000);
}

void TForm1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (Faces.FaceBitmap.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, Faces.FaceBitmap);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    FormClose();
}

void TForm1::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // No other program finds the window from now on, and the session's code lets it be.
    m_endpoint->setTitle(QString());
    SetForm1View(nullptr);
    if (QWidget* signOn = parentWidget())
        signOn->show();
    PlaySoundNo(6);
    if (Form1 == this)
        Form1 = nullptr;
    if (MainWindowWidget() == this)
        SetMainWindowWidget(nullptr);
    deleteLater();
}

void TForm1::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    m_endpoint->setTitle(caption);
}

void TForm1::WMUserNotify(qint64 lParam, const QString& handOverText)
{
    ::hubdesk::WMUserNotify(lParam, handOverText);
}

// ---- the skin ----

void TForm1::LoadSkin()
{
    LoadSkinOnce(true);
}

void TForm1::LoadSkinOnce(bool mayInstallSixteenColors)
{
    if (SkinLoading)
        return;
    const QString folder = ActiveSkinFolder();
    const int depth = SkinColorDepth();
    if (mayInstallSixteenColors
        && NeedsSixteenColorSkin(depth, ReadSkinName(SkinFilePath(folder, QStringLiteral("skin.inf"))))) {
        // The 16-colour skin replaces the active one, at most once per load: whatever the
        // package names itself, the load goes on with it. Without the package the active skin
        // is loaded as it is, rather than leaving the window without a face.
        ExtractSkinPackage(SixteenColorSkinPackage(), folder);
        LoadSkinOnce(false);
        return;
    }

    SkinLoading = true;
    std::optional<LoadedSkin> skin = ReadSkin(folder);
    if (!skin) {
        // A skin with a missing or broken bitmap: the window keeps what it had.
        SkinLoading = false;
        update();
        return;
    }
    NameCaptionColor = skin->Info.NameCaptionColor;
    if (AppliesDisplayColors(depth)) {
        const QColor text = skin->Info.DisplayTextColor;
        const QColor background = skin->Info.DisplayBkgrdColor;
        SetColors(Shape1, text, QColor());
        SetColors(Shape2, text, QColor());
        SetColors(Time, background, text);
        SetColors(ChnPanel, background, text);
        SetColors(ChnName, QColor(), text);
    }
    Faces = std::move(skin->Faces);

    ApplyTrackingLimits(skin->WindowSize);
    resize(skin->WindowSize);
    const QSize screen = ScreenSize();
    HomeLeft = static_cast<quint16>(HomeLeftFor(screen.width(), width()));
    move(HomeLeft, HomeTopFor(screen.height(), height()));

    DragArea = skin->DragArea;
    Panel1->setGeometry(skin->Info.Screen.ToQRect());
    Panel2->setGeometry(skin->Info.Screen.ToQRect());
    // The view fills its panel at once, not only once the panel is first shown: an empty list
    // is painted as high as the view.
    frCanvas1->setGeometry(Panel2->rect());
    filter->setGeometry(skin->Info.FilterBox.ToQRect());
    StatusBar1->setGeometry(skin->Info.StatusBar.ToQRect());

    if (skin->Region)
        setMask(*skin->Region);
    else
        clearMask();
    update();

    SkinButtons.Rebuild(orvik::IniFile(SkinFilePath(folder, QStringLiteral("skin.inf"))));
    UpdateStatusLine();
    SkinLoading = false;
    update();
}

void TForm1::ApplyTrackingLimits(QSize skinSize)
{
    // The user may not make the side bar smaller than 130 x 372 nor wider than 130; a skin of
    // another size keeps its own.
    setMinimumSize(std::min(MinTrackSize.width(), skinSize.width()),
                   std::min(MinTrackSize.height(), skinSize.height()));
    setMaximumWidth(std::max(MaxTrackWidth, skinSize.width()));
}

// ---- status line, lock and unlock ----

void TForm1::UpdateStatusLine()
{
    if (LoggedIn) {
        SetStatusColor(NameCaptionColor);
        StatusBar1->setText(LoginName);
        // A skin without the buddies button has nothing to redraw; the rest still applies.
        TOrvikButton* buddies = SkinButtons.FindSkinButton(QStringLiteral("button.web.buddies"));
        if (buddies && !buddies->Enabled)
            buddies->DrawEnabled();
    }
    if (LoggingIn) {
        SetStatusColor(NameCaptionColor);
        SetChannelName(QStringLiteral("REGISTERING..."));
    }
    if (AwayMode)
        StatusBar1->setText(QStringLiteral("I'm Away"));
}

void TForm1::setClockHint(bool shown)
{
    m_timeHint = shown;
    Time->setToolTip(shown ? QString::fromLatin1(TimeHint) : QString());
    Time->setCursor(Qt::PointingHandCursor);
}

void TForm1::LockMainWindow()
{
    SkinButtons.DrawAllDisabledButExit();
    StatusBar1->hide();
    filter->setEnabled(false);
    PaintBox1->hide();
    Timer2->stop();
    Time->setText(QStringLiteral("Click Here"));
    setClockHint(true);
}

void TForm1::UnlockMainWindow()
{
    SkinButtons.DrawAllEnabled();
    StatusBar1->show();
    filter->setEnabled(true);
    PaintBox1->show();
    Timer2->start();
    setClockHint(false);
}

void TForm1::SetChannelName(const QString& text)
{
    // The label breaks its line at a carriage return.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(u'\r', u'\n');
    ChnName->setText(shown);
}

void TForm1::SetStatusText(const QString& text)
{
    StatusBar1->setText(text);
}

void TForm1::SetStatusColor(const QColor& color)
{
    SetColors(StatusBar1, QColor(), color);
}

void TForm1::ClearSearchBox()
{
    filter->clear();
}

void TForm1::ClearPeerConnections()
{
    // The register PeerConnections is emptied; the connections stay open.
    if (Link)
        Link->ClearPeerConnections();
}

void TForm1::ClearChatWindows()
{
    // The register ChatWindows is emptied; the windows stay.
    if (m_hooks.clearChatWindows)
        m_hooks.clearChatWindows();
}

void TForm1::StatusBar1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        if (StatusBar1->text() != LocalAddress) {
            m_statusBeforeAddress = StatusBar1->text();
            StatusBar1->setText(LocalAddress);
        } else {
            StatusBar1->setText(m_statusBeforeAddress);
            UpdateStatusLine();
        }
        return;
    }
    if (Connected) {
        StatusBar1->setText(QStringLiteral("One Moment"));
        StatusBar1->repaint();
        StartLogin(QString());
    }
}

void TForm1::TimeClick()
{
    if (!m_timeHint)
        return;
    OpenUrlInBrowser(ContentHost + QStringLiteral("/services/services.asp?userid=") + LoginName.toLower(),
                     true);
}

// ---- docking ----

QSize TForm1::ScreenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

int TForm1::WindowLeft() const
{
    return x();
}

int TForm1::ScreenWidth() const
{
    return ScreenSize().width();
}

void TForm1::MoveWindowLeft(int left)
{
    move(left, y());
}

bool TForm1::IsDocked() const
{
    return IsDockedAt(x(), ScreenWidth());
}

void TForm1::MoveHome()
{
    MoveWindowLeft(HomeLeft);
}

void TForm1::SlideToDock()
{
    for (const int left : DockSlidePositions(ScreenWidth()))
        MoveWindowLeft(left);
    emit quickTipRequested(QStringLiteral("qtip1008"));
}

// ---- the mouse ----

void TForm1::FormMouseDown(Qt::MouseButton button, QPoint point)
{
    SkinButtons.SkinMouseDown(button, point.x(), point.y());
    if (button == Qt::RightButton && IsDocked()) {
        MoveHome();
        ShowHint = false;
    }
}

void TForm1::FormMouseUp(Qt::MouseButton button, QPoint point)
{
    SkinButtons.SkinMouseUp(button, point.x(), point.y());
}

void TForm1::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_pressInDragArea = DragArea.Contains(point);
    if (!m_pressInDragArea) {
        // Drawing the pressed button lets pending events through, and a quick click has its
        // release waiting already: that release is held back until the press is handled, so
        // the click is not lost and the button not left drawn pressed.
        QPointer<TForm1> self(this);
        m_handlingPress = true;
        FormMouseDown(event->button(), point);
        if (!self)
            return;
        m_handlingPress = false;
        if (m_heldRelease) {
            const HeldRelease release = *m_heldRelease;
            m_heldRelease.reset();
            FormMouseUp(release.button, release.point);
        }
        return;
    }
    // The drag area is the window's caption: it moves the window and presses no button.
    if (event->button() == Qt::LeftButton) {
        if (!windowHandle() || !windowHandle()->startSystemMove()) {
            m_dragging = true;
            m_dragOffset = event->globalPosition().toPoint() - pos();
        }
    } else if (event->button() == Qt::RightButton && IsDocked()) {
        MoveHome();
        ShowHint = false;
    }
}

void TForm1::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void TForm1::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void TForm1::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    if (m_pressInDragArea) {
        m_pressInDragArea = false;
        return;
    }
    if (m_handlingPress) {
        m_heldRelease = HeldRelease{event->button(), event->position().toPoint()};
        return;
    }
    FormMouseUp(event->button(), event->position().toPoint());
}

// ---- dropped files ----

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    WMDropFiles(urls.first().toLocalFile(), event->position().toPoint());
}

void TForm1::WMDropFiles(const QString& path, QPoint point)
{
    DroppedFile = path;
    const QFileInfo info(path);
    DropPlace place;
    place.ChannelPanelVisible = !Panel1->isHidden();
    place.OnChannelPanel = Panel1->geometry().contains(point);
    place.BuddyViewVisible = !Panel2->isHidden();
    place.OnBuddyView = Panel2->geometry().contains(point);
    // The view's choice: the buddy the pointer last chose there.
    place.BuddySelected = SelectedBuddy != nullptr;
    place.IsFolder = info.isDir();
    switch (DropActionFor(place)) {
    case DropAction::CreateChannel:
        platform::BringToFront(this);
        if (filter->isVisible())
            filter->setFocus();
        // Extension point (Create wizard): TNewChannelfrm, owned by this window and run modally,
        // with the dropped path as its URL and this name.
        emit createChannelRequested(path, ChannelNameForDrop(path));
        break;
    case DropAction::OfferToBuddy:
        // Extension point (file transfer): SendFileRequest to the chosen buddy.
        emit fileOfferRequested(path, SelectedBuddy->Name);
        break;
    case DropAction::Nothing:
        break;
    }
}

// ---- the search box, the clock, the status line ----

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filter) {
        if (event->type() == QEvent::KeyPress && filterKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
        if (event->type() == QEvent::MouseButtonDblClick)
            filterDblClick();
        else if (event->type() == QEvent::MouseButtonRelease)
            filterClick();
    } else if (watched == Time) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            TimeClick();
    } else if (watched == StatusBar1) {
        if (event->type() == QEvent::MouseButtonRelease)
            StatusBar1MouseUp(static_cast<QMouseEvent*>(event)->button());
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::filterKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString text = filter->text().trimmed();
        if (text.isEmpty())
            return true;
        if (AolMode) {
            OpenUrlInBrowser(QStringLiteral("aol://1722:") + text, false);
            return true;
        }
        // The Guide (CreateGuide) opens the keyword's channel; the search runs only when there
        // is none.
        emit searchRequested(text, QStringLiteral("keywords"));
        return true;
    }
    case Qt::Key_Escape:
        filter->clear();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (Panel2->isHidden())
            return true;
        frCanvas1->EnsurePainted();
        const int limit = BuddyScrollLimit(frCanvas1->ListHeight(), frCanvas1->height());
        const bool up = key == Qt::Key_Up;
        const int top = up ? std::max(int(BuddyScrollTop) - 18, 0)
                           : std::min(int(BuddyScrollTop) + 18, limit);
        if (top != (up ? 0 : limit))
            PlaySoundNo(2);
        SetBuddyScrollTop(top);
        return true;
    }
    case Qt::Key_F2:
        ShowSetup();
        return true;
    case Qt::Key_F1:
        OpenHelpPage();
        return true;
    default:
        return false;
    }
}

void TForm1::filterClick()
{
    // Extension point (alerts and tips): the quick tip.
    emit quickTipRequested(QStringLiteral("qtip1001"));
}

void TForm1::filterDblClick()
{
    filter->clear();
}

// ---- buttons and commands ----

void TForm1::SetBuddyScrollTop(int top)
{
    BuddyScrollTop = top;
    frCanvas1->ShowBuddyView(BuddyScrollTop);
}

void TForm1::ShowBuddyView(bool show)
{
    Panel2->setVisible(show);
    Panel1->setVisible(!show);
}

void TForm1::ToggleAway()
{
    AwayMode = !AwayMode;
    // From now on the away mode is the user's: a pointer move must not end it (nor announce
    // "notaway" a second time), and ten idle minutes may set it again once he has ended it.
    IdleInfo.AutoAway = false;
    if (!AwayMode) {
        BroadcastStatus(QStringLiteral("notaway"), QString());
        if (m_hooks.closeAwayDialog)
            m_hooks.closeAwayDialog();
    } else if (m_hooks.showAwayDialog) {
        // Showing the dialog announces the user away with the last message.
        m_hooks.showAwayDialog();
    }
}

void TForm1::EmailClick()
{
    SetChannelName(QStringLiteral("WELCOME!"));
    MailCount = 0;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const orvik::IniFile netmail(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("netmail.inf")));
    if (netmail.sectionExists(MailClient) && m_hooks.openOnlineMail)
        m_hooks.openOnlineMail(MailClient);
    RunClientCommand(QStringLiteral("\\SOFTWARE\\Clients\\Mail\\") + MailClient
                         + QStringLiteral("\\shell\\open\\command"),
                     QString(), QString());
    QGuiApplication::restoreOverrideCursor();
}

void TForm1::AddressBookClick(Qt::MouseButton button)
{
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const QString key = QStringLiteral("\\SOFTWARE\\Clients\\Contacts\\") + AddressBookClient
                        + (button == Qt::LeftButton ? QStringLiteral("\\shell\\open\\command")
                                                    : QStringLiteral("\\Protocols\\new\\open\\command"));
    RunClientCommand(key, QString(), QStringLiteral("/default"));
    QGuiApplication::restoreOverrideCursor();
}

void TForm1::OnsiteClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString onsite = orvik::IniFile(AdsIdxPath()).readString(QStringLiteral("Orvik"),
                                                                   QStringLiteral("onsite")).trimmed();
    if (!onsite.isEmpty())
        OpenUrlInBrowser(onsite, true);
    emit quickTipRequested(QStringLiteral("qtip1007"));
    QGuiApplication::restoreOverrideCursor();
}

void TForm1::ShowSetup()
{
    MoveHome();
    if (m_hooks.runSetup)
        m_hooks.runSetup();
    // The dialog may have changed contact files: the buddies are read again.
    Link->LoadBuddies(false);
    frCanvas1->RefreshBuddyList();
    LoadClientSettings();
}

void TForm1::OpenHelpPage()
{
    OpenUrlInBrowser(ContentHost + QStringLiteral("/help"), true);
}

void TForm1::Help1Click()
{
    OpenHelpPage();
}

void TForm1::About1Click()
{
    if (m_hooks.showAbout)
        m_hooks.showAbout();
}

void TForm1::ShowSponsorBanner()
{
    if (m_hooks.showSponsorBanner)
        m_hooks.showSponsorBanner();
}

bool TForm1::StartServers()
{
    const ServerPlace& place = Servers();
    PluginServer->setPort(place.PluginPort);
    PipeServer->setPort(place.PeerPort);
    // A port another program holds is no reason to stop the session: it goes on without it.
    const bool plugins = PluginServer->listen(place.Address);
    const bool peers = PipeServer->listen(place.Address);
    return plugins && peers;
}

void TForm1::CloseSockets()
{
    // No socket may deliver anything to this window once its records start to go: every
    // connection closes and its events are cut off first. The peer link's go first: every
    // buddy's send connection (Client, Socket) and every accepted one.
    if (Link)
        Link->CloseConnections();
    if (m_hooks.closeConnections)
        m_hooks.closeConnections();
    for (platform::LineServer* server : {PluginServer, PipeServer}) {
        server->disconnect(this);
        for (platform::LineSocket* socket : server->connections())
            socket->disconnect(this);
        server->close();
    }
}

void TForm1::CloseSession()
{
    if (m_closed)
        return;
    Timer2->stop();
    SaveClientSettings();
    CloseSockets();

    // Told to stop, none waited for; the session's windows closed while the buddy records
    // they look up still exist.
    StopLoginJob();
    if (m_hooks.endingSession)
        m_hooks.endingSession();
    // Every Tbuddy record of the buddy list is freed; nothing points at one any more.
    if (Link)
        Link->FreeBuddies();
    SelectedBuddy = nullptr;
    if (m_hooks.buddiesFreed)
        m_hooks.buddiesFreed();

    SkinButtons.FreeSkinButtons();
    Faces = SkinFaces();
    BuddyImage = QImage();

    ClearPeerConnections();
    ClearChatWindows();
    AdsList.clear();
    if (m_hooks.sessionClosed)
        m_hooks.sessionClosed();

    close();
}

} // namespace hubdesk
