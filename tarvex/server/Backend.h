#pragma once

// The server's side of the backend seam: the seam's names as the server's objects use them, and
// how they run one call of the host on a backend.

#include "tarvex/backend/Backend.h"

namespace tarvex::server {

using backend::Backend;
using backend::BackendError;
using backend::BindValue;
using backend::NoValue;
using backend::ObjectDescription;
using backend::Outcome;
using backend::Rows;
using backend::RowStream;

// Runs `run` as one call of the host on `backend`: the time limit counts from its start.
template<class Run>
decltype(auto) within_call(Backend& backend, Run&& run)
{
    struct Call {
        Backend& backend;
        explicit Call(Backend& b)
            : backend(b)
        {
            backend.begin_call();
        }
        ~Call() { backend.end_call(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    } call(backend);
    try {
        return run();
    } catch (const BackendError& failure) {
        backend.raise_if_timed_out(failure);
        throw;
    }
}

}
