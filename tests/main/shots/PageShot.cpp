// Draws a web page as a browser shows it into a PNG (for the screenshots of the program's web
// page; a tool, not a test):
//   page_shot <address> <file.png> [width height]
#include <QApplication>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: page_shot <address> <file.png> [width height]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    QWebEngineView view;
    view.resize(argc > 4 ? atoi(argv[3]) : 1100, argc > 4 ? atoi(argv[4]) : 420);
    view.show();
    int code = 1;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "the page did not load\n");
            app.exit(1);
            return;
        }
        // Painted once the page has laid out.
        QTimer::singleShot(1500, &app, [&] {
            code = view.grab().save(file) ? 0 : 1;
            app.exit(code);
        });
    });
    QTimer::singleShot(30000, &app, [&] { app.exit(1); });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec() == 0 ? code : 1;
}
