#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The dictionary queries that the control and the code generator send, as they send them: the one
// list a backend may recognise and answer in forms of its own. Every name is a bind value,
// upper-cased first.
namespace tarvex::catalog {

// The users, in the order their schemas were made.
inline constexpr std::u16string_view kUsersQuery = u"select username, user_id from all_users";
// Every package.
inline constexpr std::u16string_view kPackagesQuery
    = u"select name from all_source where type = 'PACKAGE' and line = 1";
// The packages of an owner: :1 the owner.
inline constexpr std::u16string_view kOwnPackagesQuery
    = u"select distinct name from all_source where type = 'PACKAGE' and owner = :1";
// The roles a user holds: :1 the user.
inline constexpr std::u16string_view kRoleQuery = u"select granted_role from sys.dba_role_privs where grantee = :1";
// The tables of a user: :1 the owner.
inline constexpr std::u16string_view kTablesQuery = u"select table_name from all_tables where owner = :1";
// The columns of a table: :1 the table, :2 the owner.
inline constexpr std::u16string_view kColumnsQuery
    = u"select column_name from all_tab_columns where table_name = :1 and owner = :2";
// The primary-key, foreign-key and check rows of a table's columns: :1 and :2 the table, :3 and :4
// the owner.
inline constexpr std::u16string_view kConstraintsQuery
    = u"select b.column_name, a.constraint_type from all_constraints a, all_cons_columns b"
      u" where a.table_name = :1 and b.table_name = :2 and a.owner = :3 and b.owner = :4"
      u" and a.constraint_type in ('P', 'R', 'C') and a.constraint_name = b.constraint_name";
// The owner of a package: :1 the package.
inline constexpr std::u16string_view kPackageOwnerQuery
    = u"select owner from all_source where type = 'PACKAGE' and name = :1 and line = 1";
// A package's declaration, line by line: :1 the package.
inline constexpr std::u16string_view kPackageSourceQuery
    = u"select text from all_source where type = 'PACKAGE' and name = :1 order by line";

enum class Query : std::uint8_t {
    Users,
    Packages,
    OwnPackages,
    Role,
    Tables,
    Columns,
    Constraints,
    PackageOwner,
    PackageSource,
};

struct QueryForm {
    Query query;
    std::u16string_view text;
    // How many values it binds.
    std::size_t binds;
};

inline constexpr std::array<QueryForm, 9> kQueries { {
    { Query::Users, kUsersQuery, 0 },
    { Query::Packages, kPackagesQuery, 0 },
    { Query::OwnPackages, kOwnPackagesQuery, 1 },
    { Query::Role, kRoleQuery, 1 },
    { Query::Tables, kTablesQuery, 1 },
    { Query::Columns, kColumnsQuery, 2 },
    { Query::Constraints, kConstraintsQuery, 4 },
    { Query::PackageOwner, kPackageOwnerQuery, 1 },
    { Query::PackageSource, kPackageSourceQuery, 1 },
} };

// The query of the list that `text` is, sent with `binds` values; nullopt for any other text.
template<class Text>
constexpr std::optional<Query> query_of(const Text& text, std::size_t binds) noexcept
{
    for (const auto& form : kQueries) {
        if (form.binds == binds && text.size() == form.text.size()
            && std::equal(form.text.begin(), form.text.end(), text.begin()))
            return form.query;
    }
    return std::nullopt;
}

}
