// The AVX2 path of the byte classes, 32 bytes a vector. This file alone is
// built for AVX2 (src/CMakeLists.txt), and runs only where the processor
// has it (byte_classes.cpp asks); so it holds nothing but this path, all
// of it with internal linkage.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "syntax/byte_class_paths.hpp"

namespace sysconv::classes {
namespace {

struct Avx2Ops {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vec load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  static Vec none() { return _mm256_setzero_si256(); }
  static Vec either(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec splat(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Vec equal(Vec bytes, std::uint8_t byte) { return _mm256_cmpeq_epi8(bytes, splat(byte)); }
  static Vec equal_lanes(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec least(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
  static Vec minus(Vec bytes, std::uint8_t byte) { return _mm256_sub_epi8(bytes, splat(byte)); }
  static std::uint64_t bits(Vec lanes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)); }
};

}  // namespace

extern const PathFunctions kAvx2Path;
constinit const PathFunctions kAvx2Path = kFunctionsOf<Avx2Ops>;

}  // namespace sysconv::classes
