// A text as a JSON string, the one escaper of every JSON the program and the
// browser editor write.
#pragma once

#include <string>
#include <string_view>

namespace sysconv {

// Appends `text` as a JSON string, quotes included: well-formed UTF-8 as it
// is, each byte that is no part of it as U+FFFD, so that the output is
// valid JSON whatever bytes a name or value holds; '"', '\' and the
// characters that steer a terminal (controls, C1 controls, line separators,
// bidirectional controls) escaped, as \u escapes.
void append_json_string(std::string& out, std::string_view text);

}  // namespace sysconv
