#include "core/codec.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/byte_writer.h"
#include "core/text_run.h"

namespace zv {

namespace {

// Smallest encoded entry (a punct: kind, char, spacing, span).
constexpr std::size_t kMinEntry = 7;

// Room for n objects of a byte type, left uninitialised; malloc(0) may give
// null, so an empty block is one byte.
template <class T>
MallocPtr<T> allocate(std::size_t n) {
  static_assert(sizeof(T) == 1, "a byte type: n bounds the size");
  auto* p = static_cast<T*>(std::malloc(n == 0 ? 1 : n));
  if (p == nullptr) throw std::bad_alloc();
  return MallocPtr<T>(p);
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(len) {}

  ZV_ALWAYS_INLINE bool u8(std::uint8_t& v) {
    if (len_ - pos_ < 1) return false;
    v = data_[pos_++];
    return true;
  }
  ZV_ALWAYS_INLINE bool u32(std::uint32_t& v) {
    if (len_ - pos_ < 4) return false;
    v = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 | std::uint32_t{data_[pos_ + 2]} << 16 |
        std::uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return true;
  }
  ZV_ALWAYS_INLINE bool text(std::string_view& v) {
    std::uint32_t n = 0;
    if (!u32(n) || len_ - pos_ < n) return false;
    v = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  std::size_t remaining() const { return len_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

// One stream; `flat` is the flat index of its first entry.
bool decode_stream(Reader& r, std::uint64_t& flat, TokenVec& out) {
  std::uint32_t count = 0;
  if (!r.u32(count)) return false;
  if (count > r.remaining() / kMinEntry) return false;
  out.reserve(count);
  // Ends (exclusive, in entries of this stream) of the groups still open;
  // an explicit stack, since inputs may nest very deeply.
  std::vector<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    if (flat >= kNoOrigin) return false;
    Token t;
    t.origin = static_cast<std::uint32_t>(flat++);
    std::uint8_t kind = 0;
    if (!r.u8(kind)) return false;
    switch (static_cast<EntryKind>(kind)) {
      case EntryKind::Ident:
        t.kind = TokKind::Ident;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case EntryKind::Punct: {
        std::uint8_t ch = 0, spacing = 0;
        if (!r.u8(ch) || !r.u8(spacing) || !r.u32(t.span) || spacing > 1) return false;
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(ch);
        t.spacing = spacing ? Spacing::Joint : Spacing::Alone;
        break;
      }
      case EntryKind::Literal:
        t.kind = TokKind::Literal;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case EntryKind::Group: {
        std::uint8_t delim = 0;
        if (!r.u8(delim) || delim > 3) return false;
        if (!r.u32(t.span) || !r.u32(t.span_open) || !r.u32(t.span_close) || !r.u32(t.len)) return false;
        t.kind = TokKind::Group;
        t.delim = static_cast<Delim>(delim);
        // The group must fit inside whatever encloses it.
        std::uint64_t end = std::uint64_t{i} + 1 + t.len;
        std::uint64_t limit = ends.empty() ? count : ends.back();
        if (end > limit) return false;
        if (t.len > 0) ends.push_back(static_cast<std::uint32_t>(end));
        break;
      }
      default:  // splices only ever travel outwards
        return false;
    }
    out.push_back(t);
  }
  return true;
}

// Sizes that the format holds in a u32, checked as the bridge checks its own.
std::uint32_t narrow(std::size_t n) {
  if (n > UINT32_MAX) throw std::length_error("macro output too large for the token buffer");
  return static_cast<std::uint32_t>(n);
}

// The entry count, then the entries of `toks`. With `classes` (an output
// buffer), a tree whose origin is set goes as a splice, and a maximal run
// of run trees at one level as a text entry, its text going to `runs`.
void write_entries(TokenSpan toks, const RunClass* classes, ByteWriter& entries, ByteWriter* runs) {
  ByteWriter w = entries;  // a local copy stays in registers
  w.u32(0);  // entry count, patched at the end
  struct Open {
    std::uint32_t end;       // token index just past the group
    std::uint32_t written;   // entries written before its content
    std::size_t count_at;    // byte offset of its count field
  };
  std::vector<Open> open;
  std::uint32_t written = 0;
  auto close_ended = [&](std::uint32_t i) {
    while (!open.empty() && open.back().end <= i) {
      w.patch_u32(open.back().count_at, written - open.back().written);
      open.pop_back();
    }
  };
  const auto n = static_cast<std::uint32_t>(toks.size());
  std::uint32_t i = 0;
  while (i < n) {
    const Token& t = toks[i];
    ++written;
    if (classes && t.origin != kNoOrigin) {
      w.u8(static_cast<std::uint8_t>(EntryKind::Splice));
      w.u32(t.origin);
      i = t.next(i);
      close_ended(i);
      continue;
    }
    if (classes && classes[i] != RunClass::None) {
      std::uint32_t end = open.empty() ? n : open.back().end;
      std::uint32_t j = i;
      while (j < end && classes[j] != RunClass::None) j = toks[j].next(j);
      w.u8(static_cast<std::uint8_t>(EntryKind::Text));
      runs->ch('(');
      if (needs_space_before_delimiter(write_run(toks, classes, i, j, *runs))) runs->ch(' ');
      runs->ch(')');
      i = j;
      close_ended(i);
      continue;
    }
    switch (t.kind) {
      case TokKind::Ident:
      case TokKind::Literal:
        w.u8(static_cast<std::uint8_t>(t.is_ident() ? EntryKind::Ident : EntryKind::Literal));
        w.u32(t.span);
        w.u32(narrow(t.text.size()));
        w.bytes(t.text);
        break;
      case TokKind::Punct:
        w.u8(static_cast<std::uint8_t>(EntryKind::Punct));
        w.u8(static_cast<std::uint8_t>(t.ch));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        w.u32(t.span);
        break;
      case TokKind::Group:
        w.u8(static_cast<std::uint8_t>(EntryKind::Group));
        w.u8(static_cast<std::uint8_t>(t.delim));
        w.u32(t.span);
        w.u32(t.span_open);
        w.u32(t.span_close);
        open.push_back({i + 1 + t.len, written, w.size()});
        w.u32(t.len);
        break;
    }
    ++i;
    close_ended(i);
  }
  close_ended(UINT32_MAX);
  w.patch_u32(0, written);
  entries = w;
}

// An output buffer's classes and worst-case size.
struct OutputPlan {
  // narrow() bounds every entry count, before anything is allocated.
  explicit OutputPlan(TokenSpan toks)
      : classes(allocate<RunClass>(narrow(toks.size()))), bounds(classify_runs(toks, classes.get())) {}
  std::size_t capacity() const { return 4 + bounds.runs + bounds.entries; }

  MallocPtr<RunClass> classes;  // left uninitialised: every one read is set
  EncodedBounds bounds;
};

// Writes the output buffer into `block`, of plan.capacity() bytes; returns
// its length. The runs' text comes first, but its length is known only at
// the end: the entries are written after the room for it, then moved up.
std::size_t write_output(TokenSpan toks, const OutputPlan& plan, std::uint8_t* block) {
  ByteWriter runs(block + 4, plan.bounds.runs);
  ByteWriter entries(block + 4 + plan.bounds.runs, plan.bounds.entries);
  write_entries(toks, plan.classes.get(), entries, &runs);
  ByteWriter(block, 4).u32(narrow(runs.size()));
  std::memmove(block + 4 + runs.size(), entries.begin(), entries.size());
  return 4 + runs.size() + entries.size();
}

}  // namespace

std::optional<std::vector<TokenVec>> decode_streams(const std::uint8_t* data, std::size_t len) {
  if (data == nullptr && len != 0) return std::nullopt;
  Reader r(data, len);
  std::uint32_t streams = 0;
  if (!r.u32(streams)) return std::nullopt;
  // Each stream needs at least its count.
  if (streams > r.remaining() / 4) return std::nullopt;
  std::vector<TokenVec> out(streams);
  std::uint64_t flat = 0;
  for (TokenVec& s : out)
    if (!decode_stream(r, flat, s)) return std::nullopt;
  if (r.remaining() != 0) return std::nullopt;
  return out;
}

bool splices_intact(TokenSpan out, const std::vector<TokenVec>& inputs) {
  std::vector<std::size_t> firsts;  // flat index of each stream's first entry
  std::size_t total = 0;
  for (const TokenVec& s : inputs) {
    firsts.push_back(total);
    total += s.size();
  }
  for (std::uint32_t i = 0; i < out.size();) {
    const Token& t = out[i];
    if (t.origin == kNoOrigin) {
      ++i;
      continue;
    }
    if (t.origin >= total) return false;
    // The last stream that starts at or before the origin (empty streams
    // share their first index with the next).
    std::size_t k = 0, past = firsts.size();
    while (past - k > 1) {
      const std::size_t mid = k + (past - k) / 2;
      if (firsts[mid] <= t.origin) k = mid;
      else past = mid;
    }
    TokenSpan stream = inputs[k];
    auto from = static_cast<std::uint32_t>(t.origin - firsts[k]);
    std::uint32_t end = t.next(i);
    if (end > out.size() || stream[from].next(from) - from != end - i) return false;
    for (std::uint32_t d = 0; d < end - i; ++d) {
      const Token &x = out[i + d], &y = stream[from + d];
      if (x.kind != y.kind || x.text != y.text || x.len != y.len || x.span != y.span || x.origin != y.origin)
        return false;
      if (x.kind == TokKind::Punct && (x.ch != y.ch || x.spacing != y.spacing)) return false;
      if (x.kind == TokKind::Group && (x.delim != y.delim || x.span_open != y.span_open || x.span_close != y.span_close))
        return false;
    }
    i = end;
  }
  return true;
}

MallocBytes encode_output_malloc(TokenSpan toks) {
  OutputPlan plan(toks);
  MallocBytes out;
  out.data = allocate<std::uint8_t>(plan.capacity());
  out.len = write_output(toks, plan, out.data.get());
  return out;
}

std::vector<std::uint8_t> encode_stream_plain(TokenSpan toks) {
  narrow(toks.size());
  std::size_t capacity = 4;
  for (const Token& t : toks) capacity += max_entry_size(t);
  std::vector<std::uint8_t> out(capacity);
  ByteWriter w(out.data(), capacity);
  write_entries(toks, nullptr, w, nullptr);
  out.resize(w.size());
  return out;
}

}  // namespace zv
