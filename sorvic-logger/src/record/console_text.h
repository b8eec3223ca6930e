// An entry's text as the console line shows it. The console is read by people
// and by the engine's own log, and tags, messages and pairs may come from
// players: nothing they hold may start a line that reads as another entry, nor
// reach a terminal as a control sequence. Pure code: no engine.
#pragma once

#include "record/entry.h"

#include <string>
#include <string_view>

namespace sorvic_logger::record {

// What a line break (LF, or CR LF) in an entry's text becomes: the rest goes
// on a continuation line, marked the same way every time.
inline constexpr std::string_view CONTINUATION = "\n  | ";

// True when `text` shows as it is: no line break and no control character
// but TAB. One quick look at plain text.
bool console_plain(std::string_view text);
// Appends `text` as the console shows it: a line break as CONTINUATION, CR as
// "\r", other C0 controls and DEL as "\xHH", C1 controls and the Unicode line
// and paragraph separators (which the editor's Output breaks lines at) as
// "\uHHHH".
void append_console_text(std::string_view text, std::string &out);
std::string console_text(std::string_view text);

// Whether every text the record puts into its console line is plain.
bool console_plain(const RecordView &record);
// The record as its console line shows it: tag, message, keys and values
// made safe; the rest copied. The record itself (its JSON) keeps the exact text.
JsonLogEntry console_record(const RecordView &record);

} // namespace sorvic_logger::record
