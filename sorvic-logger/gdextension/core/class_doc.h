// The class reference XML the editor's help shows, written from the same
// tables the class is registered from.
#pragma once

#include "gdextension/core/class_binding.h"

#include <string>

namespace gde {

// The class reference XML of one class; every text in it is escaped.
std::string class_reference_xml(const ClassDef &class_def);

} // namespace gde
