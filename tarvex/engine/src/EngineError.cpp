#include "tarvex/engine/EngineError.h"

namespace tarvex::engine {

EngineError::EngineError(std::int32_t number, std::string_view detail, int sqlite_code, std::string statement)
    : backend::BackendError(number, detail,
        sqlite_code != 0 ? backend::BackendCode::sqlite(sqlite_code) : backend::BackendCode {}, std::move(statement))
{
}

EngineError EngineError::with_context(std::string_view context) const
{
    return EngineError(backend::BackendError::with_context(context));
}

}
