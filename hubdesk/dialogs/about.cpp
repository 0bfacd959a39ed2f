/*
 * Shows one non-modal box that scrolls a picture of the credits while a sound loops. ShowAbout
 * creates the box or raises the open one, and the first show event runs FormShow, which draws all
 * the credits once into one tall image, then starts the timer. Each tick copies a window of that
 * image into the paint box and moves it down one row. Hiding the box stops both timer and sound,
 * and closing deletes it, so the next ShowAbout starts afresh.
 */
#include "about.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "sound.h"
#include "systemmemory.h"

#include <QHideEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hubdesk {

namespace {

constexpr int kCreditsWidth = 357;
constexpr int kVisibleRows = 204; // rows CreditsTop to CreditsTop + 203
constexpr int kLineHeight = 15;

QPointer<Tabout>& openBox()
{
    // The QPointer turns null by itself when the box is deleted, so Current() and ShowAbout()
    // never see a dead pointer.
    static QPointer<Tabout> box;
    return box;
}

const QStringList kCreditLines = {
    QStringLiteral("/bORVIK"),
    QStringLiteral("Instant messages, eNotes and the Guide"),
    QString(),
    QStringLiteral("/bClient"),
    QStringLiteral("The hubdesk team"),
    QString(),
    QStringLiteral("/bCompanions"),
    QStringLiteral("traywatch, newver and the pager"),
    QString(),
    QStringLiteral("/bGames"),
    QStringLiteral("The chess board and its engine"),
    QString(),
    QStringLiteral("/bAddress book and mail"),
    QStringLiteral("cardbox and the mail accounts"),
    QString(),
    QStringLiteral("/bService"),
    QStringLiteral("The people who keep the servers running"),
};

QString aboutSound()
{
    return orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/sounds/aboutSound.wav"));
}

} // namespace

QString FormatMemoryKb(quint64 kilobytes)
{
    // The default locale may be set to leave separators out, so that option is cleared here. With
    // an English locale 2097152 becomes "2,097,152 KB".
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qulonglong>(kilobytes)) + QStringLiteral(" KB");
}

void TCreditsBox::showRows(const QImage& picture, int top)
{
    m_frame = QImage(kCreditsWidth, kVisibleRows, QImage::Format_RGB32);
    // The white fill matters near the end of the credits: when fewer than kVisibleRows rows remain
    // below top, the rest of the frame stays white.
    m_frame.fill(Qt::white);
    QPainter painter(&m_frame);
    painter.drawImage(QPoint(0, 0), picture, QRect(0, top, kCreditsWidth, kVisibleRows));
    painter.end();
    update();
}

void TCreditsBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Until the first timer tick there is no frame, and the box is plain white.
    if (!m_frame.isNull())
        painter.drawImage(QPoint(0, 0), m_frame);
}

Tabout::Tabout(QWidget* parent)
    : QDialog(parent)
    , Memo1(kCreditLines)
{
    setWindowTitle(QStringLiteral("About"));
    // Closing deletes the dialog, so it must be created with new, and no caller may keep the raw
    // pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(383, 386);

    Label5 = new QLabel;
    QFont big = Label5->font();
    big.setPointSize(16);
    big.setBold(true);
    Label5->setFont(big);
    Label2 = new QLabel;
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1 = new QLabel(QStringLiteral("Memory Available:"));
    PhysMem = new QLabel;
    PhysMem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* panel = new QWidget;
    panel->setFixedSize(333, 236);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    Label3 = new QLabel;
    Label4 = new QLabel;
    for (QLabel* band : {Label3, Label4}) {
        band->setFixedHeight(30);
        band->setAutoFillBackground(true);
        band->setPalette(white);
    }
    PaintBox1 = new TCreditsBox;
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(Label3);
    // The stretch gives the paint box what the two bands leave: 236 - 30 - 30 = 176 rows. The
    // frame's 204 rows and 357 columns are larger than that area, so its lower and right edges are
    // clipped.
    panelLayout->addWidget(PaintBox1, 1);
    panelLayout->addWidget(Label4);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Timer1 = new QTimer(this);
    // One row every 45 ms is about 22 rows a second.
    Timer1->setInterval(45);
    connect(Timer1, &QTimer::timeout, this, &Tabout::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &Tabout::Button1Click);

    auto* top = new QHBoxLayout;
    top->addWidget(Label5);
    top->addWidget(Label2, 1);
    auto* memory = new QHBoxLayout;
    memory->addWidget(Label1);
    memory->addWidget(PhysMem, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(memory);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addWidget(Button1, 0, Qt::AlignRight);

    openBox() = this;
}

Tabout::~Tabout()
{
    // Covers a box that is destroyed without having been hidden first; after a normal close
    // stopSound has already done its work and returns at once.
    stopSound();
}

Tabout* Tabout::Current()
{
    return openBox();
}

Tabout* Tabout::ShowAbout()
{
    if (Tabout* box = openBox()) {
        box->show();
        box->raise();
        box->activateWindow();
        return box;
    }
    auto* box = new Tabout;
    box->show();
    return box;
}

void Tabout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance when a minimized window is restored. The flag keeps
    // the sound from being restarted and the credits from jumping back to the top.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tabout::FormShow()
{
    PhysMem->setText(FormatMemoryKb(platform::TotalPhysicalMemory() / 1024));
    Label2->setText(QStringLiteral("Version ") + ClientVersion);
    platform::PlayWavLooping(aboutSound());

    // The 17 credit lines take 255 rows, so the picture is 255 + 330 = 585 rows high. The text
    // starts at row 180 and ends at 435, the thanks line sits at 535 to 550, and the remaining
    // rows are white. A change to the 180 or the 100 below must still fit within the 330.
    Credits = QImage(kCreditsWidth, int(Memo1.size()) * kLineHeight + 330, QImage::Format_RGB32);
    Credits.fill(Qt::white);
    QPainter painter(&Credits);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("Ms Sans Serif"));
    font.setPointSize(8);
    // Row 180 lies just below the 176 rows on view at first, so the box starts white and the first
    // line enters from the bottom.
    int y = 180;
    // The line is taken by value because the "/b" mark is removed from it before drawing; Memo1
    // keeps its marks.
    for (QString line : Memo1) {
        const bool bold = line.contains(QLatin1String("/b"));
        line.remove(QStringLiteral("/b"));
        font.setBold(bold);
        painter.setFont(font);
        painter.drawText(QRect(10, y, kCreditsWidth - 10, kLineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        y += kLineHeight;
    }
    y += 100;
    font.setBold(false);
    painter.setFont(font);
    const QString name = orvik::IniFile(HubdeskIni).readString("Main", "userName");
    painter.drawText(QRect(10, y, kCreditsWidth - 10, kLineHeight), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Extra special thanks to ") + name + QStringLiteral(", We love ya!"));
    painter.end();

    CreditsTop = 0;
    Timer1->start();
    Label5->setText(QStringLiteral("ORVIK\u00AE"));
}

void Tabout::Timer1Timer()
{
    // Button1Click drops the picture, and without one there is nothing to copy.
    if (Credits.isNull())
        return;
    PaintBox1->showRows(Credits, CreditsTop);
    ++CreditsTop;
    // The last top shown equals the height, which gives an all-white frame, and then the scroll
    // starts again from row 0.
    if (CreditsTop > Credits.height())
        CreditsTop = 0;
}

void Tabout::Button1Click()
{
    // The timer is stopped before the picture is released; close() then leads to hideEvent, which
    // ends the sound.
    Timer1->stop();
    Credits = QImage();
    close();
}

void Tabout::hideEvent(QHideEvent* event)
{
    // Closed by any means (OK, Escape, the close box): the sound ends with the box.
    if (!event->spontaneous()) {
        // A spontaneous hide comes from the window system, as when the window is minimized, and
        // leaves sound and scrolling running.
        Timer1->stop();
        stopSound();
    }
    QDialog::hideEvent(event);
}

void Tabout::stopSound()
{
    // The sound is stopped once at most, though both hideEvent and the destructor come here, and
    // not at all if the box was never shown and so never started it.
    if (m_soundStopped || !m_shown)
        return;
    m_soundStopped = true;
    platform::StopLoopingWav();
}

} // namespace hubdesk
