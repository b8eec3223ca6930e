// "LogVersion": which build of the library a project loaded.
#pragma once

#include "gdextension/core/class_binding.h"

#include <string>

namespace sorvic_logger::script_api {

inline constexpr char CRATE_VERSION[] = SORVIC_VERSION;

class LogVersion : public gde::Instance {
public:
	explicit LogVersion(gde::ObjectPtr owner) : Instance(owner) {}
	std::string crate_version() const;
};

extern const gde::ClassDef LOG_VERSION_CLASS;

} // namespace sorvic_logger::script_api
