// `nandimg info`: the survey as text or as JSON with stable keys.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "flash_survey.h"

namespace nandimg {

nlohmann::json info_json(const Survey& survey);
std::string info_text(const Survey& survey);

}  // namespace nandimg
