// A module standing in for the database objects server's session and for the code generator,
// registered by the tests into a registry of their own. FakeLogin tells the sessions which
// login to accept and which database object to hand out for it.

#include "tarvex/Server.h"
#include "tarvex/ServerErrors.h"
#include "vyn/runtime/Module.h"

#include <string>

namespace {

using namespace vyn;
using T = ValueType;
namespace server_error = tarvex::server_error;

// The one login that is accepted and the object handed out for it. FakeLogin writes these values
// and FakeSession compares against them.
struct Login {
    String alias;
    String user;
    String password;
    // Shared ownership: the database object stays alive at least until another one is put in its
    // place.
    Ref<Dispatch> database;
};

Login& login()
{
    // Built on the first call and shared by every FakeLogin and FakeSession in this module. Values
    // put for one test therefore stay in force for the next one in the same process until they are
    // put again.
    static Login accepted;
    return accepted;
}

// Holds no state of its own: each property put writes straight into login(), so it makes no
// difference which FakeLogin object is used, or whether it still exists when a session opens the
// database.
class FakeLogin final : public DispatchObject<FakeLogin> {
public:
    // The table must be a static, because type_library() keeps pointers to its info() and every
    // object of the class shares it.
    static const DispatchTable<FakeLogin>& dispatch_table()
    {
        using L = FakeLogin;
        // Each handler uses the comma operator: the assignment runs first, then an empty Variant
        // is returned to match the Void result. Database is a PropertyPutRef because it takes an
        // object, while the three text values are plain puts.
        static const DispatchTable<L> table("FakeLogin", Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a40001}"), 0,
            {
                { { .name = "Alias",
                      .id = 1,
                      .kind = InvokeKind::PropertyPut,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Text } } },
                    [](L&, const Arguments& a) { return login().alias = a.string(0), Variant(); } },
                { { .name = "User",
                      .id = 2,
                      .kind = InvokeKind::PropertyPut,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Text } } },
                    [](L&, const Arguments& a) { return login().user = a.string(0), Variant(); } },
                { { .name = "Password",
                      .id = 3,
                      .kind = InvokeKind::PropertyPut,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Text } } },
                    [](L&, const Arguments& a) { return login().password = a.string(0), Variant(); } },
                { { .name = "Database",
                      .id = 4,
                      .kind = InvokeKind::PropertyPutRef,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Object } } },
                    [](L&, const Arguments& a) { return login().database = a.object(0), Variant(); } },
            });
        return table;
    }
};

// The accepted login is shared through login(), but the last error belongs to each session. It
// stays until LastServerErrReset or the next failure; a successful OpenDatabase does not clear it.
class FakeSession final : public DispatchObject<FakeSession> {
public:
    static const DispatchTable<FakeSession>& dispatch_table()
    {
        using S = FakeSession;
        // OpenDatabase declares three parameters so that callers can pass options, but only the
        // alias and the connect text reach open_database(). Resetting the error stores number 0
        // with an empty text.
        static const DispatchTable<S> table("FakeSession", Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a40002}"), 0,
            {
                { { .name = "LastServerErrReset", .id = 1, .kind = InvokeKind::Method },
                    [](S& s, const Arguments&) { return s.set_error(0, {}), Variant(); } },
                { { .name = "OpenDatabase",
                      .id = 2,
                      .kind = InvokeKind::Method,
                      .result = T::Object,
                      .params = { { .name = "alias", .type = T::Text }, { .name = "connect", .type = T::Text },
                          { .name = "options", .type = T::Int32 } } },
                    [](S& s, const Arguments& a) { return s.open_database(a.string(0), a.string(1)); } },
                { { .name = "LastServerErr", .id = 3, .kind = InvokeKind::PropertyGet, .result = T::Int32 },
                    [](S& s, const Arguments&) { return Variant(s.m_error); } },
                { { .name = "LastServerErrText", .id = 4, .kind = InvokeKind::PropertyGet, .result = T::Text },
                    [](S& s, const Arguments&) { return Variant(s.m_error_text); } },
            });
        return table;
    }

private:
    void set_error(std::int32_t number, String text)
    {
        m_error = number;
        m_error_text = std::move(text);
    }
    // Records the error before throwing, since nothing after the throw would run. A caller that
    // catches the Error can then still read the same number and text from LastServerErr and
    // LastServerErrText.
    [[noreturn]] void fail(std::int32_t number, const String& text)
    {
        set_error(number, text);
        throw Error(number, to_utf8(text));
    }
    // Checks the alias first, so an unknown alias raises its own error whatever the connect text
    // holds. Alias and password must match exactly; the user name matches in either case.
    Variant open_database(const String& alias, const String& connect)
    {
        const auto& accepted = login();
        if (alias != accepted.alias)
            fail(server_error::unknown_alias, u"Unknown database alias " + alias);
        // The connect text is user/password, split at the first slash only: "halvo/a/b" gives user
        // HALVO and password "a/b".
        auto slash = connect.find(u'/');
        auto user = to_upper(connect.substr(0, slash));
        // Without a slash the whole text is the user name and the password is empty. That case
        // needs its own branch: npos + 1 wraps to 0, so substr would return the user name as the
        // password.
        auto password = slash == String::npos ? String() : connect.substr(slash + 1);
        // A wrong user and a wrong password raise the same error. Its text names the user in upper
        // case and leaves the password out.
        if (user != to_upper(accepted.user) || password != accepted.password)
            fail(server_error::login_failed, u"Login failed for user " + user);
        // Each successful call hands out the same database object, so whatever it has recorded is
        // shared between sessions.
        return Variant(accepted.database);
    }

    std::int32_t m_error = 0;
    String m_error_text;
};

// Answers each code operation with a text naming the operation and its arguments, and records
// every call. FailOn makes the operations fail for one procedure or package name.
class FakeCodeGenerator final : public DispatchObject<FakeCodeGenerator> {
public:
    static const DispatchTable<FakeCodeGenerator>& dispatch_table()
    {
        using G = FakeCodeGenerator;
        static const DispatchTable<G> table("FakeCodeGenerator",
            Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a40003}"), 0,
            {
                { { .name = "SetDatabase",
                      .id = 1,
                      .kind = InvokeKind::Method,
                      .result = T::Void,
                      .params = { { .name = "db", .type = T::Object } } },
                    [](G& g, const Arguments& a) {
                        g.m_database = a.object(0);
                        g.m_calls += u"SetDatabase\n";
                        return Variant();
                    } },
                { code_member("GetClassCode", 2), [](G& g, const Arguments& a) { return g.code(u"GetClassCode", a); } },
                { code_member("GetCode", 3), [](G& g, const Arguments& a) { return g.code(u"GetCode", a); } },
                { code_member("GetScriptCode", 4),
                    [](G& g, const Arguments& a) { return g.code(u"GetScriptCode", a); } },
                { { .name = "GetHeader",
                      .id = 5,
                      .kind = InvokeKind::Method,
                      .result = T::Text,
                      .params = { { .name = "package", .type = T::Text } } },
                    [](G& g, const Arguments& a) { return g.code(u"GetHeader", a); } },
                { { .name = "Calls", .id = 6, .kind = InvokeKind::PropertyGet, .result = T::Text },
                    [](G& g, const Arguments&) { return Variant(g.m_calls); } },
                { { .name = "FailOn",
                      .id = 7,
                      .kind = InvokeKind::PropertyPut,
                      .result = T::Void,
                      .params = { { .name = "value", .type = T::Text } } },
                    [](G& g, const Arguments& a) { return g.m_fail_on = a.string(0), Variant(); } },
                { { .name = "Database", .id = 8, .kind = InvokeKind::PropertyGet, .result = T::Object },
                    [](G& g, const Arguments&) { return Variant(g.m_database); } },
            });
        return table;
    }

private:
    // A code operation: package, procedure and, for one of several of a name, which one.
    static MemberInfo code_member(std::string name, DispId id)
    {
        return { .name = std::move(name),
            .id = id,
            .kind = InvokeKind::Method,
            .result = T::Text,
            .params = { { .name = "package", .type = T::Text }, { .name = "procedure", .type = T::Text },
                { .name = "overload", .type = T::Int32, .optional = true } } };
    }

    // Logs "<operation> PACKAGE[.PROCEDURE[#overload]]".
    Variant code(const String& operation, const Arguments& arguments)
    {
        auto package = arguments.string(0);
        auto procedure = arguments.size() > 1 ? arguments.string(1) : String();
        auto call = operation + u" " + package + (procedure.empty() ? String() : u"." + procedure);
        if (arguments.size() > 2)
            call += u"#" + ascii(std::to_string(arguments.int32(2)));
        m_calls += call + u"\n";
        if (!m_fail_on.empty() && (package == m_fail_on || procedure == m_fail_on))
            throw Error(server_error::unknown_object, "fake generator: " + to_utf8(m_fail_on));
        return Variant(u"<" + call + u">");
    }

    Ref<Dispatch> m_database;
    // One line per call, each ending in a newline, in call order for the life of the object.
    String m_calls;
    String m_fail_on;
};

// The order of the coclasses matters, since module_classes() picks them by position. The pointers
// to the dispatch infos stay valid because each table is a static.
const TypeLibraryInfo& type_library()
{
    static const TypeLibraryInfo library { .name = "VynTreeFakes", .id = Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a400f0}"), .coclasses = {
            { "FakeLogin", Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a400f1}"), false,
                &FakeLogin::dispatch_table().info() },
            { "FakeSession", Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a400f2}"), false,
                &FakeSession::dispatch_table().info() },
            { "FakeCodeGenerator", Guid::literal("{4e61a0d2-3c5b-4f18-9a7e-d1c2b3a400f3}"), false,
                &FakeCodeGenerator::dispatch_table().info() },
        }, .interfaces = { &FakeLogin::dispatch_table().info(), &FakeSession::dispatch_table().info(),
            &FakeCodeGenerator::dispatch_table().info() } };
    return library;
}

// Ties each coclass to the ProgID it is created by and to a factory. Every creation makes a new
// object, so logs and errors start empty while the accepted login is shared.
std::span<const ModuleClass> module_classes()
{
    const auto& library = type_library();
    // A static array, because the returned span only points at it. Indexes 0, 1 and 2 must keep
    // matching the order in type_library(); a class inserted there would shift them.
    static const ModuleClass classes[] = {
        { library.coclasses[0], "VynTreeTest.FakeLogin", library, [] { return Ref<Dispatch>(make<FakeLogin>()); } },
        { library.coclasses[1], tarvex::kSessionProgId, library, [] { return Ref<Dispatch>(make<FakeSession>()); } },
        { library.coclasses[2], "VynCodeGen.SPCodeGenerator", library,
            [] { return Ref<Dispatch>(make<FakeCodeGenerator>()); } },
    };
    return classes;
}

}

// module_classes() is in an unnamed namespace and has no other user here, so the classes are
// handed to the outside through this line.
VYN_MODULE_EXPORTS(module_classes)
