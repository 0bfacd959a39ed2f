/*
 * Shows a search bar at the bottom of the screen that sends a query to a chosen engine and
 * remembers queries and engines. ToggleSearchBar creates the bar, and each show by the program
 * runs FormShow, which loads the history, the engines and the default engine. Search updates the
 * history in memory, runs the query and notes its engine in research.txt; typing that query again
 * makes ComboBox1Change select the engine once more. The history reaches queries.txt only in
 * FormClose. SearchForm points to the one current bar and is cleared on closing, before the widget
 * itself is deleted.
 */
#include "searchbar.h"

#include "textlines.h"

#include "guide/guide.h"
#include "guide/guidestore.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace hubdesk {

QPointer<TSearchform> SearchForm;

namespace {

// Each key in this section of research.txt is a query, and its value is the name of the engine
// last used for it.
const QString ResearchSection = QStringLiteral("Research");

QString ProgramFile(const QString& relative)
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), relative));
}

QRect ScreenArea(bool available)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return available ? screen->availableGeometry() : screen->geometry();
}

} // namespace

// Used when the settings name no engine. It is looked up like any other name, so it is selected
// only if engines.inf has a section called that.
QString DefaultSearchEngine()
{
    return QStringLiteral("Keywords by Netscape\u00AE");
}

QString EnginesInfPath() { return ProgramFile(QStringLiteral("engines.inf")); }
QString QueriesPath() { return ProgramFile(QStringLiteral("engines/queries.txt")); }
QString ResearchPath() { return ProgramFile(QStringLiteral("engines/research.txt")); }

TSearchform::TSearchform(QWidget* owner)
    : QFrame(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Searchform"));
    // Closing destroys the bar, so the next toggle builds a new one that reads its state back from
    // the files.
    setAttribute(Qt::WA_DeleteOnClose);
    // A thin dialog frame.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    CreateComponents();
    PlaceOnScreen();
}

TSearchform::~TSearchform()
{
    // Covers a bar destroyed without being closed, for instance together with its owner; the
    // comparison keeps a newer bar's pointer intact.
    if (SearchForm == this)
        SearchForm = nullptr;
}

void TSearchform::CreateComponents()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 0, 2);
    row->setSpacing(4);

    Label5 = new QLabel(QStringLiteral("Orvik\u00AE"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    row->addWidget(Label5);

    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ComboBox2->setMaxVisibleItems(100);
    ComboBox2->setMinimumContentsLength(18);
    row->addWidget(ComboBox2);

    Label1 = new QLabel(QStringLiteral("Find:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // The history is the bar's own: Enter searches, it does not add an entry by itself.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(100);
    // The box and its inner line edit are both watched, since the Enter key may be delivered to
    // either.
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    row->addWidget(ComboBox1, 1);
    row->addSpacing(4);

    // The button panel.
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("edit-find"),
                                           style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    row->addWidget(SpeedButton1);
    SpeedButton4 = new MarlettButton(QStringLiteral("7"), this);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setToolTip(QStringLiteral("Options"));
    SpeedButton4->installEventFilter(this);
    row->addWidget(SpeedButton4);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    row->addWidget(SpeedButton2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ClearSearchHistory1 = PopupMenu1->addAction(QStringLiteral("Clear Search &History"));
    ClearSearchHistory1->setObjectName(QStringLiteral("ClearSearchHistory1"));
    PopupMenu1->addSeparator();
    SetAsDefault1 = PopupMenu1->addAction(QStringLiteral("&Default"));
    SetAsDefault1->setObjectName(QStringLiteral("SetAsDefault1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    connect(SpeedButton1, &QToolButton::clicked, this, &TSearchform::Search);
    connect(SpeedButton2, &QToolButton::clicked, this, &TSearchform::close);
    // The activated signal comes only from a choice by the user. With a signal for index changes,
    // filling the list or SelectEngine would start a search.
    connect(ComboBox2, &QComboBox::activated, this, &TSearchform::ComboBox2Change);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TSearchform::ComboBox1Change);
    connect(ClearSearchHistory1, &QAction::triggered, this, &TSearchform::ClearSearchHistory1Click);
    connect(SetAsDefault1, &QAction::triggered, this, &TSearchform::SetAsDefault1Click);
    connect(Timer1, &QTimer::timeout, this, &TSearchform::Timer1Timer);
}

// The bar sits on the lower edge of the work area, above a taskbar there, but spans the whole
// screen. With the fallback of 1024 by 768 its top is 768 less SearchBarHeight and its width is
// 1025.
void TSearchform::PlaceOnScreen()
{
    const QRect work = ScreenArea(true);
    setGeometry(0, work.top() + work.height() - SearchBarHeight, ScreenArea(false).width() + 1,
                SearchBarHeight);
}

QStringList TSearchform::History() const
{
    QStringList items;
    for (int i = 0; i < ComboBox1->count(); ++i)
        items.append(ComboBox1->itemText(i));
    return items;
}

void TSearchform::LoadEngines()
{
    // ComboBox2 is filled from the sorted list in the same order, so an index into Sections is
    // also an index into the box; SelectEngine depends on this.
    Sections = orvik::IniFile(EnginesInfPath()).readSections();
    std::sort(Sections.begin(), Sections.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    ComboBox2->clear();
    ComboBox2->addItems(Sections);
    // Filling selects the first engine; only SelectEngine chooses one, so a default engine that
    // is not listed leaves none and the search goes out with the id "Keyword".
    ComboBox2->setCurrentIndex(-1);
}

// The name is matched whatever its case. One that is not listed leaves the box's selection as it
// was, yet still becomes CurrentEngine and appears in the menu text.
void TSearchform::SelectEngine(const QString& section)
{
    for (qsizetype i = 0; i < Sections.size(); ++i) {
        if (Sections.at(i).compare(section, Qt::CaseInsensitive) == 0) {
            ComboBox2->setCurrentIndex(int(i));
            break;
        }
    }
    const QString example = orvik::IniFile(EnginesInfPath()).readString(section, QStringLiteral("example"));
    CurrentEngine = section;
    Example = example;
    ComboBox1->setToolTip(QStringLiteral("Example: ") + example);
    SetAsDefault1->setText(QStringLiteral("Make ") + section + QStringLiteral(" My &Default"));
}

void TSearchform::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimized
    // window; reloading then would discard the engine chosen since.
    if (!event->spontaneous())
        FormShow();
}

void TSearchform::FormShow()
{
    TickCount = 0;
    // The history replaces the list; the query box keeps the text it was given.
    if (QFile::exists(QueriesPath())) {
        // Clearing and refilling would otherwise emit editTextChanged and run ComboBox1Change on
        // text that is only being put back.
        const QSignalBlocker quiet(ComboBox1);
        const QString typed = ComboBox1->currentText();
        ComboBox1->clear();
        ComboBox1->addItems(orvik::ReadTextLines(QueriesPath()));
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(typed);
    }
    // The engines must be loaded before SelectEngine, which looks the name up in Sections.
    LoadEngines();
    QString engine = orvik::IniFile(QString::fromLatin1(HubdeskIni))
                         .readString(QStringLiteral("Main"), QString::fromLatin1(DefaultEngineKey))
                         .trimmed();
    if (engine.isEmpty())
        engine = DefaultSearchEngine();
    SelectEngine(engine);
    // Signals are not blocked for the clipboard text, so if it is a remembered query,
    // ComboBox1Change replaces the default engine selected just above.
    if (ComboBox1->currentText().trimmed().isEmpty()) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // A query is one line, whatever the clipboard held.
        ComboBox1->setEditText(OneLine(clipboard ? clipboard->text() : QString()).trimmed());
    }
    ComboBox1->setFocus();
}

// The work goes in a fixed order: history, search, then the note of the engine. A query that is
// blank after trimming does nothing at all.
void TSearchform::Search()
{
    const QString query = OneLine(ComboBox1->currentText()).trimmed();
    if (query.isEmpty())
        return;
    ComboBox1->setFocus();
    {
        // The box's text stays as typed while the history changes beneath it.
        const QSignalBlocker quiet(ComboBox1);
        const QString typed = ComboBox1->currentText();
        // The oldest entry goes before the query is looked for, so a search of that very entry
        // brings it back at the top.
        if (ComboBox1->count() > SearchHistoryKept - 1)
            ComboBox1->removeItem(SearchHistoryKept - 1);
        // This match ignores case, so "Cats" is not added when "cats" is listed, and the listed
        // entry keeps its place.
        if (ComboBox1->findText(query, Qt::MatchFixedString) < 0)
            ComboBox1->insertItem(0, query);
        ComboBox1->setEditText(typed);
    }
    // Read from the box rather than from CurrentEngine, which may name an engine that is not
    // listed. An engine without an id of its own also searches as "Keyword".
    const QString section = ComboBox2->currentText();
    const QString id = section.isEmpty()
        ? QStringLiteral("Keyword")
        : orvik::IniFile(EnginesInfPath()).readString(section, QStringLiteral("id"), QStringLiteral("Keyword"));
    RunSearch(query, id);
    const QString research = ResearchPath();
    // Without the engines folder nothing is kept, silently; a query that no settings key can
    // hold would never bring its engine back, and the user is told.
    if (!orvik::IniFile(research).writeString(ResearchSection, query, section)
        && QFileInfo(research).dir().exists())
        platform::MessageBox(orvik::IniWriteErrorText(research), orvik::ClientTitle, platform::BoxKind::Error,
                             platform::BoxButtons::Ok, this);
}

void TSearchform::ComboBox2Change()
{
    SelectEngine(ComboBox2->currentText());
    Search();
    ComboBox1->setFocus();
}

// Runs on each change of the text, by typing or by code. Only an exact remembered query switches
// the engine; for other text the current choice stays.
void TSearchform::ComboBox1Change()
{
    const QString query = ComboBox1->currentText().trimmed();
    if (query.isEmpty() || !QFile::exists(ResearchPath()))
        return;
    const QString engine = orvik::IniFile(ResearchPath()).readString(ResearchSection, query);
    if (!engine.isEmpty())
        SelectEngine(engine);
}

// Only starts the countdown; Timer1Timer does the saving. Choosing the entry again restarts the
// count from zero.
void TSearchform::SetAsDefault1Click()
{
    TickCount = 0;
    Timer1->start();
}

void TSearchform::Timer1Timer()
{
    // The timer fires every 100 ms, so the sixth tick saves about 600 ms after the click. The
    // value written is CurrentEngine as it is at that moment.
    ++TickCount;
    if (TickCount < 6)
        return;
    orvik::IniFile(QString::fromLatin1(HubdeskIni))
        .writeString(QStringLiteral("Main"), QString::fromLatin1(DefaultEngineKey), CurrentEngine);
    Timer1->stop();
}

void TSearchform::ClearSearchHistory1Click()
{
    // The list is emptied along with the files, because FormClose writes whatever the list still
    // holds back to queries.txt.
    ComboBox1->clearEditText();
    ComboBox1->clear();
    QFile::remove(QueriesPath());
    QFile::remove(ResearchPath());
}

void TSearchform::SpeedButton4MouseUp()
{
    // The point lies at the right edge of the screen, and Qt shifts a menu that would not fit back
    // inside it.
    PopupMenu1->popup(QPoint(ScreenArea(false).width(), y() - 50));
}

void TSearchform::closeEvent(QCloseEvent* event)
{
    FormClose();
    QFrame::closeEvent(event);
}

void TSearchform::FormClose()
{
    // A second close event must do nothing: it would save the history again.
    if (m_closed)
        return;
    m_closed = true;
    Timer1->stop();
    Sections.clear();
    // Without the engines folder the history is not kept; nothing else fails.
    orvik::WriteTextLines(QueriesPath(), History());
    // Deletion comes later than the close, so the pointer is cleared now and a toggle in between
    // creates a new bar.
    if (SearchForm == this)
        SearchForm = nullptr;
}

bool TSearchform::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            // Swallowing the key keeps the combo box from handling Enter as well.
            return true;
        }
    }
    if (watched == SpeedButton4 && event->type() == QEvent::MouseButtonRelease) {
        SpeedButton4MouseUp();
        // The button still needs its own release event, or it would stay pressed.
        return false;
    }
    return QFrame::eventFilter(watched, event);
}

// There are three cases: no bar yet, so one is made; a visible bar is closed; a hidden one is
// shown again. The text is used only for a new bar.
void ToggleSearchBar(QWidget* owner, const QString& searchBoxText)
{
    if (!SearchForm) {
        auto* bar = new TSearchform(owner);
        SearchForm = bar;
        // Set before show, because FormShow keeps a text it finds and turns to the clipboard only
        // when the box is blank.
        bar->ComboBox1->setEditText(searchBoxText);
        bar->show();
        bar->raise();
        bar->activateWindow();
        return;
    }
    if (SearchForm->isVisible())
        SearchForm->close();
    else
        SearchForm->show();
}

void CloseSearchBar()
{
    if (SearchForm)
        SearchForm->close();
}

} // namespace hubdesk
