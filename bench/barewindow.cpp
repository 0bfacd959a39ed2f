// The yardstick for start-up: a bare Qt window, shown as soon as the application exists. Its
// title is what the start-up bench waits for.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.resize(200, 120);
    window.show();
    return app.exec();
}
