// Expression restrictions, as rustc's parser has them: one typed set.
#pragma once

#include <cstdint>

namespace zv::syntax {

enum class Restriction : std::uint8_t {
  NoStructLiteral = 1,  // `if`/`while`/`match` scrutinees, `for` iterators
  StmtExpr = 2,         // statement position: a block-like expression ends it
  AllowLet = 4,         // `let` in `if`/`while` conditions
  StmtStart = 8,        // the leading operand of a statement
  // With AllowLet, in match guards: `let` anywhere in the guard, not only in
  // a chain of `&&`, as rustc 1.63 read guards (its own sources rely on it).
  LetInGuard = 16,
};

class Restrictions {
 public:
  constexpr Restrictions() = default;
  constexpr Restrictions(Restriction r) : bits_(static_cast<std::uint8_t>(r)) {}
  constexpr bool has(Restriction r) const { return bits_ & static_cast<std::uint8_t>(r); }
  constexpr Restrictions operator|(Restrictions o) const { return from(bits_ | o.bits_); }
  constexpr Restrictions operator&(Restrictions o) const { return from(bits_ & o.bits_); }
  constexpr Restrictions without(Restrictions o) const { return from(bits_ & ~o.bits_); }

 private:
  static constexpr Restrictions from(int bits) {
    Restrictions r;
    r.bits_ = static_cast<std::uint8_t>(bits);
    return r;
  }
  std::uint8_t bits_ = 0;
};

inline constexpr Restrictions kNoStructLiteral = Restriction::NoStructLiteral;
inline constexpr Restrictions kStmtExpr = Restriction::StmtExpr;
inline constexpr Restrictions kAllowLet = Restriction::AllowLet;
inline constexpr Restrictions kStmtStart = Restriction::StmtStart;
inline constexpr Restrictions kStmtBits = kStmtExpr | kStmtStart;
inline constexpr Restrictions kGuard = Restrictions(Restriction::AllowLet) | Restriction::LetInGuard;

}  // namespace zv::syntax
