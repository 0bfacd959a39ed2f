/*
 * Runs a small always-on-top window that shows either news headlines or waiting mail and closes
 * itself when its timer runs out. The constructor builds what both modes share, and the first show
 * event sets the texts, icon and columns from Mode, so Mode has to be set before show(). News rows
 * are added from AlertLines before showing, while mail rows are read from disk during it. The
 * timer and the Close button both end in closeEvent, which saves the news lines once. The window
 * then deletes itself, so a pointer from ShowNewsAlert or ShowMailAlert must not be used after
 * closing.
 */
#include "alertwindow.h"

#include "alerts.h"

#include "notes/notewindow.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "splitlines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

namespace hubdesk {

namespace {

constexpr char16_t LinkSeparator = 0xB6;

// Shared by all alert windows and empty until SetReadMailHook is called; the mail button then
// merely closes the window.
ReadMailHook g_readMail;

QString ProgramFile(const QString& relative)
{
    // The two parts are joined as they are, so GetExeDir() has to end with a separator.
    return orvik::FindIgnoringCase(orvik::GetExeDir() + relative);
}

QIcon IconFile(const QString& relative)
{
    const QString path = ProgramFile(relative);
    // A missing file gives a null icon instead of an error, so the icon list keeps both its
    // places.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// The lines of a file as the settings files hold them: CR LF or LF, no last empty line; at
// most maxLines of them are read.
QStringList ReadLines(const QString& path, qsizetype maxLines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The limit is tested before each read, so a huge file is not loaded whole. atEnd() is true
    // after a final line break, which is why no empty last line appears, while blank lines in
    // between are kept.
    while (lines.size() < maxLines && !file.atEnd()) {
        QByteArray line = file.readLine();
        // LF goes first, since only then is the CR of a CR LF pair the last byte: "a\r\n" becomes
        // "a\r", then "a".
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << orvik::Ansi::decode(line);
    }
    return lines;
}

} // namespace

ReadMailHook SetReadMailHook(ReadMailHook hook)
{
    // After the swap the parameter holds the old hook, which a caller can keep and set again
    // later. An empty hook switches the action off.
    std::swap(g_readMail, hook);
    return hook;
}

TForm9::TForm9(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form9"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(AlertWidth, AlertHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - AlertWidth) / 2, area.y() + (area.height() - AlertHeight) / 2);
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setPointSize(16);
    heading.setBold(true);
    Label1->setFont(heading);
    Label1->setGeometry(48, 8, AlertWidth - 56, 32);
    ListBox1 = new QTreeWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 48, AlertWidth - 16, 160);
    ListBox1->setRootIsDecorated(false);
    ListBox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setUniformRowHeights(true);
    // FormShow sets the column widths itself; a stretching last section would override them.
    ListBox1->header()->setStretchLastSection(false);
    // Mouse presses in the list go to its viewport, not to the tree widget, so the filter has to
    // sit there.
    ListBox1->viewport()->installEventFilter(this);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 214, AlertWidth - 16, 2);
    SpeedButton3 = new QPushButton(QStringLiteral("&Details"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    // Counted from the right edge: a margin of 8, two buttons of 84 and a gap of 4 between them.
    SpeedButton3->setGeometry(AlertWidth - 8 - 2 * 84 - 4, 222, 84, 26);
    SpeedButton2 = new QPushButton(QStringLiteral("&Close"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(AlertWidth - 8 - 84, 222, 84, 26);
    // The order matters: FormShow takes 0 for news and 1 for mail, and ShowMail puts 1 on its
    // rows.
    ImageList1 = {IconFile(QStringLiteral("assets/images/news.ico")), IconFile(QStringLiteral("assets/images/mail.ico"))};

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(AlertLifetimeMs);
    Timer1->start();
    connect(Timer1, &QTimer::timeout, this, &QWidget::close);
    connect(SpeedButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(SpeedButton3, &QPushButton::clicked, this, &TForm9::SpeedButton3Click);
    // A double click acts on news only; in a mail alert it does nothing.
    connect(ListBox1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Mode == AlertNews)
            OpenSelectedNews();
    });
}

void TForm9::AddNewsItems()
{
    for (const QString& line : AlertLines) {
        // Cuts at the first separator: with it at index 4, the headline is characters 0 to 3 and
        // the link starts at 5. A line without one is all headline and gets an empty link.
        const qsizetype cut = line.indexOf(QChar(LinkSeparator));
        auto* item = new QTreeWidgetItem(ListBox1);
        item->setText(0, cut < 0 ? line : line.left(cut));
        item->setText(1, cut < 0 ? QString() : line.mid(cut + 1));
    }
}

int TForm9::ListClientWidth() const
{
    // Worked out from the outer width less the frame on both sides. A scroll bar is not taken off
    // here, so FormShow subtracts it when the rows need one.
    return ListBox1->width() - 2 * ListBox1->frameWidth();
}

void TForm9::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. They and any later show() must not run FormShow again, which would add the mail rows
    // twice.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
    QWidget::showEvent(event);
}

void TForm9::FormShow()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListBox1);
    if (Mode == AlertNews) {
        setWindowTitle(QStringLiteral("News Alert"));
        Label1->setText(QStringLiteral("News Alert!"));
        Image1->setPixmap(ImageList1.value(0).pixmap(32, 32));
        ListBox1->setHeaderLabels({QStringLiteral("Breaking Headlines")});
        // The link is the first sub-item, kept out of sight.
        ListBox1->setColumnCount(2);
        ListBox1->setColumnHidden(1, true);
        ListBox1->setColumnWidth(0, ListClientWidth() - (AlertLines.size() > AlertRowsWithoutScrollBar ? scrollBar : 0));
        PlaySoundNo(11);
        ListBox1->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        setWindowTitle(QStringLiteral("Mail Alert"));
        Label1->setText(QStringLiteral("You Have Mail!"));
        Image1->setPixmap(ImageList1.value(1).pixmap(32, 32));
        // Must come before the widths are set, because the row count decides whether room is left
        // for a scroll bar.
        ShowMail();
        ListBox1->setHeaderLabels({QStringLiteral("From"), QStringLiteral("Subject")});
        ListBox1->setColumnWidth(0, SenderColumnWidth);
        ListBox1->setColumnWidth(1, ListClientWidth() - SenderColumnWidth
                                        - (ListBox1->topLevelItemCount() > AlertRowsWithoutScrollBar ? scrollBar : 0));
        SpeedButton3->setText(QStringLiteral("Read Mail"));
    }
    raise();
    activateWindow();
}

void TForm9::ShowMail()
{
    const QString headers =
        orvik::FindIgnoringCase(orvik::JoinPath(orvik::UserFolder(LoginName), QStringLiteral("mail"), QStringLiteral("headers.inf")));
    // AlertLines is only a work space in mail mode; it is emptied below once the rows hold the
    // text.
    AlertLines = ReadLines(headers, MaxMailLines);
    const QStringList shown = AlertLines.mid(0, MaxMailLines);
    for (const QString& line : shown) {
        const qsizetype cut = line.indexOf(QLatin1Char(';'));
        auto* item = new QTreeWidgetItem(ListBox1);
        item->setText(0, cut < 0 ? line : line.left(cut));
        item->setText(1, cut < 0 ? QString() : line.mid(cut + 1));
        item->setIcon(0, ImageList1.value(1));
    }
    // Kept in 8 bits, so the count is right only while MaxMailLines is at most 255.
    MailCount = quint8(shown.size());
    AlertLines.clear();
    // Sorts by sender, so the rows no longer follow the order of the file.
    ListBox1->sortItems(0, Qt::AscendingOrder);
}

void TForm9::OpenSelectedNews()
{
    if (Mode != AlertNews)
        return;
    const QList<QTreeWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    // An outside link: web pages only.
    OpenLink(selected.front()->text(1));
    PlaySoundNo(9);
}

void TForm9::SpeedButton3Click()
{
    // Details leaves the news window open, while Read Mail runs the hook and then closes the
    // window.
    if (Mode == AlertNews) {
        OpenSelectedNews();
        return;
    }
    if (g_readMail)
        g_readMail();
    close();
}

bool TForm9::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        Timer1->start();
    return QWidget::eventFilter(watched, event);
}

void TForm9::closeEvent(QCloseEvent* event)
{
    // close() can be called more than once; without the flag a second pass would write Alerts.txt
    // from the list that FormClose has already emptied.
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QWidget::closeEvent(event);
}

void TForm9::FormClose()
{
    Timer1->stop();
    // Mail alerts leave here, so they never overwrite Alerts.txt.
    if (Mode != AlertNews)
        return;
    orvik::WriteTextLines(orvik::FindIgnoringCase(orvik::GetExeDir() + QStringLiteral("Alerts.txt")), AlertLines);
    AlertLines.clear();
}

TForm9* ShowNewsAlert(const QStringList& alertLines)
{
    if (!Form1View())
        return nullptr;
    auto* alert = new TForm9(MainWindowWidget());
    alert->Mode = AlertNews;
    alert->AlertLines = alertLines;
    // FormShow does not add news rows, so they have to be in place before show().
    alert->AddNewsItems();
    alert->show();
    return alert;
}

TForm9* ShowMailAlert()
{
    if (!Form1View())
        return nullptr;
    auto* alert = new TForm9(MainWindowWidget());
    alert->Mode = AlertMail;
    alert->show();
    return alert;
}

} // namespace hubdesk
