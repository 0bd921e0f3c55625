// The paths of the byte classes this file builds everywhere (eight bytes
// in a machine word; SSE2 on x86-64; WebAssembly SIMD where the compiler
// targets it), and the choice among them and the AVX2 path of
// byte_classes_avx2.cpp.
#include "syntax/byte_classes.hpp"

#include <array>
#include <cstring>

#include "syntax/byte_class_paths.hpp"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SYSCONV_SSE2_PATH 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SYSCONV_WASM_PATH 1
#endif
#if defined(SYSCONV_AVX2_PATH) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// A C header, whose _Bool clang takes in C only.
#ifdef __clang__
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#undef _Bool
#define SYSCONV_GLIBC_CPU_FEATURES 1
#endif

namespace sysconv::classes {

#ifdef SYSCONV_AVX2_PATH
extern const PathFunctions kAvx2Path;  // byte_classes_avx2.cpp
#endif

namespace {

// Eight bytes in a word, the first the lowest on any host; a lane in a
// class has its high bit set. The test is exact for every byte: it lets no
// carry cross into the next lane.
struct WordOps {
  using Vec = std::uint64_t;
  static constexpr std::size_t kWidth = 8;
  static constexpr Vec kHigh = 0x8080808080808080U;
  static constexpr Vec kLow7 = 0x7F7F7F7F7F7F7F7FU;

  static constexpr Vec splat(unsigned byte) { return 0x0101010101010101U * byte; }
  static Vec load(const char* at) {
    Vec word = 0;
    for (std::size_t i = 0; i < kWidth; ++i) word |= Vec{static_cast<std::uint8_t>(at[i])} << (8 * i);
    return word;
  }
  static Vec none() { return 0; }
  static Vec either(Vec a, Vec b) { return a | b; }
  // The high bit of each lane that is zero: the low seven bits' sum
  // reaches the high bit in every lane but a zero one, and no sum carries.
  static Vec zero_lanes(Vec x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }
  static Vec equal(Vec bytes, std::uint8_t byte) { return zero_lanes(bytes ^ splat(byte)); }
  // The lanes' high bits gathered into the top byte by one product, the
  // first lane's lowest; no two partial products meet below it.
  static std::uint64_t bits(Vec lanes) { return ((lanes & kHigh) * 0x0002040810204081U) >> 56; }
};

#ifdef SYSCONV_SSE2_PATH
struct Sse2Ops {
  using Vec = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Vec load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  static Vec none() { return _mm_setzero_si128(); }
  static Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec splat(std::uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Vec equal(Vec bytes, std::uint8_t byte) { return _mm_cmpeq_epi8(bytes, splat(byte)); }
  static Vec equal_lanes(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec least(Vec a, Vec b) { return _mm_min_epu8(a, b); }
  static Vec minus(Vec bytes, std::uint8_t byte) { return _mm_sub_epi8(bytes, splat(byte)); }
  static std::uint64_t bits(Vec lanes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)); }
};
#endif

#ifdef SYSCONV_WASM_PATH
struct WasmOps {
  using Vec = v128_t;
  static constexpr std::size_t kWidth = 16;
  static Vec load(const char* at) { return wasm_v128_load(at); }
  static Vec none() { return wasm_i8x16_splat(0); }
  static Vec either(Vec a, Vec b) { return wasm_v128_or(a, b); }
  static Vec splat(std::uint8_t byte) { return wasm_i8x16_splat(static_cast<std::int8_t>(byte)); }
  static Vec equal(Vec bytes, std::uint8_t byte) { return wasm_i8x16_eq(bytes, splat(byte)); }
  static Vec equal_lanes(Vec a, Vec b) { return wasm_i8x16_eq(a, b); }
  static Vec least(Vec a, Vec b) { return wasm_u8x16_min(a, b); }
  static Vec minus(Vec bytes, std::uint8_t byte) { return wasm_i8x16_sub(bytes, splat(byte)); }
  static std::uint64_t bits(Vec lanes) { return wasm_i8x16_bitmask(lanes); }
};
#endif

constexpr PathFunctions kPortablePath = kFunctionsOf<WordOps>;
#ifdef SYSCONV_SSE2_PATH
constexpr PathFunctions kSse2Path = kFunctionsOf<Sse2Ops>;
#endif
#ifdef SYSCONV_WASM_PATH
constexpr PathFunctions kWasmPath = kFunctionsOf<WasmOps>;
#endif

#ifdef SYSCONV_AVX2_PATH
// AVX2, where both the processor and the system (which must save the wide
// registers) have it. glibc asked the processor as the program started;
// asking again (libgcc's __builtin_cpu_supports, whose start-up code runs
// once it is linked in) costs traps to the hypervisor on a virtual
// machine: 0.1 ms, a tenth of a small conversion's processor time there.
bool runs_avx2() {
#ifdef SYSCONV_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#endif
}
#endif

struct Paths {
  std::array<ScanPath, 4> list{};
  std::size_t count = 0;
};

const Paths& paths() {
  static const Paths found = [] {
    Paths p;
    p.list[p.count++] = ScanPath::Portable;
#ifdef SYSCONV_SSE2_PATH
    p.list[p.count++] = ScanPath::Sse2;
#endif
#ifdef SYSCONV_AVX2_PATH
    if (runs_avx2()) p.list[p.count++] = ScanPath::Avx2;
#endif
#ifdef SYSCONV_WASM_PATH
    p.list[p.count++] = ScanPath::Wasm128;
#endif
    return p;
  }();
  return found;
}

const PathFunctions& functions_of(ScanPath path) {
  switch (path) {
#ifdef SYSCONV_SSE2_PATH
    case ScanPath::Sse2: return kSse2Path;
#endif
#ifdef SYSCONV_AVX2_PATH
    case ScanPath::Avx2: return kAvx2Path;
#endif
#ifdef SYSCONV_WASM_PATH
    case ScanPath::Wasm128: return kWasmPath;
#endif
    default: break;
  }
  return kPortablePath;
}

struct Chosen {
  ScanPath path;
  const PathFunctions* functions;
};

Chosen& chosen() {
  static Chosen current{paths().list[paths().count - 1], &functions_of(paths().list[paths().count - 1])};
  return current;
}

}  // namespace

std::string_view name_of(ScanPath path) {
  switch (path) {
    case ScanPath::Portable: return "portable";
    case ScanPath::Sse2: return "SSE2";
    case ScanPath::Avx2: return "AVX2";
    case ScanPath::Wasm128: break;
  }
  return "WebAssembly SIMD";
}

std::span<const ScanPath> available_paths() { return std::span(paths().list).first(paths().count); }

ScanPath current_path() { return chosen().path; }

bool use_path(ScanPath path) {
  for (const ScanPath available : available_paths()) {
    if (available != path) continue;
    chosen() = {path, &functions_of(path)};
    return true;
  }
  return false;
}

const PathFunctions& path_functions() { return *chosen().functions; }

}  // namespace sysconv::classes
