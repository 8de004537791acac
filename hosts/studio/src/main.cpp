#include "vyn/studio/StudioWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct Options {
    QCommandLineOption registry { QStringLiteral("registry"),
        QStringLiteral("Registry file (default: VYN_REGISTRY or the user's)."), QStringLiteral("file") };
    QCommandLineOption alias { QStringLiteral("alias"), QStringLiteral("Database alias to connect to."),
        QStringLiteral("alias") };
    QCommandLineOption user { QStringLiteral("user"), QStringLiteral("User name to connect as."),
        QStringLiteral("name") };
    QCommandLineOption form { QStringLiteral("form"), QStringLiteral("Form file to open at start."),
        QStringLiteral("file") };
    QCommandLineOption quit_after { QStringLiteral("quit-after"),
        QStringLiteral("Close the window after this many milliseconds."), QStringLiteral("ms") };
};

QStringList arguments_of(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("vynstudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VynTree Studio: a VynTreeView on a form, with what it returns"));
    auto help = parser.addHelpOption();
    auto version = parser.addVersionOption();
    Options options;
    parser.addOptions({ options.registry, options.alias, options.user, options.form, options.quit_after });

    // Parsed before the window system is reached, so that --help works without a display.
    if (!parser.parse(arguments_of(argc, argv))) {
        std::fprintf(stderr, "vynstudio: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        auto name = QCoreApplication::applicationName();
        auto text = parser.isSet(help)
            ? parser.helpText().replace(QStringLiteral("<executable_name>"), name)
            : name + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    // The objects the control creates itself find their classes in the same registry.
    if (parser.isSet(options.registry))
        ::setenv("VYN_REGISTRY", qPrintable(parser.value(options.registry)), 1);

    QApplication app(argc, argv);
    vyn::studio::StudioWindow window { vyn::Registry(vyn::Registry::default_file()) };
    if (parser.isSet(options.form))
        window.open_form(parser.value(options.form));
    if (parser.isSet(options.alias) || parser.isSet(options.user))
        window.set_connection(parser.value(options.alias), parser.value(options.user), QString());
    window.show();
    if (parser.isSet(options.quit_after))
        QTimer::singleShot(parser.value(options.quit_after).toInt(), &window, &QWidget::close);
    return QApplication::exec();
}
