#include "tarvex/engine/Package.h"

#include "SqlLexer.h"
#include "tarvex/ServerErrors.h"
#include "tarvex/engine/EngineError.h"
#include "tarvex/engine/Names.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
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

class PackageParser {
public:
    explicit PackageParser(std::string_view text)
        : m_reader(text)
        , m_current(m_reader.next())
    {
    }

    PackageDeclaration run()
    {
        PackageDeclaration declaration;
        if (accept_word("CREATE") && accept_word("OR"))
            expect_word("REPLACE");
        expect_word("PACKAGE");
        declaration.name = name("the package name");
        if (accept_symbol(".")) {
            declaration.owner = std::move(declaration.name);
            declaration.name = name("the package name");
        }
        if (!accept_word("IS") && !accept_word("AS"))
            fail("IS");
        while (!peek().is_word("END"))
            declaration.subprograms.push_back(subprogram());
        expect_word("END");
        if (peek().is_name()) {
            auto closing = peek();
            if (name("the package name") != declaration.name)
                fail_at(closing.line, fmt::format("END {}", declaration.name), closing);
        }
        expect_symbol(";");
        if (accept_symbol("/"))
            accept_symbol(";");
        if (peek().kind != Token::Kind::End)
            fail("the end of the text");
        return declaration;
    }

private:
    const Token& peek() const noexcept { return m_current; }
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

    SubprogramDeclaration subprogram()
    {
        SubprogramDeclaration sub;
        if (accept_word("FUNCTION"))
            sub.kind = SubprogramDeclaration::Kind::Function;
        else if (!accept_word("PROCEDURE"))
            fail("PROCEDURE, FUNCTION or END");
        sub.name = name("the subprogram name");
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

    [[noreturn]] static void fail_at(std::size_t line, std::string_view expected, const Token& found)
    {
        std::string seen = found.kind == Token::Kind::End ? "the end of the text" : fmt::format("\"{}\"", found.text);
        throw EngineError(
            server_error::package_does_not_parse, fmt::format("line {}: expected {}, found {}", line, expected, seen));
    }

    TokenReader m_reader;
    Token m_current;
    std::vector<ArgumentDeclaration> m_arguments;
};

}

std::int32_t type_code(std::string_view type_name) noexcept
{
    for (auto [name, code] : kTypeCodes) {
        if (equal_ignoring_case(name, type_name))
            return code;
    }
    return tarvex::type_code::unknown;
}

PackageDeclaration parse_package(std::string_view text)
{
    return PackageParser(text).run();
}

}
