#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

namespace tarvex::odbc {

// An ODBC handle of one type, freed with it.
class Handle {
public:
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const noexcept { return m_handle; }
    SQLSMALLINT type() const noexcept { return m_type; }

private:
    SQLSMALLINT m_type;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// The driver's diagnostics of the last call on a handle: the first record's SQLSTATE, and every
// record's text as "[SQLSTATE] message", joined by "; ".
struct Diagnostics {
    std::string state;
    std::string text;
};
Diagnostics diagnostics_of(const Handle& handle);

// Whether a call succeeded (SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, or SQL_NO_DATA where
// `no_data_is_success`); on any other outcome raises the server error the SQLSTATE names, its
// message holding the SQLSTATE, about `statement`.
SQLRETURN check(SQLRETURN result, const Handle& handle, std::string_view statement, bool no_data_is_success = false);

// The server error number of an SQLSTATE.
std::int32_t error_number(std::string_view state) noexcept;

}
