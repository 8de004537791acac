#include "tarvex/engine/FaultInjection.h"

#include "Sqlite.h"

namespace tarvex::engine {

namespace {

struct FaultState {
    std::uint64_t calls = 0;
    std::uint64_t fail_at = 0;
    int code = SQLITE_IOERR;
    bool fired = false;
};

FaultState g_state;

// The code the current call returns instead of running, or SQLITE_OK to run it.
int take_fault() noexcept
{
    ++g_state.calls;
    if (g_state.fail_at == 0 || g_state.calls != g_state.fail_at)
        return SQLITE_OK;
    return g_state.code;
}

// What a call hit by the fault gives its caller: the fault counts as fired only once the
// caller has been handed the error.
int report(int code) noexcept
{
    g_state.fired = code != SQLITE_OK && code == g_state.code;
    return code;
}

template<auto Real>
struct Faulty;

template<class... Args, int (*Real)(Args...)>
struct Faulty<Real> {
    static int call(Args... args)
    {
        if (int code = take_fault())
            return report(code);
        return Real(args...);
    }
};

int faulty_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** error)
{
    if (int code = take_fault())
        return report(code);
    return real_sqlite().exec(db, sql, callback, arg, error);
}

int faulty_open(const char* file, sqlite3** db, int flags, const char* vfs)
{
    if (int code = take_fault()) {
        *db = nullptr;
        return report(code);
    }
    return real_sqlite().open_v2(file, db, flags, vfs);
}

SqliteApi faulty_api()
{
    // Entries not replaced below keep the real function and are not counted.
    SqliteApi api = real_sqlite();
    api.open_v2 = faulty_open;
    api.exec = faulty_exec;
    api.prepare_v3 = Faulty<&sqlite3_prepare_v3>::call;
    api.step = Faulty<&sqlite3_step>::call;
    api.bind_null = Faulty<&sqlite3_bind_null>::call;
    api.bind_int64 = Faulty<&sqlite3_bind_int64>::call;
    api.bind_double = Faulty<&sqlite3_bind_double>::call;
    api.bind_text = Faulty<&sqlite3_bind_text>::call;
    api.bind_text16 = Faulty<&sqlite3_bind_text16>::call;
    return api;
}

// The copied table is constexpr, so the order of static initialization does not matter.
const SqliteApi kFaultyApi = faulty_api();

int sqlite_code(Fault fault) noexcept
{
    switch (fault) {
    case Fault::OutOfMemory:
        return SQLITE_NOMEM;
    case Fault::Busy:
        return SQLITE_BUSY;
    case Fault::IoError:
        break;
    }
    return SQLITE_IOERR;
}

}

FaultInjection::FaultInjection(std::uint64_t fail_at, Fault fault)
{
    g_state = FaultState { 0, fail_at, sqlite_code(fault), false };
    set_sqlite_api(&kFaultyApi);
}

FaultInjection::~FaultInjection()
{
    set_sqlite_api(nullptr);
}

std::uint64_t FaultInjection::calls() const noexcept
{
    return g_state.calls;
}
bool FaultInjection::fired() const noexcept
{
    return g_state.fired;
}

}
