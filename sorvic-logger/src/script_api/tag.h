// Tag text from a script value: a string, a name, an object, a script or a node.
#pragma once

#include "gdextension/core/interface.h"

#include <string>

namespace sorvic_logger::script_api {

inline constexpr char UNKNOWN_TAG[] = "Unknown";

std::string extract_tag_from_variant(gde::ConstVariantPtr value);
std::string extract_class_name_from_script(gde::ObjectPtr script);

} // namespace sorvic_logger::script_api
