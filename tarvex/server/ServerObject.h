#pragma once

// The base of the server's dispatch classes: every failure of a member is recorded on the session
// that opened the database, and leaves as a vyn::Error with its number and description.

#include "tarvex/ServerErrors.h"
#include "tarvex/backend/BackendError.h"
#include "vyn/runtime/Dispatch.h"

#include <memory>
#include <string>

namespace tarvex::server {

// The session's record of the last failure, shared by every object the session led to.
struct ErrorLog {
    std::int32_t number = 0;
    std::string text;

    void record(const vyn::Error& error)
    {
        number = error.number();
        text = error.description();
    }
    void clear()
    {
        number = 0;
        text.clear();
    }
};

// The automation error for a failure of the backend.
vyn::Error to_error(const backend::BackendError& failure);

// The automation error for a failure of kind `number` that the server objects find themselves.
inline vyn::Error server_failure(std::int32_t number, std::string_view detail)
{
    return vyn::Error(number, server_error::error_text(number, detail));
}

template<class Self>
class ServerObject : public vyn::DispatchObject<Self> {
public:
    explicit ServerObject(std::shared_ptr<ErrorLog> log)
        : m_log(std::move(log))
    {
    }

    vyn::Variant invoke(vyn::DispId id, vyn::InvokeKind kind, std::span<vyn::Variant> args) override
    {
        try {
            return vyn::DispatchObject<Self>::invoke(id, kind, args);
        } catch (const vyn::Error& error) {
            m_log->record(error);
            throw;
        } catch (const backend::BackendError& failure) {
            auto error = to_error(failure);
            m_log->record(error);
            throw error;
        } catch (const std::bad_alloc&) {
            vyn::Error error(
                server_error::out_of_memory, std::string(server_error::kind_text(server_error::out_of_memory)));
            m_log->record(error);
            throw error;
        }
    }

    const std::shared_ptr<ErrorLog>& log() const noexcept { return m_log; }

private:
    std::shared_ptr<ErrorLog> m_log;
};

}
