#pragma once
// The About box: version, physical memory, the looping sound and the scrolling credits.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;
class QTimer;

namespace hubdesk {

// The memory label's text for a size in kilobytes: thousands separators, " KB" after it.
QString FormatMemoryKb(quint64 kilobytes);

// The paint box the credits scroll in: it shows the rows of the picture it was last given.
class TCreditsBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void showRows(const QImage& picture, int top);
    const QImage& frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
};

class Tabout : public QDialog {
    Q_OBJECT
public:
    explicit Tabout(QWidget* parent = nullptr);
    ~Tabout() override;

    // Shows the one box, or brings the open one forward.
    static Tabout* ShowAbout();
    // The box while it is open.
    static Tabout* Current();

    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* PhysMem = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TCreditsBox* PaintBox1 = nullptr;
    QStringList Memo1; // the credit lines; "/b" marks a bold one
    QPushButton* Button1 = nullptr;
    QTimer* Timer1 = nullptr;

    QImage Credits;
    int CreditsTop = 0;

    void FormShow();
    void Timer1Timer();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_shown = false;
    bool m_soundStopped = false;
    void stopSound();
};

} // namespace hubdesk
