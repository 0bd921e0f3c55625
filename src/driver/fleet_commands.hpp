// The commands that read files without writing any: --check prints every
// problem, --get prints settings, --diff compares files with a standard,
// setting by setting; and --set, which changes settings in place, all of
// its files or none.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/key_selection.hpp"
#include "driver/command_line.hpp"
#include "driver/run.hpp"

namespace sysconv {

// Each returns the run's exit status. --check prints its lines (or JSON
// objects) on standard output. --get and --diff print what is asked for
// on standard output and what is said about each file (every message and
// finding, as --check words it) on standard error; with --json both are
// in the file's object on standard output.
int check_files(const Request& request, const Streams& streams);
int get_settings(const Request& request, const Streams& streams);
int diff_settings(const Request& request, const Streams& streams);
// Changes the files in place, all or none (driver/edit_run.cpp).
int set_settings(const Request& request, const Streams& streams);

// The keys of --get or --ignore, or nullopt with their message told on
// standard error.
std::optional<std::vector<SelectedKey>> selected_keys(std::span<const std::string_view> arguments,
                                                      const Streams& streams);

}  // namespace sysconv
