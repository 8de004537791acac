#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::engine {

// The administration of an embedded database folder, for its local administrator (access is the
// folder's file permissions): users, passwords, roles, attached schemas and packages. User names
// are folded to upper case.
class Catalog {
public:
    // Creates a new database in `folder` (absent or empty) with its first user SYSTEM, holder of
    // DBA. Raises database_exists, invalid_password.
    static void create(const std::filesystem::path& folder, std::string_view system_password);
    // The same with a SYSTEM nobody logs in as until set_password gives one: for a database only
    // its local administrator opens (Connection::open_as). No password is hashed.
    static void create(const std::filesystem::path& folder);

    // Opens an existing database; raises no_database, corrupt_database, busy.
    explicit Catalog(const std::filesystem::path& folder);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    void add_user(std::string_view name, std::string_view password);
    // A user nobody logs in as until set_password gives one; the local administrator opens the
    // database as them (Connection::open_as). No password is hashed.
    void add_user(std::string_view name);
    void set_password(std::string_view name, std::string_view password);
    void grant(std::string_view role, std::string_view name);
    void revoke(std::string_view role, std::string_view name);
    // Removes the user, their grants and packages, and their own schema file (an attached file
    // is left where it is).
    void drop_user(std::string_view name);
    // Makes an existing SQLite file the schema of a user whose schema holds no tables; the file
    // stays where it is, and each later open checks that it is still the file attached here.
    // Gives back the tables the server cannot describe (a virtual table whose module it lacks),
    // each with SQLite's reason; the server shows them without columns. Raises schema_not_empty,
    // corrupt_database, io_error (not a regular file on an ordinary file system),
    // no_privilege (a file of the database or another user's schema).
    std::vector<std::string> attach(std::string_view name, const std::filesystem::path& file);
    // Stores a package declaration for its owner, replacing one of the same name.
    // Raises package_does_not_parse.
    void load_package(std::string_view owner, std::string_view text);

    struct User {
        std::string name;
        std::int64_t id = 0;
        std::vector<std::string> roles;
        std::vector<std::string> tables;
        std::vector<std::string> packages;
    };
    // Every user in the order of creation with their roles, tables and packages.
    std::vector<User> users();

    const std::filesystem::path& folder() const noexcept;

    class Impl;

private:
    void insert_user(std::string_view name, const std::string& hash);

    std::unique_ptr<Impl> m_impl;
};

}
