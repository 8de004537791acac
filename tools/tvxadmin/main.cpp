// tvxadmin: administers an embedded Tarvex database folder as its local administrator.

#include "tarvex/engine/Catalog.h"
#include "tarvex/engine/Connection.h"
#include "tarvex/engine/EngineError.h"
#include "vyn/tools/ProgramOutput.h"

#include <fmt/format.h>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: tvxadmin init PATH
       tvxadmin -d PATH COMMAND ARG...
       tvxadmin --help | --version
Passwords (SYSTEM's for init, add-user's, passwd's) are read from standard input, never from
the command line.
commands:
  add-user NAME            add a user; the password is read from standard input
  passwd NAME              set a user's password, read from standard input
  grant ROLE NAME          grant a role ("DBA" is the administrator's)
  revoke ROLE NAME         take a role back
  drop-user NAME           remove a user, their grants, packages and own schema file
  run NAME [FILE]          run SQL from FILE or standard input in NAME's schema, as one transaction
  attach NAME FILE         make an existing SQLite file the schema of NAME (whose schema has no tables)
  load-package NAME FILE   store a package declaration for NAME, replacing one of the same name
  list                     users with their roles, tables and packages
)";

// Not derived from std::exception, so main needs a separate handler for it, which adds the usage
// text and returns 2.
struct UsageError {
    std::string message;
};

// A parsed command line. For the commands in the table, parse has checked the number of args, so
// they can index args without testing its size.
struct Invocation {
    std::filesystem::path folder;
    std::string command;
    std::vector<std::string> args;
};

// Reads one line of standard input without echo when it is a terminal.
std::string read_password(const std::string& prompt)
{
    bool terminal = isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        // The prompt goes to standard error, which keeps it out of redirected output. Piped input
        // gets no prompt.
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo is switched off; line editing such as backspace keeps working.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    bool read = static_cast<bool>(std::getline(std::cin, line));
    // Restored before the check below can throw, so the terminal echoes again even when the input
    // has ended. The newline replaces the one from the user's Enter key, which was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    // Only input that ends before any character fails; an empty line is returned as an empty
    // string.
    if (!read)
        throw std::runtime_error("no password on standard input");
    // Input with Windows line ends leaves a carriage return behind: "abc\r\n" is read as "abc\r"
    // and returned as "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Reads a whole file, or standard input when no file is given. Empty input gives an empty string.
std::string read_text(const std::optional<std::string>& file)
{
    std::ostringstream text;
    if (!file) {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("cannot read {}", *file));
    text << in.rdbuf();
    return text.str();
}

void run_sql(const Invocation& call)
{
    // The connection is opened before any SQL is read, so a failure here comes before standard
    // input is consumed.
    auto connection = tarvex::engine::Connection::open_as(call.folder, call.args[0]);
    std::optional<std::string> file;
    // The command takes one or two arguments; without the second, the script comes from standard
    // input.
    if (call.args.size() == 2)
        file = call.args[1];
    tarvex::engine::ScriptSink sink;
    // Prints one line per row with tabs between the columns. A column without a value prints as
    // nothing, so "1", no value and "x" give "1", two tabs and "x", just as an empty string would.
    sink.on_row = [](const std::vector<std::optional<std::string>>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            std::cout << (i ? "\t" : "") << row[i].value_or("");
        std::cout << '\n';
    };
    connection->run_script(read_text(file), sink);
}

void list_users(const Invocation& call)
{
    tarvex::engine::Catalog catalog(call.folder);
    for (const auto& user : catalog.users()) {
        std::string roles;
        // The separator is put before each role but the first, so two roles read "A, B" with
        // nothing at the end.
        for (const auto& role : user.roles)
            roles += (roles.empty() ? "" : ", ") + role;
        std::cout << fmt::format("{} (id {}){}\n", user.name, user.id, roles.empty() ? "" : " roles: " + roles);
        for (const auto& table : user.tables)
            std::cout << "  table " << table << '\n';
        for (const auto& package : user.packages)
            std::cout << "  package " << package << '\n';
    }
}

// Attaches, then warns of each table the server will show without columns.
void attach(const Invocation& call)
{
    for (const auto& table : tarvex::engine::Catalog(call.folder).attach(call.args[0], call.args[1]))
        std::cerr << "tvxadmin: warning: the table " << table << " cannot be described; it is shown without columns\n";
}

// A command's handler with the smallest and largest number of arguments it accepts, both
// inclusive.
struct Command {
    std::size_t min_args;
    std::size_t max_args;
    std::function<void(const Invocation&)> run;
};

// Built on the first call and shared by parse, which checks against it, and main, which runs the
// entry. The init command is absent because its command line has another shape.
const std::map<std::string, Command>& commands()
{
    using tarvex::engine::Catalog;
    static const std::map<std::string, Command> table {
        { "add-user",
            { 1, 1,
                [](const Invocation& c) {
                    // The Catalog is constructed before the password is asked for, since C++17
                    // evaluates the object before the arguments.
                    Catalog(c.folder).add_user(c.args[0], read_password(fmt::format("Password for {}: ", c.args[0])));
                } } },
        { "passwd",
            { 1, 1,
                [](const Invocation& c) {
                    Catalog(c.folder).set_password(
                        c.args[0], read_password(fmt::format("New password for {}: ", c.args[0])));
                } } },
        { "grant", { 2, 2, [](const Invocation& c) { Catalog(c.folder).grant(c.args[0], c.args[1]); } } },
        { "revoke", { 2, 2, [](const Invocation& c) { Catalog(c.folder).revoke(c.args[0], c.args[1]); } } },
        { "drop-user", { 1, 1, [](const Invocation& c) { Catalog(c.folder).drop_user(c.args[0]); } } },
        { "run", { 1, 2, run_sql } },
        { "attach", { 2, 2, [](const Invocation& c) { attach(c); } } },
        { "load-package",
            { 2, 2, [](const Invocation& c) { Catalog(c.folder).load_package(c.args[0], read_text(c.args[1])); } } },
        { "list", { 0, 0, list_users } },
    };
    return table;
}

Invocation parse(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    Invocation call;
    // Only exactly two words count as init. With more or fewer, the command line falls through to
    // the usage error below.
    if (words.size() == 2 && words[0] == "init") {
        call.command = "init";
        call.folder = words[1];
        return call;
    }
    if (words.size() < 3 || words[0] != "-d")
        throw UsageError { "expected \"init PATH\" or \"-d PATH COMMAND ...\"" };
    call.folder = words[1];
    call.command = words[2];
    // For "-d db grant DBA SCOTT", the folder is db, the command is grant and args holds DBA and
    // SCOTT.
    call.args.assign(words.begin() + 3, words.end());
    // Also turns away "-d PATH init", as init is not in the table.
    auto found = commands().find(call.command);
    if (found == commands().end())
        throw UsageError { fmt::format("unknown command \"{}\"", call.command) };
    if (call.args.size() < found->second.min_args || call.args.size() > found->second.max_args)
        throw UsageError { fmt::format("wrong number of arguments for \"{}\"", call.command) };
    return call;
}

}

int main(int argc, char** argv)
{
    vyn::tools::report_file_size_limit_as_error();
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return vyn::tools::checked_exit_status("tvxadmin", 0);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "tvxadmin " VYN_VERSION "\n";
        return vyn::tools::checked_exit_status("tvxadmin", 0);
    }
    try {
        auto call = parse(argc, argv);
        if (call.command == "init")
            tarvex::engine::Catalog::create(call.folder, read_password("Password for SYSTEM: "));
        else
            commands().at(call.command).run(call);
        return vyn::tools::checked_exit_status("tvxadmin", 0);
    } catch (const UsageError& error) {
        std::cerr << "tvxadmin: " << error.message << '\n' << kUsage;
        return 2;
    } catch (const tarvex::engine::EngineError& error) {
        std::cerr << "tvxadmin: " << error.message() << '\n';
        if (!error.statement().empty())
            std::cerr << "  in: " << error.statement() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tvxadmin: " << error.what() << '\n';
        return 1;
    }
}
