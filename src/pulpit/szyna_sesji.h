#pragma once

#include "czuwanie.h"

#include <memory>

// The session bus itself, as the keep-awake request uses it: every call
// asynchronous, nothing printed.
std::unique_ptr<SzynaCzuwania> szyna_sesji();
