#include "vyn/studio/StudioStyle.h"
#include "vyn/studio/StudioWindow.h"
#include "vyn/tools/ProgramOutput.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Qt's own options, with a value or without, as QApplication takes them.
const QStringList kQtValueOptions
    = { QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
          QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
          QStringLiteral("qwindowtitle"), QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("name"),
          QStringLiteral("title"), QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session") };
const QStringList kQtFlagOptions = { QStringLiteral("reverse"), QStringLiteral("visual"), QStringLiteral("widgetcount"),
    QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync") };

// The arguments without Qt's own options, so that the studio's are checked before any window
// system is reached: a wrong one is then told as such, with a display or without.
QStringList studio_arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        auto argument = QString::fromLocal8Bit(argv[i]);
        auto name = argument.startsWith(QLatin1Char('-')) && i > 0
            ? argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1)
            : QString();
        if (kQtFlagOptions.contains(name))
            continue;
        if (kQtValueOptions.contains(name.section(QLatin1Char('='), 0, 0))) {
            i += name.contains(QLatin1Char('=')) ? 0 : 1;
            continue;
        }
        arguments << argument;
    }
    return arguments;
}

// An unpacked or staged tree carries its own system registry, VYN_REGISTRY_FROM_BINDIR from
// this program's folder: it comes first among the system's registries, so that the control is
// found without naming that folder in XDG_CONFIG_DIRS.
void prefer_own_system_registry()
{
    std::error_code failed;
    auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return;
    auto folder = std::filesystem::weakly_canonical(program.parent_path() / VYN_CONFIG_FROM_BINDIR, failed);
    if (failed || !std::filesystem::is_regular_file(folder / "vyntree" / "registry", failed))
        return;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string listed = dirs && *dirs ? dirs : "/etc/xdg";
    auto entries = QString::fromStdString(listed).split(QLatin1Char(':'));
    if (entries.contains(QString::fromStdString(folder.string())))
        return;
    ::setenv("XDG_CONFIG_DIRS", (folder.string() + ':' + listed).c_str(), 1);
}

// Without the control there is nothing to show: the files it was looked for in are named.
bool control_registered()
{
    auto registry = vyn::Registry::standard();
    if (registry.find_progid(vyn::studio::StudioWindow::kControlProgId))
        return true;
    std::string files = vyn::Registry::default_file().string();
    if (!std::getenv("VYN_REGISTRY") || !*std::getenv("VYN_REGISTRY"))
        for (const auto& file : vyn::Registry::system_files())
            files += ", " + file.string();
    std::fprintf(stderr,
        "vynstudio: %s is registered in none of %s; register it with vynreg or name a registry with --registry\n",
        vyn::studio::StudioWindow::kControlProgId.data(), files.c_str());
    return false;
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
    QApplication::setStyle(new vyn::studio::StudioStyle(QApplication::style()->name()));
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

    if (!parser.parse(studio_arguments(argc, argv))) {
        std::fprintf(stderr, "vynstudio: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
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

    if (parser.positionalArguments().size() > 1) {
        std::fputs("vynstudio: one database file at most\n", stderr);
        return 2;
    }
    // The objects the control creates itself find their classes in the same registry.
    if (parser.isSet(options.registry))
        ::setenv("VYN_REGISTRY", qPrintable(parser.value(options.registry)), 1);
    prefer_own_system_registry();
    if (!control_registered())
        return 1;

    auto app = open_window_system(argc, argv);
    vyn::studio::StudioWindow window { vyn::Registry::standard() };
    window.sweep_stale_databases();
    // A file named on the command line that cannot be opened ends the studio with its error.
    if (parser.isSet(options.alias) || parser.isSet(options.user))
        window.set_connection(parser.value(options.alias), parser.value(options.user), QString());
    bool opened = true;
    auto dialogs = window.message_sink();
    window.set_message_sink([&opened](const QString& text) {
        std::fprintf(stderr, "vynstudio: %s\n", qPrintable(text));
        opened = false;
    });
    if (parser.isSet(options.form))
        window.open_form(parser.value(options.form));
    if (opened && !parser.positionalArguments().isEmpty())
        window.open_database_file(parser.positionalArguments().front());
    if (!opened)
        return 1;
    window.set_message_sink(dialogs);
    window.show();
    if (parser.isSet(options.quit_after))
        QTimer::singleShot(parser.value(options.quit_after).toInt(), &window, &QWidget::close);
    return QApplication::exec();
}
