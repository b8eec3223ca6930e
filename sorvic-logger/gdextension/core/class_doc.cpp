/*
 * Builds a class's reference page by appending to one string, in order: the class text, the
 * methods, then members and constants if there are any. Names, types and texts from the tables
 * pass through append_escaped, while the tags and indentation around them are appended as they
 * are. load_class_reference builds the page and hands it to the editor.
 */
#include "gdextension/core/class_doc.h"

#include <string>

namespace gde {

namespace {

constexpr std::string_view BREAK = "[br]";

// Every text goes in through here: the rows hold plain text, and a "<" or "&"
// in one must reach the editor's parser as a character, not as markup.
void append_escaped(std::string &xml, std::string_view text) {
	// Going byte by byte is sound for UTF-8, since the bytes of a multi-byte character never equal
	// one of these five. "a<b" becomes "a&lt;b".
	for (const char c : text) {
		switch (c) {
			case '&':
				xml += "&amp;";
				break;
			case '<':
				xml += "&lt;";
				break;
			case '>':
				xml += "&gt;";
				break;
			case '"':
				xml += "&quot;";
				break;
			case '\'':
				xml += "&#39;";
				break;
			default:
				xml += c;
		}
	}
}

void append_text(std::string &xml, std::string_view indent, std::string_view text) {
	xml += indent;
	append_escaped(xml, text);
	xml += '\n';
}

// ` name="value"`
void append_attribute(std::string &xml, std::string_view name, std::string_view value) {
	xml += ' ';
	xml += name;
	xml += "=\"";
	append_escaped(xml, value);
	xml += '"';
}

} // namespace

std::string class_reference_xml(const ClassDef &class_def) {
	// A string_view can't be made from a null pointer, so a class without a text gets an empty
	// one.
	std::string_view text = class_def.doc == nullptr ? "" : class_def.doc;
	std::string_view brief = text;
	std::string_view description;
	// Without a break the whole text is the brief, and the description stays empty.
	if (const size_t at = text.find(BREAK); at != std::string_view::npos) {
		brief = text.substr(0, at);
		description = text.substr(at + BREAK.size());
		// Drops only the breaks that directly follow the first: "A[br][br]B[br]C" gives the brief
		// "A" and the description "B[br]C".
		while (description.starts_with(BREAK)) {
			description.remove_prefix(BREAK.size());
		}
	}
	std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
	xml += "<class";
	append_attribute(xml, "name", class_def.name);
	append_attribute(xml, "inherits", class_def.parent);
	xml += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
	       "xsi:noNamespaceSchemaLocation=\"../class.xsd\">\n";
	xml += "\t<brief_description>\n";
	append_text(xml, "\t\t", brief);
	xml += "\t</brief_description>\n\t<description>\n";
	append_text(xml, "\t\t", description);
	xml += "\t</description>\n\t<tutorials>\n\t</tutorials>\n";
	xml += "\t<methods>\n";
	for (const MethodRow &row : class_def.methods) {
		// A method without a text is left out of the page, though register_class still registers
		// it.
		if (row.doc == nullptr) {
			continue;
		}
		const BindInfo &bind = *row.bind;
		xml += "\t\t<method";
		append_attribute(xml, "name", row.name);
		// At most one qualifier is written; a non-const instance method gets no such attribute.
		if (bind.flags & METHOD_FLAG_STATIC) {
			append_attribute(xml, "qualifiers", "static");
		} else if (bind.flags & METHOD_FLAG_CONST) {
			append_attribute(xml, "qualifiers", "const");
		}
		xml += ">\n";
		xml += "\t\t\t<return";
		append_attribute(xml, "type", bind.has_return ? bind.result.doc_name : "void");
		xml += " />\n";
		for (uint32_t i = 0; i < bind.param_count; ++i) {
			xml += "\t\t\t<param";
			// Indexes count from 0 in declaration order, matching the order of param_names.
			append_attribute(xml, "index", std::to_string(i));
			append_attribute(xml, "name", row.param_names[i]);
			append_attribute(xml, "type", bind.params[i].doc_name);
			xml += " />\n";
		}
		xml += "\t\t\t<description>\n";
		append_text(xml, "\t\t\t\t", row.doc);
		xml += "\t\t\t</description>\n\t\t</method>\n";
	}
	xml += "\t</methods>\n";
	// An empty member or constant list leaves out its whole section, whereas the methods element
	// is written even with no rows inside.
	if (!class_def.properties.empty()) {
		xml += "\t<members>\n";
		for (const PropertyRow &row : class_def.properties) {
			xml += "\t\t<member";
			append_attribute(xml, "name", row.name);
			append_attribute(xml, "type", row.type.doc_name);
			append_attribute(xml, "setter", row.setter);
			append_attribute(xml, "getter", row.getter);
			append_attribute(xml, "default", "");
			xml += ">\n";
			// Unlike a method's, this text isn't checked for null, so a property row must have
			// one; the same holds for constant rows.
			append_text(xml, "\t\t\t", row.doc);
			xml += "\t\t</member>\n";
		}
		xml += "\t</members>\n";
	}
	if (!class_def.constants.empty()) {
		xml += "\t<constants>\n";
		for (const ConstantRow &row : class_def.constants) {
			xml += "\t\t<constant";
			append_attribute(xml, "name", row.name);
			append_attribute(xml, "value", std::to_string(row.value));
			xml += ">\n";
			append_text(xml, "\t\t\t", row.doc);
			xml += "\t\t</constant>\n";
		}
		xml += "\t</constants>\n";
	}
	xml += "</class>\n";
	return xml;
}

void load_class_reference(const ClassDef &class_def) {
	const std::string xml = class_reference_xml(class_def);
	// The length is in bytes, not characters, and the string stays alive until the call returns.
	api.editor_help_load_xml_from_utf8_chars_and_len(xml.data(), Int(xml.size()));
}

} // namespace gde
