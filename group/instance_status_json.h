#pragma once

#include <nlohmann/json.hpp>

#include "group/instance_status.h"

// One status record as a JSON object whose keys are the field names; a NaN loudness becomes
// null when the object is written.
nlohmann::json InstanceStatusJSON(const InstanceStatus& status);
