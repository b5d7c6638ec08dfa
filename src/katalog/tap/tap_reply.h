// What a TAP service says besides its results: its error documents (a
// VOTable whose INFO named QUERY_STATUS has the value ERROR) and its UWS job
// documents. Only the few elements needed are looked for, whatever their
// namespace prefix.
#pragma once

#include <string>
#include <string_view>

namespace katalog {

// Whether a reply looks like XML (by its content type, or a first '<').
bool looks_like_xml(std::string_view content_type, std::string_view body);

// The text of the first element of this local name ("phase" finds
// <uws:phase> and <phase>), its entities replaced and its white space
// squeezed; empty when there is none.
std::string xml_element_text(std::string_view xml, std::string_view name);

// The message of a TAP error document: the text of its INFO
// name="QUERY_STATUS" value="ERROR" (or "(no message)"); empty when the
// document is none.
std::string votable_error(std::string_view xml);

// A reply's text fit for a message: at most a line of printable characters.
std::string reply_excerpt(std::string_view body);

}  // namespace katalog
