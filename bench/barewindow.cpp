// The yardstick for start-up: a bare Qt window, shown as soon as the application exists. Its
// title is what the start-up bench waits for. Built a second time with one line of text
// (label-window), to show what any window that draws text and holds a child widget costs.
#include <QApplication>
#include <QWidget>
#ifdef WITH_LABEL
#include <QLabel>
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 120);
#ifdef WITH_LABEL
    window.setWindowTitle(QStringLiteral("Label Window"));
    QLabel label(QStringLiteral("User Name"), &window);
    label.setGeometry(14, 10, 172, 16);
#else
    window.setWindowTitle(QStringLiteral("Bare Window"));
#endif
    window.show();
    return app.exec();
}
