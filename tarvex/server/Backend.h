#pragma once

// The server's side of the backend seam: the seam's names as the server's objects use them.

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
using backend::within_call;

}
