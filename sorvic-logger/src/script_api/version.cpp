/*
 * Binds LogVersion, whose one method returns the version text fixed when the library was built,
 * and describes the class for registration.
 */
#include "script_api/version.h"

namespace sorvic_logger::script_api {

std::string LogVersion::crate_version() const {
	return CRATE_VERSION;
}

namespace {

constexpr gde::MethodRow LOG_VERSION_METHODS[] = {
        gde::method<&LogVersion::crate_version>(
                "crate_version", {}, "The crate version this library was built from, e.g. [code]0.1.0-dev[/code]."),
};

constexpr char LOG_VERSION_CLASS_DOC[] =
        "The crate's version as GDScript sees it, so a project can check which build of the addon it loaded: "
        "[code]LogVersion.new().crate_version()[/code].";

} // namespace

extern const gde::ClassDef LOG_VERSION_CLASS;
// The definition names itself as a template argument of both callbacks, which ties them to this
// class at compile time; that needs an object with static storage.
const gde::ClassDef LOG_VERSION_CLASS{"LogVersion", "RefCounted", true,
        &gde::create_callback<LogVersion, LOG_VERSION_CLASS>, &gde::free_callback<LogVersion, LOG_VERSION_CLASS>,
        LOG_VERSION_METHODS, {}, {}, LOG_VERSION_CLASS_DOC};

} // namespace sorvic_logger::script_api
