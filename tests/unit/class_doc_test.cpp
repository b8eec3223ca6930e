// The class reference XML: the rows hold plain text, and every text the writer
// puts in, markup characters and quotes included, reaches the editor's parser
// as characters.
#include "gdextension/core/class_doc.h"
#include "script_api/version.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using sorvic_logger::script_api::LogVersion;

// Markup that would end the element it stands in, were it written as it is.
constexpr char TRICKY[] = "a < b && c > \"d\" 'e' </description><b>";
constexpr char TRICKY_ESCAPED[] = "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &#39;e&#39; &lt;/description&gt;&lt;b&gt;";

constexpr gde::MethodRow METHODS[] = {gde::method<&LogVersion::crate_version>("crate_version", {}, TRICKY)};
constexpr gde::ConstantRow CONSTANTS[] = {{"ONE", 1, TRICKY}};
constexpr gde::PropertyRow PROPERTIES[] = {
        {"version", gde::ArgHolder<std::string>::info, 0, "", 0, "set_version", "get_version", TRICKY}};
// The brief and the full description, divided by "[br]".
constexpr char CLASS_DOC[] = "a < b && c > \"d\" 'e' </description><b>[br]a < b && c > \"d\" 'e' </description><b>";
const gde::ClassDef TRICKY_CLASS{
        "Tricky", "RefCounted", true, nullptr, nullptr, METHODS, CONSTANTS, PROPERTIES, CLASS_DOC};

size_t count(std::string_view text, std::string_view part) {
	size_t found = 0;
	for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
		++found;
	}
	return found;
}

TEST(ClassDoc, EveryTextIsEscaped) {
	const std::string xml = gde::class_reference_xml(TRICKY_CLASS);
	// The brief, the description, and the method's, the constant's and the member's texts.
	EXPECT_EQ(count(xml, TRICKY_ESCAPED), 5u) << xml;
	EXPECT_EQ(count(xml, TRICKY), 0u) << xml;
	// Only the writer's own elements: the class's description and the method's.
	EXPECT_EQ(count(xml, "<description>"), 2u) << xml;
	EXPECT_EQ(count(xml, "</description>"), 2u) << xml;
	EXPECT_EQ(count(xml, "<b>"), 0u) << xml;
}

} // namespace
