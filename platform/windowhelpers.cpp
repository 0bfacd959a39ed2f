#include "windowhelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QValidator>
#include <QWidget>

namespace platform {

namespace {
// Changing window flags hides a shown window; show it again so callers need not care.
void changeFlags(QWidget* window, Qt::WindowFlags add, Qt::WindowFlags remove)
{
    const Qt::WindowFlags flags = (window->windowFlags() | add) & ~remove;
    if (flags == window->windowFlags())
        return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(flags);
    if (wasVisible)
        window->show();
}
} // namespace

void LimitTypedLength(QLineEdit* edit, int limit)
{
    // A validator sees every change before it shows, typed, pasted, dropped or undone. It never
    // answers Invalid for text the program put in: the line edit would then take that answer
    // as its last good state and let every later change through unchecked.
    class TypedLengthLimit : public QValidator {
    public:
        TypedLengthLimit(QLineEdit* edit, int limit)
            : QValidator(edit), m_edit(edit), m_limit(limit), m_before(edit->text())
        {
            // The line edit asks about its new text after changing it, so the text before the
            // change is kept here.
            connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
        }
        State validate(QString& input, int& position) const override
        {
            // setText resets the modified flag before it asks: the program's text stays whole.
            if (!m_edit->isModified() || input.size() <= m_limit)
                return Acceptable;
            // What the user's change put in: the text between what it left alone at either end.
            qsizetype head = 0;
            while (head < input.size() && head < m_before.size() && input.at(head) == m_before.at(head))
                ++head;
            qsizetype tail = 0;
            while (tail < input.size() - head && tail < m_before.size() - head &&
                   input.at(input.size() - 1 - tail) == m_before.at(m_before.size() - 1 - tail))
                ++tail;
            const qsizetype inserted = input.size() - head - tail;
            const qsizetype room = qMax<qsizetype>(0, m_limit - (head + tail));
            if (inserted <= room)
                return Acceptable;
            // Typing past the limit is refused; a paste keeps what fits.
            if (room == 0)
                return Invalid;
            input.remove(head + room, inserted - room);
            position = int(head + room);
            return Acceptable;
        }

    private:
        QLineEdit* m_edit;
        int m_limit;
        QString m_before;
    };
    edit->setValidator(new TypedLengthLimit(edit, limit));
}

void MakeAsteriskPasswordBox(QLineEdit* edit)
{
    // A style hint, not a style sheet: the style-sheet engine is a large part of Qt Widgets
    // that a program would otherwise load and run for this one character.
    class AsteriskStyle : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override
        {
            if (hint == SH_LineEdit_PasswordCharacter)
                return '*';
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    // One for every box, living as long as the application: widgets do not own their style.
    static AsteriskStyle* const style = [] {
        auto* made = new AsteriskStyle;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(style);
}

void MakeToolWindow(QWidget* window)
{
    if (!window)
        return;
    // Qt::Tool keeps the window off the taskbar; it must not hide with the application.
    window->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    changeFlags(window, Qt::Tool, {});
}

void SetTopMost(QWidget* window, bool topMost)
{
    if (!window)
        return;
    if (topMost)
        changeFlags(window, Qt::WindowStaysOnTopHint, {});
    else
        changeFlags(window, {}, Qt::WindowStaysOnTopHint);
}

void FlashWindow(QWidget* window)
{
    if (!window)
        return;
    QApplication::alert(window->window());
}

namespace {
WindowFlasher& flasher()
{
    static WindowFlasher f;
    return f;
}
} // namespace

WindowFlasher SetWindowFlasher(WindowFlasher f)
{
    WindowFlasher previous = std::move(flasher());
    flasher() = std::move(f);
    return previous;
}

void FlashWindow(QWidget* window, bool on)
{
    if (!window)
        return;
    if (flasher()) {
        flasher()(window, on);
        return;
    }
    // The window system keeps its own rhythm: each "on" phase asks for attention briefly, and
    // an "off" phase has nothing to undo.
    if (on)
        QApplication::alert(window->window(), 400);
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    if (top->isMinimized())
        top->setWindowState((top->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    top->show();
    top->raise();
    top->activateWindow();
}

bool CaptionDrag::press(QWidget* window, QMouseEvent* event, bool inCaption)
{
    if (event->button() != Qt::LeftButton || !inCaption)
        return false;
    m_dragging = true;
    m_offset = event->globalPosition().toPoint() - window->pos();
    return true;
}

bool CaptionDrag::move(QWidget* window, QMouseEvent* event)
{
    if (!m_dragging)
        return false;
    window->move(event->globalPosition().toPoint() - m_offset);
    return true;
}

} // namespace platform
