/*
 * Keeps the registered main window and ties one session token to it. Registering another view
 * starts a fresh token; unregistering, replacing or destroying the current one ends its token and
 * abandons the log-in job.
 */
#include "mainwindowview.h"

#include "login.h"
#include "sessionstate.h"

#include <QApplication>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace hubdesk {

namespace {

MainWindowView* g_view = nullptr;
QPointer<QWidget> g_window;
platform::SessionToken g_session;
QMetaObject::Connection g_windowGone;

void EndSession()
{
    g_session.end();
    // Told to stop, not waited for; whatever it answers from now on is dropped.
    AbandonLoginJob();
}

} // namespace

MainWindowView* Form1View()
{
    return g_view;
}

void SetForm1View(MainWindowView* view, QObject* window)
{
    QObject::disconnect(g_windowGone);
    // Registering the same view again keeps its session; only the destroyed handler is renewed.
    if (g_view && g_view != view)
        EndSession();
    if (view && view != g_view) {
        g_session = platform::SessionToken();
        LoginRunning = false;
    }
    g_view = view;
    if (view && window) {
        g_windowGone = QObject::connect(window, &QObject::destroyed, [view] {
            // A view registered since then keeps its session. Clearing g_view first means
            // Form1View() is already null while the session ends.
            if (g_view == view) {
                g_view = nullptr;
                EndSession();
            }
        });
    }
}

QWidget* MainWindowWidget()
{
    return g_window.data();
}

void SetMainWindowWidget(QWidget* window)
{
    g_window = window;
}

platform::SessionToken CurrentSession()
{
    return g_session;
}

QColor ButtonShadowGrey()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}

} // namespace hubdesk
