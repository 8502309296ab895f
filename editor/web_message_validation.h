#pragma once

#include <nlohmann/json_fwd.hpp>

// Whether a page message may reach the dispatcher: an object with a text "msg"; parameter
// messages ("SPVFUI", "BPCFUI", "EPCFUI", "CTXMFUI") with an integer "paramIdx" in range
// (-1 allowed for "CTXMFUI"), and "SPVFUI" with a finite "value" between 0 and 1.
bool ValidateWebMessage(const nlohmann::json& message, int nParams);
