#include "tarvex/engine/Package.h"

#include "SqlLexer.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Names.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <memory>
#include <utility>

namespace tarvex::engine {

namespace {

constexpr std::array<std::pair<std::string_view, std::int32_t>, 10> kTypeCodes { {
    { "VARCHAR2", tarvex::type_code::varchar2 },
    { "NUMBER", tarvex::type_code::number },
    { "INTEGER", tarvex::type_code::signed_int },
    { "FLOAT", tarvex::type_code::float_number },
    { "STRING", tarvex::type_code::string },
    { "VARCHAR", tarvex::type_code::varchar },
    { "REAL", tarvex::type_code::real },
    { "UNSIGNED", tarvex::type_code::unsigned_int },
    { "ROWID", tarvex::type_code::row_id },
    { "VARRAY", tarvex::type_code::varray },
} };

// Where a subprogram's declaration begins in its package's text.
struct SubprogramStart {
    std::size_t offset = 0;
    std::size_t line = 1;
};

class PackageParser {
public:
    // Reads `text`, whose first line is line `first_line` of the package's text.
    explicit PackageParser(std::string_view text, std::size_t first_line = 1)
        : m_reader(text)
        , m_current(m_reader.next())
        , m_first_line(first_line)
    {
    }

    // The package around its subprograms, each read by `read_subprogram` (with the parser on its
    // first token) into `package`.
    template<class Package, class ReadSubprogram>
    void run(Package& package, ReadSubprogram&& read_subprogram)
    {
        if (accept_word("CREATE") && accept_word("OR"))
            expect_word("REPLACE");
        expect_word("PACKAGE");
        package.name = name("the package name");
        if (accept_symbol(".")) {
            package.owner = std::move(package.name);
            package.name = name("the package name");
        }
        if (!accept_word("IS") && !accept_word("AS"))
            fail("IS");
        while (!peek().is_word("END"))
            read_subprogram();
        end(package.name);
    }

    const Token& peek() const noexcept { return m_current; }

    SubprogramDeclaration subprogram()
    {
        auto heading_read = heading();
        SubprogramDeclaration sub;
        sub.kind = heading_read.kind;
        sub.name = std::move(heading_read.name);
        if (accept_symbol("(")) {
            // Gathered first, then moved into a vector of the exact size: one allocation a
            // subprogram rather than one for each growth.
            m_arguments.clear();
            do
                m_arguments.push_back(argument());
            while (accept_symbol(","));
            expect_symbol(")");
            sub.arguments.assign(
                std::make_move_iterator(m_arguments.begin()), std::make_move_iterator(m_arguments.end()));
        }
        if (sub.kind == SubprogramDeclaration::Kind::Function) {
            expect_word("RETURN");
            sub.return_type = type_name();
            sub.return_code = type_code(sub.return_type);
            sub.has_result = true;
        }
        expect_symbol(";");
        return sub;
    }

    // A subprogram's kind and name; the rest of its declaration is passed over up to the ";" that
    // ends it (a default value holds none), to be read when it is asked for.
    SubprogramHeading listed_subprogram()
    {
        auto sub = heading();
        if (!peek().is_symbol(";"))
            m_current = m_reader.next_symbol(';');
        expect_symbol(";");
        return sub;
    }

private:
    SubprogramHeading heading()
    {
        SubprogramHeading sub;
        if (accept_word("FUNCTION"))
            sub.kind = SubprogramDeclaration::Kind::Function;
        else if (!accept_word("PROCEDURE"))
            fail("PROCEDURE, FUNCTION or END");
        sub.name = name("the subprogram name");
        return sub;
    }

    void end(const std::string& package_name)
    {
        expect_word("END");
        if (peek().is_name()) {
            auto closing = peek();
            if (name("the package name") != package_name)
                fail_at(closing.line, fmt::format("END {}", package_name), closing);
        }
        expect_symbol(";");
        if (accept_symbol("/"))
            accept_symbol(";");
        if (peek().kind != Token::Kind::End)
            fail("the end of the text");
    }

    Token take() { return std::exchange(m_current, m_reader.next()); }

    bool accept_word(std::string_view word)
    {
        if (!peek().is_word(word))
            return false;
        take();
        return true;
    }
    bool accept_symbol(std::string_view symbol)
    {
        if (!peek().is_symbol(symbol))
            return false;
        take();
        return true;
    }
    void expect_word(std::string_view word)
    {
        if (!accept_word(word))
            fail(word);
    }
    void expect_symbol(std::string_view symbol)
    {
        if (!accept_symbol(symbol))
            fail(fmt::format("\"{}\"", symbol));
    }

    // An unquoted name folded to upper case, or a quoted one as written.
    std::string name(std::string_view what)
    {
        if (!peek().is_name())
            fail(what);
        auto token = take();
        return token.kind == Token::Kind::Word ? fold_name(token.text) : token.name();
    }

    ArgumentDeclaration argument()
    {
        ArgumentDeclaration arg;
        arg.name = name("an argument name");
        if (accept_word("IN"))
            arg.mode = accept_word("OUT") ? ArgumentMode::InOut : ArgumentMode::In;
        else if (accept_word("OUT"))
            arg.mode = ArgumentMode::Out;
        accept_word("NOCOPY");
        arg.type_name = type_name();
        arg.type_code = type_code(arg.type_name);
        arg.has_default = accept_word("DEFAULT") || accept_symbol(":=");
        if (arg.has_default)
            skip_expression();
        return arg;
    }

    // A type name: name[.name][%TYPE|%ROWTYPE][(size[, scale])]; the size is not kept.
    std::string type_name()
    {
        // Dots and the percent sign stay in the result: emp.sal%type gives "EMP.SAL%TYPE", while
        // NUMBER(10, 2) gives "NUMBER".
        std::string type = name("a type name");
        while (accept_symbol("."))
            type += "." + name("a type name");
        if (accept_symbol("%"))
            type += "%" + name("TYPE or ROWTYPE");
        if (accept_symbol("(")) {
            do {
                if (peek().kind != Token::Kind::Number)
                    fail("a size");
                take();
                // Allows a length unit after the size, as in VARCHAR2(20 CHAR).
                accept_word("CHAR");
                accept_word("BYTE");
            } while (accept_symbol(","));
            expect_symbol(")");
        }
        return type;
    }

    // Skips a default value up to the "," or ")" that ends its argument.
    void skip_expression()
    {
        int depth = 0;
        auto start = peek().offset;
        while (peek().kind != Token::Kind::End) {
            if (depth == 0 && (peek().is_symbol(",") || peek().is_symbol(")")))
                break;
            if (peek().is_symbol(";"))
                break;
            if (peek().is_symbol("("))
                ++depth;
            else if (peek().is_symbol(")"))
                --depth;
            take();
        }
        if (peek().offset == start)
            fail("a default value");
    }

    [[noreturn]] void fail(std::string_view expected) const { fail_at(peek().line, expected, peek()); }

    [[noreturn]] void fail_at(std::size_t line, std::string_view expected, const Token& found) const
    {
        std::string seen = found.kind == Token::Kind::End ? "the end of the text" : fmt::format("\"{}\"", found.text);
        throw EngineError(server_error::package_does_not_parse,
            fmt::format("line {}: expected {}, found {}", line + m_first_line - 1, expected, seen));
    }

    TokenReader m_reader;
    Token m_current;
    std::size_t m_first_line = 1;
    std::vector<ArgumentDeclaration> m_arguments;
};

// A package's text and where each of its subprograms begins in it.
class PackageText final : public backend::SubprogramDetails {
public:
    explicit PackageText(std::string text)
        : m_text(std::move(text))
    {
    }

    PackageDeclaration list()
    {
        PackageDeclaration declaration;
        PackageParser parser(m_text);
        parser.run(declaration, [&] {
            m_starts.push_back({ parser.peek().offset, parser.peek().line });
            declaration.subprograms.push_back(parser.listed_subprogram());
        });
        return declaration;
    }

    SubprogramDeclaration read(std::size_t position) const override
    {
        const auto& start = m_starts.at(position);
        return PackageParser(std::string_view(m_text).substr(start.offset), start.line).subprogram();
    }

private:
    std::string m_text;
    std::vector<SubprogramStart> m_starts;
};

}

std::int32_t type_code(std::string_view type_name) noexcept
{
    // The whole name must match, in any case: "number" finds its code, while "EMP.SAL%TYPE" gives
    // unknown.
    for (auto [name, code] : kTypeCodes) {
        if (equal_ignoring_case(name, type_name))
            return code;
    }
    return tarvex::type_code::unknown;
}

ParsedPackage parse_package(std::string_view text)
{
    ParsedPackage package;
    PackageParser parser(text);
    parser.run(package, [&] { package.subprograms.push_back(parser.subprogram()); });
    return package;
}

PackageDeclaration list_package(std::string text)
{
    auto package_text = std::make_shared<PackageText>(std::move(text));
    auto declaration = package_text->list();
    declaration.details = std::move(package_text);
    return declaration;
}

}
