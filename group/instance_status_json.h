#pragma once

#include "group/instance_status.h"

#include <nlohmann/json.hpp>

// One status record as a JSON object whose keys are the field names; a NaN loudness becomes
// null when the object is written.
nlohmann::json InstanceStatusJSON(const InstanceStatus& status);
