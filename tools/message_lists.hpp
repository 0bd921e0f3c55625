// The lists of messages in the manual, README.md and the Windows guide,
// written from the columns of the message table between markers that name
// the lists (see message_lists.cpp); the prose around them is the
// document's own.
#pragma once

#include <string>
#include <string_view>

namespace sysconv::tools {

// How a document marks up its text.
enum class Markup {
  Roff,      // the manual page: .\" messages: LIST...   .\" end of messages
  Markdown,  // README.md: <!-- messages: LIST... -->   <!-- end of messages -->
  Plain,     // the guide, a CMake template: @messages_LIST@   @end_of_messages@
};

// The document with every marked list written anew. Throws
// std::runtime_error naming what is amiss: a marker without its end, an
// unknown list or one named twice, a row whose columns do not fit its text.
std::string with_message_lists(std::string_view document, Markup markup);

}  // namespace sysconv::tools
