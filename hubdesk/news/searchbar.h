#pragma once
// The search bar: a thin top-most strip across the bottom of the screen, above the taskbar.
// The user picks an engine of engines.inf, types a query (or takes the clipboard's) and the
// web search opens in the browser. It remembers the queries, newest first, and for each query
// the engine it was last sent to.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace hubdesk {

class MarlettButton;

inline constexpr int SearchBarHeight = 33;
// The history keeps at most this many entries after a search.
inline constexpr int SearchHistoryKept = 26;
inline constexpr const char* DefaultEngineKey = "Default search engine";
// The engine chosen when none is stored.
QString DefaultSearchEngine();

class TSearchform : public QFrame {
    Q_OBJECT
public:
    // owner is the main window.
    explicit TSearchform(QWidget* owner = nullptr);
    ~TSearchform() override;

    QLabel* Label5 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // the engines
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // the query with its history
    QToolButton* SpeedButton1 = nullptr;  // search
    MarlettButton* SpeedButton4 = nullptr; // options
    QToolButton* SpeedButton2 = nullptr;  // close
    QMenu* PopupMenu1 = nullptr;
    QAction* ClearSearchHistory1 = nullptr;
    QAction* SetAsDefault1 = nullptr;
    QTimer* Timer1 = nullptr;

    QStringList Sections;
    QString CurrentEngine;
    QString Example;
    quint8 TickCount = 0;

    void LoadEngines();
    void SelectEngine(const QString& section);
    // The search button and Enter in the query box.
    void Search();
    // An engine chosen in the list: selected, and the query sent to it at once.
    void ComboBox2Change();
    // The query box's text changed: a past query brings its engine back.
    void ComboBox1Change();
    void SetAsDefault1Click();
    void Timer1Timer();
    void ClearSearchHistory1Click();
    void SpeedButton4MouseUp();
    // Width of the screen + 1, height 33, on the bottom of the work area, at the left edge.
    void PlaceOnScreen();
    QStringList History() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void FormShow();
    void FormClose();
    bool m_closed = false;
};

// The bar while it exists (the main window's SearchForm).
extern QPointer<TSearchform> SearchForm;

// button.find: the bar made with the search box's text and shown when there is none; else a
// shown bar closes (and is freed), a hidden one shows.
void ToggleSearchBar(QWidget* owner, const QString& searchBoxText);
// The session ends: the bar closes.
void CloseSearchBar();

// The files of the engines folder.
QString EnginesInfPath();
QString QueriesPath();
QString ResearchPath();

} // namespace hubdesk
