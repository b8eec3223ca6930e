// The class reference XML the editor's help shows, written from the same
// tables the class is registered from.
#pragma once

#include "gdextension/core/class_binding.h"

#include <string>

namespace gde {

// The class reference XML of one class; every text in it is escaped.
std::string class_reference_xml(const ClassDef &class_def);
// Gives the editor's help the class reference of `class_def` (editor level only).
void load_class_reference(const ClassDef &class_def);

} // namespace gde
