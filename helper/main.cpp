#include "klhelper.h"

#include <QTimer>

#if defined(KL_PROGRAM_NIKON)
#include <QGuiApplication>
using Application = QGuiApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#if defined(KL_PROGRAM_NIKON)
    // The helper has no window; without a display it runs on Qt's offscreen
    // platform unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    Application app(argc, argv);
    KLHelper* helper = new KLHelper(&app);
    QObject::connect(helper, SIGNAL(finished()), &app, SLOT(quit()));
    QTimer::singleShot(0, helper, SLOT(start()));
    return app.exec();
}
