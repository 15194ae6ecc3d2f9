// The macros this library exports, in the host's table order. src/lib.rs
// passes each entry's index to the core as its id, through constants that
// tests/cpp/macro_table_test.cpp checks against this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

enum class MacroId : std::uint32_t { Join, TryJoin, Select, SelectBiased, Test, StreamSelect };

struct MacroInfo {
  std::string_view name;  // the entry's name less `_internal`, as the tools take it
  MacroId id;
  std::uint32_t streams;  // token streams per call: 2 for the attribute (arguments, item)
};

inline constexpr std::array<MacroInfo, 6> kMacros = {{
    {"join", MacroId::Join, 1},
    {"try_join", MacroId::TryJoin, 1},
    {"select", MacroId::Select, 1},
    {"select_biased", MacroId::SelectBiased, 1},
    {"test", MacroId::Test, 2},
    {"stream_select", MacroId::StreamSelect, 1},
}};

constexpr bool ids_are_indices() {
  for (std::size_t i = 0; i < kMacros.size(); ++i)
    if (static_cast<std::size_t>(kMacros[i].id) != i) return false;
  return true;
}
static_assert(ids_are_indices(), "a macro's id is its place in the table");

constexpr const MacroInfo& macro_info(MacroId id) { return kMacros[static_cast<std::size_t>(id)]; }

// nullptr when no entry has that id or name.
constexpr const MacroInfo* find_macro(std::uint32_t id) { return id < kMacros.size() ? &kMacros[id] : nullptr; }
constexpr const MacroInfo* find_macro(std::string_view name) {
  for (const MacroInfo& m : kMacros)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace zv
