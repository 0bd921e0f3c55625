// --check, --get and --diff: each file read by what it holds, with its
// messages and findings as --check words them.
#include "driver/fleet_commands.hpp"

#include <string>
#include <variant>
#include <vector>

#include "document/differences.hpp"
#include "document/key_selection.hpp"
#include "driver/json.hpp"
#include "driver/printed_messages.hpp"
#include "driver/reading.hpp"

namespace sysconv {
namespace {

// The rows in which `after` differs from `before`, less those left out.
std::vector<RowDifference> shown_differences(const Record& before, const Record& after,
                                             std::span<const SelectedKey> ignored) {
  std::vector<RowDifference> rows = differences(before, after);
  leave_out(rows, ignored);
  return rows;
}

}  // namespace

std::optional<std::vector<SelectedKey>> selected_keys(std::span<const std::string_view> arguments,
                                                      const Streams& streams) {
  auto keys = parse_key_selection(arguments);
  if (const auto* refused = std::get_if<Message>(&keys)) {
    PrintedMessages(streams.errors).add(*refused);
    return std::nullopt;
  }
  return std::get<std::vector<SelectedKey>>(std::move(keys));
}

int check_files(const Request& request, const Streams& streams) {
  RunStatus status;
  for (const std::string_view file : sources_of(request)) {
    FileSaid said(file, request.json, streams.output, streams.output, streams.errors);
    Record record;
    const FileRead read = read_by_content(file, record, said);
    const int checked = read.status != kSuccess ? read.status : said.any() ? kFound : kSuccess;
    if (JsonFile* json = said.json()) json->end(checked);
    status.add(checked);
  }
  return status.value();
}

int get_settings(const Request& request, const Streams& streams) {
  const auto keys = selected_keys(request.keys, streams);
  if (!keys) return kMisused;
  const std::span<const SelectedKey> selected = *keys;
  const std::span<const std::string_view> files = sources_of(request);
  RunStatus status;
  for (const std::string_view file : files) {
    FileSaid said(file, request.json, streams.errors, streams.output, streams.errors);
    Record record;
    const FileRead read = read_by_content(file, record, said);
    status.add(read.status);
    JsonFile* json = said.json();
    if (read.status != kSuccess) {
      if (json != nullptr) json->end(read.status);
      // One line for each value all the same, empty, so that no value of a
      // later file stands against this one.
      if (request.values) streams.output.write(std::string(line_count(selected), '\n'));
      continue;
    }
    // A colour without a name is told by the reading already.
    IgnoredMessages told_already;
    const std::vector<std::string> lines = selected_lines(selected, record, told_already);
    std::string out;
    if (json != nullptr) {
      // Each key once, in the order given.
      std::vector<std::string_view> keys_given;
      out.push_back('{');
      for (const std::string& line : lines) {
        const std::string_view key = std::string_view(line).substr(0, line.find('='));
        if (std::find(keys_given.begin(), keys_given.end(), key) != keys_given.end()) continue;
        if (!keys_given.empty()) out.push_back(',');
        keys_given.push_back(key);
        append_json_string(out, key);
        out.push_back(':');
        append_json_string(out, std::string_view(line).substr(key.size() + 1));
      }
      out.push_back('}');
      json->member("settings", out);
      json->end(read.status);
      continue;
    }
    for (const std::string& line : lines) {
      // The value as the canonical text writes it, shown as a message shows
      // a text, so that none can steer the terminal.
      if (request.values) {
        append_escaped(out, std::string_view(line).substr(line.find('=') + 1));
      } else {
        // With several files each line names its own, as grep names them.
        if (files.size() > 1) append_escaped(out, file), out.push_back(':');
        append_escaped(out, line);
      }
      out.push_back('\n');
    }
    streams.output.write(out);
  }
  return status.value();
}

int diff_settings(const Request& request, const Streams& streams) {
  const auto ignoring = selected_keys(request.ignored, streams);
  if (!ignoring) return kMisused;
  const std::span<const SelectedKey> ignored = *ignoring;
  const std::span<const std::string_view> files = sources_of(request);
  const std::string_view standard_name = files.front();
  // The standard, read once, then each file against it; one file alone is
  // compared with the built-in defaults.
  Record standard;
  RunStatus status;
  {
    FileSaid said(standard_name, request.json, streams.errors, streams.output, streams.errors);
    const FileRead read = read_by_content(standard_name, standard, said);
    status.add(read.status);
    JsonFile* json = said.json();
    if (read.status != kSuccess || files.size() > 1) {
      if (json != nullptr) json->end(read.status);
      if (read.status != kSuccess) return status.value();
    } else {
      const Record defaults;
      const std::vector<RowDifference> rows = shown_differences(standard, defaults, ignored);
      const int compared = rows.empty() ? kSuccess : kFound;
      if (json != nullptr) {
        json->member("differences", json_differences(rows, standard, defaults));
        json->end(compared);
      } else {
        write_differences(streams.output, standard_name, standard, "the built-in defaults", defaults, rows);
      }
      return compared;
    }
  }
  for (const std::string_view file : files.subspan(1)) {
    FileSaid said(file, request.json, streams.errors, streams.output, streams.errors);
    Record record;
    const FileRead read = read_by_content(file, record, said);
    JsonFile* json = said.json();
    if (read.status != kSuccess) {
      status.add(read.status);
      if (json != nullptr) json->end(read.status);
      continue;
    }
    const std::vector<RowDifference> rows = shown_differences(standard, record, ignored);
    const int compared = rows.empty() ? kSuccess : kFound;
    status.add(compared);
    if (json != nullptr) {
      json->member("differences", json_differences(rows, standard, record));
      json->end(compared);
    } else {
      write_differences(streams.output, standard_name, standard, file, record, rows);
    }
  }
  return status.value();
}

}  // namespace sysconv
