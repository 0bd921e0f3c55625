#include <cstdio>
#include <string>
#include <vector>

#include "driver/conversion.hpp"

namespace {

class StandardOutput final : public sysconv::ByteSink {
 public:
  void write(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  StandardOutput output;
  const int status = sysconv::run_conversion(arguments, output);
  std::fflush(stdout);
  return status;
}
