// Micro-benchmarks of the pipelines over data in memory: reading and writing
// the text form, writing and reading the container.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "config/container.hpp"
#include "config/record.hpp"
#include "config/messages.hpp"
#include "config/stream.hpp"
#include "syntax/byte_classes.hpp"
#include "text/reader.hpp"
#include "text/writer.hpp"

namespace {

using namespace sysconv;

class NullSink final : public MessageSink {
 public:
  using MessageSink::add;
  // Handing the id to DoNotOptimize keeps the compiler from dropping the work that made the
  // message. The using declaration above is needed because this override would otherwise hide the
  // base's other add overloads.
  void add(Message message) override { benchmark::DoNotOptimize(message.id); }
};

std::string read_example() {
  std::FILE* file = std::fopen(SYSCONV_EXAMPLE, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", SYSCONV_EXAMPLE);
    std::exit(1);
  }
  std::string text;
  char chunk[4096];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// The example is read at the first call and kept for the life of the process, so the references
// handed out stay valid.
const std::string& canonical_text() {
  static const std::string text = read_example();
  return text;
}

// Whole copies of the canonical text, at least `size` bytes of them.
std::string repeated_text(std::size_t size) {
  std::string text;
  // The loop stops at the first whole copy that reaches `size`, so the result overshoots by less
  // than one copy and the reserve covers it. With a 1000-byte example and a size of 2500, three
  // copies give 3000 bytes within the 3500 reserved.
  text.reserve(size + canonical_text().size());
  while (text.size() < size) text += canonical_text();
  return text;
}

void read_text(benchmark::State& state, const std::string& text) {
  NullSink messages;
  for (auto _ : state) {
    // A fresh record each pass keeps one reading's values out of the next; making it is part of
    // the measured time.
    Record record;
    read_text_form(text, record, messages);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadTextForm_Canonical(benchmark::State& state) { read_text(state, canonical_text()); }
BENCHMARK(BM_ReadTextForm_Canonical);

void BM_ReadTextForm_1MiB(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count; the text is built once, outside the timed loop.
  static const std::string text = repeated_text(std::size_t{1} << 20);
  read_text(state, text);
}
BENCHMARK(BM_ReadTextForm_1MiB);

// The same on each path of the byte classes this processor runs, the
// argument naming the path.
void BM_ReadTextForm_1MiB_Path(benchmark::State& state) {
  static const std::string text = repeated_text(std::size_t{1} << 20);
  const auto path = static_cast<classes::ScanPath>(state.range(0));
  if (!classes::use_path(path)) {
    state.SkipWithError("this processor does not run the path");
    return;
  }
  state.SetLabel(std::string(classes::name_of(path)));
  read_text(state, text);
  // The path chosen above stays in use after this function returns, so the last available one is
  // put back for the benchmarks that follow.
  classes::use_path(classes::available_paths().back());
}
// Both ends are included: four runs, with the arguments 0, 1, 2 and 3.
BENCHMARK(BM_ReadTextForm_1MiB_Path)->DenseRange(0, 3);

void BM_TextFormOf(benchmark::State& state) {
  const Record record;
  NullSink messages;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = text_form_of(record, messages);
    // Summed as the texts are made, since their length is known only afterwards.
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TextFormOf);

void BM_WriteTextForm(benchmark::State& state) {
  const Record record;
  NullSink messages;
  for (auto _ : state) {
    StringSink text;
    write_text_form(text, record, messages);
    benchmark::DoNotOptimize(text.data().data());
  }
}
BENCHMARK(BM_WriteTextForm);

void BM_WriteContainer(benchmark::State& state) {
  const Record record;
  for (auto _ : state) {
    StringSink file;
    write_container(file, record);
    benchmark::DoNotOptimize(file.data().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContainerSize));
}
BENCHMARK(BM_WriteContainer);

void BM_ReadContainer(benchmark::State& state) {
  StringSink file;
  write_container(file, Record{});
  // A view into the sink's own storage, so `file` must outlive the loop and stay unchanged.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data().data()), file.data().size());
  NullSink messages;
  for (auto _ : state) {
    Record record;
    // The size is passed twice, as the bytes at hand and as the file's length, because the whole
    // file is in memory.
    const ContainerVerdict verdict = read_container(bytes, bytes.size(), record, messages);
    benchmark::DoNotOptimize(verdict);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadContainer);

}  // namespace

BENCHMARK_MAIN();
