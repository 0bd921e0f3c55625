// An ordinary main() for a fuzz target, so that the test suite runs it for
// a few seconds without libFuzzer: every file of its seed corpus, then
// mutations of them (bits flipped, bytes inserted and erased, words of the
// dictionary, two inputs spliced) drawn from a fixed seed, so that a run is
// the same sequence of inputs every time. A failed check aborts
// (fuzz/check.hpp); the run then names the input and how to replay it, and
// saves it for the libFuzzer build of the target.
//   fuzz_smoke_TARGET CORPUS DICTIONARY [--seconds S] [--seed N] [--runs N]
// --runs N stops after the Nth input, however long it takes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// There only in a build with a sanitizer, whose runtime calls the callback
// before it ends the process for a finding.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestInput = 1 << 16;
constexpr std::size_t kPoolSize = 256;

// splitmix64: the same numbers with every compiler and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // From 0 to bound - 1; bound is not 0.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The words of a libFuzzer dictionary: what stands between the quotes of
// each line that is not a comment, with its \\, \" and \xHH escapes.
std::vector<std::string> read_dictionary(const fs::path& file) {
  std::istringstream in(read_bytes(file));
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.starts_with('#') || open == std::string::npos || close == open) continue;
    std::string word;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 == close) {
        word.push_back(line[i]);
      } else if (line[i + 1] == 'x' && i + 3 < close && hex_digit(line[i + 2]) >= 0 && hex_digit(line[i + 3]) >= 0) {
        word.push_back(static_cast<char>(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3])));
        i += 3;
      } else {
        word.push_back(line[++i]);
      }
    }
    words.push_back(word);
  }
  return words;
}

// Bytes the text form gives a meaning to.
constexpr char kTelling[] = {'\0', '\n', '\r', '\t', ' ', '=', ',', ';',
                             '-', '0', '9', '\x1A', '\x7F', '\xA0', '\xFE', '\xFF'};

void mutate(std::string& data, Random& random, const std::vector<std::string>& pool,
            const std::vector<std::string>& words) {
  const std::size_t at = random.below(data.size() + 1);  // a place, the end included
  switch (random.below(8)) {
    case 0:  // a bit flipped
      if (at < data.size()) data[at] = static_cast<char>(data[at] ^ (1 << random.below(8)));
      break;
    case 1:  // a byte replaced by one that means something
      if (at < data.size()) data[at] = kTelling[random.below(std::size(kTelling))];
      break;
    case 2: {  // random bytes inserted
      std::string bytes(1 + random.below(8), '\0');
      for (char& c : bytes) c = static_cast<char>(random.next() & 0xFFU);
      data.insert(at, bytes);
      break;
    }
    case 3:  // bytes erased
      data.erase(at, 1 + random.below(16));
      break;
    case 4:  // a word inserted
      if (!words.empty()) data.insert(at, words[random.below(words.size())]);
      break;
    case 5:  // bytes overwritten by a word
      if (!words.empty()) {
        const std::string& word = words[random.below(words.size())];
        data.replace(at, word.size(), word);
      }
      break;
    case 6: {  // the start of this input and the end of another
      const std::string& other = pool[random.below(pool.size())];
      data = data.substr(0, at) + other.substr(random.below(other.size() + 1));
      break;
    }
    default:  // a piece of the input repeated elsewhere in it
      if (!data.empty()) {
        const std::size_t from = random.below(data.size());
        const std::string piece = data.substr(from, 1 + random.below(64));
        data.insert(random.below(data.size() + 1), piece);
      }
      break;
  }
}

// What a failure says; set before each input, read by the signal handler,
// which may only write what is ready.
struct Failure {
  std::string replay;        // the command up to the number of runs
  std::string saved_as;      // where the input is written
  std::uint64_t input = 0;   // counted from 1
  const std::string* bytes = nullptr;
};
Failure failure;

void say(const char* text) {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t wrote = ::write(2, text, left);
    if (wrote <= 0) return;
    text += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
}

void tell_failure() {
  char number[24];
  char* digit = number + sizeof number - 1;
  *digit = '\0';
  std::uint64_t n = failure.input;
  do {
    *--digit = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  say("\nfuzz smoke: input ");
  say(digit);
  say(" failed; replay it with\n  ");
  say(failure.replay.c_str());
  say(digit);
  say("\n");
  if (failure.bytes == nullptr) return;
  const int fd = ::open(failure.saved_as.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const bool whole = ::write(fd, failure.bytes->data(), failure.bytes->size()) ==
                     static_cast<ssize_t>(failure.bytes->size());
  ::close(fd);
  if (!whole) return;
  say("or give the libFuzzer build of the target the input saved as\n  ");
  say(failure.saved_as.c_str());
  say("\n");
}

extern "C" void on_abort(int) { tell_failure(); }  // then abort() ends the process

void run(const std::string& bytes) {
  ++failure.input;
  failure.bytes = &bytes;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "usage: %s CORPUS DICTIONARY [--seconds S] [--seed N] [--runs N]\n", program);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage(argv[0]);
  const fs::path corpus_dir = argv[1];
  const fs::path dictionary = argv[2];
  double seconds = 3;
  std::uint64_t seed = 19;
  std::uint64_t runs = 0;  // 0: as many as the seconds allow
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 == argc) usage(argv[0]);
    const std::string_view option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--seconds") {
      seconds = std::strtod(value, nullptr);
    } else if (option == "--seed") {
      seed = std::strtoull(value, nullptr, 10);
    } else if (option == "--runs") {
      runs = std::strtoull(value, nullptr, 10);
    } else {
      usage(argv[0]);
    }
  }

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus_dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // the same order on every file system
  std::vector<std::string> pool;
  for (const fs::path& file : files) pool.push_back(read_bytes(file));
  const std::size_t seeds = pool.size();
  if (pool.empty()) pool.emplace_back();
  const std::vector<std::string> words = read_dictionary(dictionary);

  failure.replay = std::string(argv[0]) + " " + corpus_dir.string() + " " + dictionary.string() + " --seed " +
                   std::to_string(seed) + " --runs ";
  failure.saved_as = (fs::current_path() / (fs::path(argv[0]).filename().string() + "-failure.bin")).string();
  struct sigaction action {};
  action.sa_handler = on_abort;
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGABRT, &action, nullptr);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(tell_failure);

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds));
  auto more = [&] {
    return runs > 0 ? failure.input < runs : std::chrono::steady_clock::now() < deadline;
  };
  for (std::size_t i = 0; i < seeds && (runs == 0 || failure.input < runs); ++i) run(pool[i]);

  Random random(seed);
  std::string data;
  while (more()) {
    data = pool[random.below(pool.size())];
    for (std::size_t n = 1 + random.below(4); n > 0; --n) mutate(data, random, pool, words);
    if (data.size() > kLongestInput) data.resize(kLongestInput);
    run(data);
    // Some inputs become ground for later ones, as libFuzzer's corpus grows.
    if (random.below(16) == 0) {
      if (pool.size() < kPoolSize) {
        pool.push_back(data);
      } else if (seeds < kPoolSize) {
        pool[seeds + random.below(kPoolSize - seeds)] = data;
      }
    }
  }
  failure.bytes = nullptr;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("fuzz smoke: %llu inputs (%zu of the corpus, then mutations of seed %llu) in %.1f s\n",
              static_cast<unsigned long long>(failure.input), seeds, static_cast<unsigned long long>(seed),
              took.count());
  return 0;
}
