// The yardstick for start-up: a bare Qt window, shown as soon as the application exists.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 120);
    window.show();
    return app.exec();
}
