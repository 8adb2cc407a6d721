#pragma once
// A small deterministic generator (SplitMix64). The corpus must come out byte for
// byte the same on every run and every standard library, so the distributions of
// <random>, whose results the library may choose, are not used.

#include <cstdint>
#include <vector>

namespace volcat::bench {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound - 1; the bias of the modulo is far below what a corpus notices.
    std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(Next() % bound); }
    // low .. high inclusive.
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low + 1); }
    // True with the given chance in percent.
    bool Percent(std::uint32_t chance) { return Below(100) < chance; }
    template <typename T>
    const T& Pick(const std::vector<T>& choices) {
        return choices[Below(static_cast<std::uint32_t>(choices.size()))];
    }
    // An independent stream for one part of the corpus, so that the parts do not shift
    // each other when one of them changes.
    Random Fork() { return Random(Next()); }

private:
    std::uint64_t state_;
};

}  // namespace volcat::bench
