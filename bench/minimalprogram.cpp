// The start-up and memory baseline: the least a Qt program can be that does
// what a helper does first, an application object and one line on standard
// output. It then idles in its event loop until it is ended.

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, [] {
        QTextStream out(stdout);
        out << "PIPE MINIMAL-00000" << Qt::endl;
    });
    return app.exec();
}
