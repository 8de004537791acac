#include "Handles.h"

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"

#include <array>

namespace tarvex::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent)
    : m_type(type)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &m_handle)))
        throw backend::BackendError(server_error::out_of_memory, "the ODBC driver manager cannot make a handle");
}

Handle::~Handle()
{
    SQLFreeHandle(m_type, m_handle);
}

Diagnostics diagnostics_of(const Handle& handle)
{
    Diagnostics found;
    std::array<SQLCHAR, 6> state {};
    std::array<SQLCHAR, 1024> message {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1; record <= 4; ++record) {
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handle.type(), handle.get(), record, state.data(), &native, message.data(),
                static_cast<SQLSMALLINT>(message.size()), &length)))
            break;
        std::string_view code(reinterpret_cast<const char*>(state.data()), 5);
        if (record == 1)
            found.state = code;
        else
            found.text += "; ";
        found.text += "[" + std::string(code) + "] " + reinterpret_cast<const char*>(message.data());
    }
    if (found.text.empty())
        found.text = "the ODBC driver gave no diagnostics";
    return found;
}

std::int32_t error_number(std::string_view state) noexcept
{
    if (state.starts_with("28"))
        return server_error::login_failed;
    if (state.starts_with("08"))
        return server_error::backend_unavailable;
    if (state == "HY001")
        return server_error::out_of_memory;
    if (state == "42501")
        return server_error::no_privilege;
    if (state == "07001" || state == "07002")
        return server_error::bind_mismatch;
    if (state == "HY008")
        return server_error::statement_cancelled;
    if (state == "HYT00")
        return server_error::time_limit_passed;
    return server_error::sql_error;
}

SQLRETURN check(SQLRETURN result, const Handle& handle, std::string_view statement, bool no_data_is_success)
{
    if (SQL_SUCCEEDED(result) || (no_data_is_success && result == SQL_NO_DATA))
        return result;
    auto found = diagnostics_of(handle);
    throw backend::BackendError(
        error_number(found.state), found.text, backend::BackendCode::sqlstate(found.state), std::string(statement));
}

}
