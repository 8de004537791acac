#include "vyn/studio/StudioWindow.h"
#include "vyn/tools/ProgramOutput.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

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

// Qt's own options, which QApplication takes out of the arguments (--help-all lists them).
constexpr const char* kQtOptions = "\nQt's options:\n"
                                   "  -platform <name>   Window system plugin (xcb, wayland, offscreen, ...).\n"
                                   "  -display <name>    X display to use.\n"
                                   "  -style <name>      Widget style (Fusion, Windows, ...).\n"
                                   "  -stylesheet <file> Style sheet to apply.\n"
                                   "  -qwindowgeometry <geometry>  Geometry of the first window.\n"
                                   "  -reverse           Right-to-left layout.\n";

struct QtMessage {
    QtMsgType type;
    QString text;
};

// Messages Qt gives while it opens the window system: shown once it has opened, dropped when it
// cannot, for they only restate the one line the studio prints then.
QList<QtMessage>* g_opening_messages = nullptr;

void on_opening_message(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        // No platform could be opened (no display, most often): one line, not Qt's abort.
        std::fputs("vynstudio: cannot open a window: no display could be reached (DISPLAY is "
                   "unset or refused); run it on a desktop or under xvfb-run\n",
            stderr);
        std::_Exit(1);
    }
    g_opening_messages->append({ type, text });
}

// Qt takes its own options (-style, -platform, ...) out of argc and argv here.
std::unique_ptr<QApplication> open_window_system(int& argc, char** argv)
{
    QList<QtMessage> messages;
    g_opening_messages = &messages;
    auto previous = qInstallMessageHandler(on_opening_message);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    g_opening_messages = nullptr;
    for (const auto& message : messages)
        qt_message_output(message.type, QMessageLogContext(), message.text);
    return app;
}

}

int main(int argc, char** argv)
{
    vyn::tools::report_file_size_limit_as_error();
    // The window's layout is kept in $XDG_CONFIG_HOME/vyntree/vynstudio.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("vyntree"));
    QCoreApplication::setApplicationName(QStringLiteral("vynstudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VYN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "VynTree Studio: a VynTreeView on a form, with what it returns.\n"
        "It needs a display (a desktop, or xvfb-run). Qt's own options (-style NAME, -platform NAME, ...) "
        "are taken as well."));
    auto help = parser.addHelpOption();
    auto version = parser.addVersionOption();
    Options options;
    parser.addOptions({ options.registry, options.alias, options.user, options.form, options.quit_after });
    parser.addPositionalArgument(
        QStringLiteral("file"), QStringLiteral("SQLite database file to browse."), QStringLiteral("[file]"));

    // A first look before the window system is reached, so that help works without a display.
    // Qt's options are not known yet: an error here waits for the second look.
    parser.parse(arguments_of(argc, argv));
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")) || parser.isSet(version)) {
        auto name = QCoreApplication::applicationName();
        auto text = parser.isSet(version)
            ? name + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n')
            : parser.helpText().replace(QStringLiteral("<executable_name>"), name);
        if (parser.isSet(QStringLiteral("help-all")))
            text += QString::fromLatin1(kQtOptions);
        std::fputs(qPrintable(text), stdout);
        return vyn::tools::checked_exit_status("vynstudio", 0);
    }

    auto app = open_window_system(argc, argv);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "vynstudio: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fputs("vynstudio: one database file at most\n", stderr);
        return 2;
    }
    // The objects the control creates itself find their classes in the same registry.
    if (parser.isSet(options.registry))
        ::setenv("VYN_REGISTRY", qPrintable(parser.value(options.registry)), 1);
    vyn::studio::StudioWindow window { vyn::Registry::standard() };
    window.sweep_stale_databases();
    if (parser.isSet(options.form))
        window.open_form(parser.value(options.form));
    if (parser.isSet(options.alias) || parser.isSet(options.user))
        window.set_connection(parser.value(options.alias), parser.value(options.user), QString());
    window.show();
    if (!parser.positionalArguments().isEmpty())
        window.open_database_file(parser.positionalArguments().front());
    if (parser.isSet(options.quit_after))
        QTimer::singleShot(parser.value(options.quit_after).toInt(), &window, &QWidget::close);
    return QApplication::exec();
}
