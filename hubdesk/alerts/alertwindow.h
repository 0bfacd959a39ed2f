#pragma once
// The alert window TForm9: a top-most list window owned by the main window, for breaking news
// (mode 1) or waiting mail (mode 2). Each alert is its own window; left alone it closes after
// ten minutes, and it frees itself when closed.
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace hubdesk {

enum AlertMode : quint8 {
    AlertNews = 1,
    AlertMail = 2,
};

// The window's client area, and the untouched time after which it closes.
inline constexpr int AlertWidth = 465;
inline constexpr int AlertHeight = 256;
inline constexpr int AlertLifetimeMs = 600000;
// The mail list shows at most this many lines; the sender column is this wide.
inline constexpr int MaxMailLines = 255;
inline constexpr int SenderColumnWidth = 140;
// More items than this give the list a vertical scroll bar.
inline constexpr int AlertRowsWithoutScrollBar = 7;

class TForm9 : public QWidget {
    Q_OBJECT
public:
    explicit TForm9(QWidget* owner = nullptr);

    // --- components, named as the form holds them ---
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QTreeWidget* ListBox1 = nullptr;
    QList<QIcon> ImageList1;
    QFrame* Bevel1 = nullptr;
    QPushButton* SpeedButton2 = nullptr; // "&Close"
    QPushButton* SpeedButton3 = nullptr; // "&Details", "Read Mail" for mail
    QTimer* Timer1 = nullptr;

    quint8 Mode = AlertNews;
    QStringList AlertLines;

    // One list item per news line: the headline, and the link as its first sub-item.
    void AddNewsItems();
    // The list's client width, without a scroll bar.
    int ListClientWidth() const;

    void OpenSelectedNews();
    void SpeedButton3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void ShowMail();

    bool m_shown = false;
    bool m_closed = false;
};

} // namespace hubdesk
