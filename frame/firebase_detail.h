#pragma once
// Helpers shared by the gateway's record operations (not for use outside frame/).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace firebase_detail {

inline constexpr const char* kTaskFailure = "Failed to register task with ";

// The routine warning of a failed request: prefix followed by the failure's text.
void logTaskFailure(const std::string& error, const std::string& prefix = kTaskFailure);
// The stored value's text form: a string as it is, anything else as compact JSON.
std::string valueText(const nlohmann::json& value);
// The value's text form read as a decimal 32-bit integer; none when it is not one.
std::optional<int> parseStoredInt(const nlohmann::json& value);
// Stored text in a log line is quoted as everywhere else: bounded, on one line.
using plat::excerpt;
// A tier number from the database brought within 0..4; a value outside is logged.
int clampTier(int tier, const std::string& key);

}  // namespace firebase_detail
