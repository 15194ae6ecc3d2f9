#include "core/codec.h"

#include <cstring>

namespace zv {

namespace {

// Smallest encoded entry (a punct: kind, char, spacing, span).
constexpr std::size_t kMinEntry = 7;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t len) : data_(data), len_(len) {}

  bool u8(std::uint8_t& v) {
    if (len_ - pos_ < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (len_ - pos_ < 4) return false;
    v = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 | std::uint32_t{data_[pos_ + 2]} << 16 |
        std::uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return true;
  }
  bool text(std::string_view& v) {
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
    switch (kind) {
      case 0:
        t.kind = TokKind::Ident;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case 1: {
        std::uint8_t ch = 0, spacing = 0;
        if (!r.u8(ch) || !r.u8(spacing) || !r.u32(t.span) || spacing > 1) return false;
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(ch);
        t.spacing = spacing ? Spacing::Joint : Spacing::Alone;
        break;
      }
      case 2:
        t.kind = TokKind::Literal;
        if (!r.u32(t.span) || !r.text(t.text) || t.text.empty()) return false;
        break;
      case 3: {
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

class Writer {
 public:
  void u8(std::uint8_t v) { buf.push_back(v); }
  void u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    buf.insert(buf.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> buf;
};

std::vector<std::uint8_t> encode(TokenSpan toks, bool splices) {
  Writer w;
  w.buf.reserve(toks.size() * 12 + 4);
  w.u32(0);  // entry count, patched at the end
  struct Open {
    std::size_t end;         // token index just past the group
    std::size_t count_at;    // byte offset of its count field
    std::uint32_t written;   // entries written before its content
  };
  std::vector<Open> open;
  std::uint32_t written = 0;
  auto close_ended = [&](std::size_t i) {
    while (!open.empty() && open.back().end <= i) {
      w.patch_u32(open.back().count_at, written - open.back().written);
      open.pop_back();
    }
  };
  std::size_t i = 0;
  while (i < toks.size()) {
    const Token& t = toks[i];
    ++written;
    if (splices && t.origin != kNoOrigin) {
      w.u8(4);
      w.u32(t.origin);
      i = t.next(static_cast<std::uint32_t>(i));
      close_ended(i);
      continue;
    }
    switch (t.kind) {
      case TokKind::Ident:
        w.u8(0);
        w.u32(t.span);
        w.text(t.text);
        break;
      case TokKind::Punct:
        w.u8(1);
        w.u8(static_cast<std::uint8_t>(t.ch));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        w.u32(t.span);
        break;
      case TokKind::Literal:
        w.u8(2);
        w.u32(t.span);
        w.text(t.text);
        break;
      case TokKind::Group:
        w.u8(3);
        w.u8(static_cast<std::uint8_t>(t.delim));
        w.u32(t.span);
        w.u32(t.span_open);
        w.u32(t.span_close);
        open.push_back({i + 1 + t.len, w.buf.size(), written});
        w.u32(t.len);
        break;
    }
    ++i;
    close_ended(i);
  }
  close_ended(toks.size() + 1);
  w.patch_u32(0, written);
  return std::move(w.buf);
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

std::vector<std::uint8_t> encode_stream(TokenSpan toks) { return encode(toks, true); }
std::vector<std::uint8_t> encode_stream_plain(TokenSpan toks) { return encode(toks, false); }

}  // namespace zv
