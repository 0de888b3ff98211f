// The fuzzer's random choices: splitmix64, with its own mapping onto ranges
// and probabilities, so that a seed gives the same sessions with any
// compiler and standard library (the distributions of <random> are not
// specified bit for bit, and differ between libraries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class Alea {
 public:
  explicit Alea(std::uint64_t graine) : etat_(graine) {}

  // The next 64 bits of splitmix64 (Steele, Lea and Flood's SplittableRandom).
  std::uint64_t suivant() {
    std::uint64_t z = etat_ += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t etat_;
};

// A whole number from `min` to `max`, both included (min <= max), each as
// likely: draws that fall in the incomplete last round of the range are
// drawn again.
inline int entre(Alea& a, int min, int max) {
  const std::uint64_t etendue = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
  const std::uint64_t rebut = (0 - etendue) % etendue;  // 2^64 mod etendue
  std::uint64_t x = a.suivant();
  while (x < rebut) x = a.suivant();
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(x % etendue));
}

// True with probability `p`: the top 53 bits as a fraction of 1.
inline bool chance(Alea& a, double p) { return static_cast<double>(a.suivant() >> 11) * 0x1p-53 < p; }

// One element of a non-empty vector.
template <class T>
const T& parmi(Alea& a, const std::vector<T>& v) {
  return v[static_cast<std::size_t>(entre(a, 0, static_cast<int>(v.size()) - 1))];
}

}  // namespace fuzz
