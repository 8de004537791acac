#include "vyn/studio/StudioWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vynstudio"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VynTree Studio: a VynTreeView on a form, with what it returns"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption registry(QStringLiteral("registry"), QStringLiteral("Registry file (default: VYN_REGISTRY or the user's)."), QStringLiteral("file"));
    QCommandLineOption alias(QStringLiteral("alias"), QStringLiteral("Database alias to connect to."), QStringLiteral("alias"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name to connect as."), QStringLiteral("name"));
    QCommandLineOption form(QStringLiteral("form"), QStringLiteral("Form file to open at start."), QStringLiteral("file"));
    QCommandLineOption quit_after(QStringLiteral("quit-after"), QStringLiteral("Close the window after this many milliseconds."), QStringLiteral("ms"));
    parser.addOptions({ registry, alias, user, form, quit_after });
    parser.process(app);

    auto file = parser.isSet(registry) ? std::filesystem::path(parser.value(registry).toStdString()) : vyn::Registry::default_file();
    vyn::studio::StudioWindow window { vyn::Registry(file) };
    if (parser.isSet(form))
        window.open_form(parser.value(form));
    if (parser.isSet(alias) || parser.isSet(user))
        window.set_connection(parser.isSet(alias) ? parser.value(alias) : QString(), parser.isSet(user) ? parser.value(user) : QString(), QString());
    window.show();
    if (parser.isSet(quit_after))
        QTimer::singleShot(parser.value(quit_after).toInt(), &window, &QWidget::close);
    return QApplication::exec();
}
