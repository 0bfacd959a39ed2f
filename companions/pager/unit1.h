#pragma once
// The pager: one short message from a named sender in a small borderless window that stays on
// top of all others, with a sound. The window can be dragged by any point but the corner that
// holds its OK button; OK closes it, which ends the program.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace pager {

// The command line: the sender, then the text. Nothing (the program ends) without a sender.
struct PagerMessage {
    QString sender;
    QString text;
};
std::optional<PagerMessage> ParseCommandLine(const QStringList& arguments);

// The sound "pager": the wav of that name among the program's sounds.
QString PagerSoundFile();

// What a press at a point of the window does.
enum class HitArea { Caption, Client };

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const PagerMessage& message, QWidget* parent = nullptr);

    // The window's own hit test: every point drags the window except the lower-right corner,
    // where the OK button lies.
    static HitArea HitTest(const QPoint& pos);

    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* SpeedButton1 = nullptr;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormShow();
    void SpeedButton1Click();

    PagerMessage m_message;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace pager
