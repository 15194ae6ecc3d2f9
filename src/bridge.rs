//! Carries token streams to the C++ core and back.
//!
//! The input goes over as the flat buffer that the core decodes (see
//! `src/core/codec.h`): every input tree is kept here by its flat index, and
//! a span travels as a number that names the tree it belongs to, so that the core can ask for a
//! user's tree back unchanged ("splice"). That is the only way a group keeps
//! its own open and close spans: a group built here can have one span only.
//! Runs of generated call-site tokens come back as source text, all of an
//! expansion's runs lexed here with one `from_str`: far cheaper than building
//! them one by one, and each host call has a cost of its own.
//!
//! Both directions use explicit stacks: inputs may nest arbitrarily deep.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::str::FromStr;

#[repr(C)]
struct ZvOutput {
    data: *mut u8,
    len: usize,
    status: i32,
}

extern "C" {
    fn zv_expand(macro_id: u32, input: *const u8, input_len: usize) -> ZvOutput;
    fn zv_free(data: *mut u8, len: usize);
}

// The bytes of the buffer, as src/core/codec.h names them (checked by
// tests/cpp/bridge_codec_test.cpp). Entry kinds: `EntryKind`.
const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_GROUP: u8 = 3;
const KIND_SPLICE: u8 = 4;
const KIND_TEXT: u8 = 5;
// A group's delimiter: `Delim`.
const DELIM_PAREN: u8 = 0;
const DELIM_BRACE: u8 = 1;
const DELIM_BRACKET: u8 = 2;
const DELIM_NONE: u8 = 3;
// A punct's spacing, `Spacing`, and its character, one of `kPunctChars`.
const SPACING_ALONE: u8 = 0;
const SPACING_JOINT: u8 = 1;
const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

// What the bridge reports of a failure that brings no message of the core's.
const MALFORMED: &str = "internal error: malformed token buffer from the macro core";
const NO_MESSAGE: &str = "internal error: the macro core failed without a message";

/// Runs macro `macro_id` (its index in the table) on `streams`: one stream,
/// or the arguments and the item for the attribute.
pub fn expand(macro_id: u32, streams: &[TokenStream]) -> TokenStream {
    let mut input = Input::new();
    input.put(le(count(streams.len())));
    for stream in streams {
        input.encode_stream(stream.clone());
    }
    // SAFETY: the buffer outlives the call; the core copies what it keeps.
    let output = Output(unsafe { zv_expand(macro_id, input.buf.as_ptr(), input.buf.len()) });
    let stream = match output.0.status {
        0 => decode(output.bytes(), &input.trees).ok_or(MALFORMED.into()),
        _ => Err(String::from_utf8_lossy(output.bytes())),
    };
    // The host frees every handle of a call when the call returns; dropping
    // the input trees here would cost one more call across the bridge for
    // each group among them. Their vector's buffer is ours, though, and a
    // host such as the IDE's server lives for many calls.
    let mut trees = input.trees;
    // SAFETY: shortening only leaks the trees; no element is read again.
    unsafe { trees.set_len(0) };
    drop(trees);
    match stream {
        Ok(stream) => stream,
        Err(message) if message.is_empty() => compile_error(NO_MESSAGE),
        Err(message) => compile_error(&message),
    }
}

/// `::core::compile_error! { "message" }` at the call site. A panic would
/// say the same only while panics unwind: a host built with
/// `panic = "abort"` would end at once, without a word.
fn compile_error(message: &str) -> TokenStream {
    let punct = |ch, spacing| TokenTree::Punct(Punct::new(ch, spacing));
    let ident = |name| TokenTree::Ident(Ident::new(name, Span::call_site()));
    let text = TokenTree::Literal(Literal::string(message));
    [
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("core"),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("compile_error"),
        punct('!', Spacing::Alone),
        TokenTree::Group(Group::new(Delimiter::Brace, text.into())),
    ]
    .into_iter()
    .collect()
}

/// The core's output buffer, released when dropped (also on a panic).
struct Output(ZvOutput);

impl Output {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            &[]
        } else {
            // SAFETY: the core hands out `len` initialised bytes at `data`,
            // valid until zv_free.
            unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
        }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        if !self.0.data.is_null() {
            // SAFETY: allocated by the core, released once.
            unsafe { zv_free(self.0.data, self.0.len) }
        }
    }
}

#[inline(always)]
fn count(n: usize) -> u32 {
    match u32::try_from(n) {
        Ok(n) => n,
        Err(_) => panic!("macro input too large: more than {} token trees or spans", u32::MAX),
    }
}

/// The encoded input, with the trees its indices refer to.
///
/// Span numbers: 0 is the call site, 3k + 1 the span of tree k, 3k + 2 and
/// 3k + 3 the open and close spans of group k. Numbering them by tree costs
/// nothing per token here, where every step runs unoptimised in users' dev
/// builds; the few that the core sends back are looked up in `span`.
struct Input {
    buf: Vec<u8>,
    trees: Vec<TokenTree>,
}

/// A group whose content is being written.
struct Open {
    iter: proc_macro::token_stream::IntoIter,
    count_at: usize,
    first: usize,
}

impl Input {
    fn new() -> Input {
        Input { buf: Vec::with_capacity(1024), trees: Vec::with_capacity(64) }
    }

    /// Writes an entry's fixed part at once: in an unoptimised build every
    /// write is several calls.
    #[inline(always)]
    fn put<const N: usize>(&mut self, bytes: [u8; N]) {
        self.buf.extend_from_slice(&bytes);
    }

    /// The number of the span of the tree about to be pushed; its open and
    /// close spans (a group's) follow it.
    #[inline(always)]
    fn span(&self) -> u32 {
        // Checked for the close span, the largest of the three.
        count(self.trees.len().saturating_mul(3).saturating_add(3)) - 2
    }

    /// An identifier or a literal: kind, span and the text after them.
    #[inline(always)]
    fn word(&mut self, kind: u8, text: &str) {
        let (s, n) = (le(self.span()), le(count(text.len())));
        self.put([kind, s[0], s[1], s[2], s[3], n[0], n[1], n[2], n[3]]);
        self.buf.extend_from_slice(text.as_bytes());
    }

    fn patch_count(&mut self, at: usize, first: usize) {
        let n = count(self.trees.len() - first);
        self.buf[at..at + 4].copy_from_slice(&n.to_le_bytes());
    }

    fn encode_stream(&mut self, stream: TokenStream) {
        let count_at = self.buf.len();
        self.put([0; 4]);
        // The group being walked, and those around it, as in `decode`.
        let mut top = Open { iter: stream.into_iter(), count_at, first: self.trees.len() };
        let mut outer: Vec<Open> = Vec::new();
        loop {
            let tree = match top.iter.next() {
                Some(tree) => tree,
                None => {
                    self.patch_count(top.count_at, top.first);
                    match outer.pop() {
                        Some(parent) => top = parent,
                        None => return,
                    }
                    continue;
                }
            };
            match &tree {
                // Display gives `r#name` for a raw identifier.
                TokenTree::Ident(ident) => self.word(KIND_IDENT, &ident.to_string()),
                TokenTree::Punct(punct) => {
                    let spacing = match punct.spacing() {
                        Spacing::Alone => SPACING_ALONE,
                        Spacing::Joint => SPACING_JOINT,
                    };
                    let s = le(self.span());
                    // Punctuation characters are all ASCII.
                    self.put([KIND_PUNCT, punct.as_char() as u8, spacing, s[0], s[1], s[2], s[3]]);
                }
                TokenTree::Literal(literal) => self.word(KIND_LITERAL, &literal.to_string()),
                TokenTree::Group(group) => {
                    let delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => DELIM_PAREN,
                        Delimiter::Brace => DELIM_BRACE,
                        Delimiter::Bracket => DELIM_BRACKET,
                        Delimiter::None => DELIM_NONE,
                    };
                    let span = self.span();
                    let (s, o, c) = (le(span), le(span + 1), le(span + 2));
                    self.put([
                        KIND_GROUP, delimiter, s[0], s[1], s[2], s[3], o[0], o[1], o[2], o[3], c[0], c[1], c[2], c[3],
                    ]);
                    let count_at = self.buf.len();
                    self.put([0; 4]);
                    let iter = group.stream().into_iter();
                    outer.push(std::mem::replace(&mut top, Open { iter, count_at, first: self.trees.len() + 1 }));
                }
            }
            self.trees.push(tree);
        }
    }
}

/// Little-endian bytes, inlined where `to_le_bytes` would be a call.
#[inline(always)]
fn le(v: u32) -> [u8; 4] {
    [v as u8, (v >> 8) as u8, (v >> 16) as u8, (v >> 24) as u8]
}

struct Reader<'a> {
    buf: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    // Plain indexing: unlike `get`, it needs no function call when this
    // crate is built unoptimised, as in users' dev builds; and inlined
    // there too, as the other small helpers here are.
    #[inline(always)]
    fn u8(&mut self) -> Option<u8> {
        if self.pos >= self.buf.len() {
            return None;
        }
        self.pos += 1;
        Some(self.buf[self.pos - 1])
    }

    #[inline(always)]
    fn u32(&mut self) -> Option<u32> {
        if self.buf.len() - self.pos < 4 {
            return None;
        }
        let (b, p) = (self.buf, self.pos);
        self.pos += 4;
        Some(b[p] as u32 | (b[p + 1] as u32) << 8 | (b[p + 2] as u32) << 16 | (b[p + 3] as u32) << 24)
    }

    #[inline(always)]
    fn text(&mut self) -> Option<&'a str> {
        let len = self.u32()? as usize;
        let bytes = self.buf.get(self.pos..self.pos.checked_add(len)?)?;
        self.pos += len;
        std::str::from_utf8(bytes).ok()
    }

    /// The span that a number of `Input` names.
    #[inline(always)]
    fn span(&mut self, trees: &[TokenTree]) -> Option<Span> {
        let id = self.u32()? as usize;
        if id == 0 {
            return Some(Span::call_site());
        }
        let tree = trees.get((id - 1) / 3)?;
        match ((id - 1) % 3, tree) {
            (0, tree) => Some(tree.span()),
            (1, TokenTree::Group(group)) => Some(group.span_open()),
            (2, TokenTree::Group(group)) => Some(group.span_close()),
            _ => None,
        }
    }
}

/// A stream being rebuilt: the parts and trees so far and the entries still
/// to come. Text runs arrive as the streams of the groups that the host
/// lexed them into, so that their trees never cross the bridge one by one.
struct Frame {
    parts: Vec<TokenStream>,
    trees: Vec<TokenTree>,
    left: u32,
    group: Option<(Delimiter, Span)>,
}

impl Frame {
    fn new(left: u32, group: Option<(Delimiter, Span)>) -> Frame {
        // Most entries are one tree each; growing a Vec step by step costs
        // calls here, unoptimised. Bounded, since `left` is not checked yet.
        let trees = Vec::with_capacity(left.min(1024) as usize);
        Frame { parts: Vec::new(), trees, left, group }
    }

    fn flush(&mut self) {
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.parts.push(trees.into_iter().collect());
        }
    }

    fn into_stream(mut self) -> TokenStream {
        if self.parts.is_empty() {
            return self.trees.into_iter().collect();
        }
        self.flush();
        if self.parts.len() == 1 {
            return self.parts.pop().expect("one part");
        }
        self.parts.into_iter().collect()
    }
}

/// Rebuilds the core's output stream; None for a malformed buffer (but
/// see `ident` for the one check left to the host).
fn decode(buf: &[u8], trees: &[TokenTree]) -> Option<TokenStream> {
    let mut r = Reader { buf, pos: 0 };
    // Every run, each one in parentheses: the groups' streams are the runs.
    let runs_text = r.text()?;
    let runs_stream = if runs_text.is_empty() { TokenStream::new() } else { TokenStream::from_str(runs_text).ok()? };
    let mut runs = runs_stream.into_iter();
    let total = r.u32()?;
    // The frame being filled, and those of the groups around it: kept apart
    // so that each entry reaches its frame without a call.
    let mut top = Frame::new(total, None);
    let mut outer: Vec<Frame> = Vec::new();
    loop {
        while top.left == 0 {
            let parent = match outer.pop() {
                Some(parent) => parent,
                None => {
                    let stream = top.into_stream();
                    return if r.pos == buf.len() && runs.next().is_none() { Some(stream) } else { None };
                }
            };
            let done = std::mem::replace(&mut top, parent);
            let (delimiter, span) = done.group?;
            let mut group = Group::new(delimiter, done.into_stream());
            group.set_span(span);
            top.trees.push(TokenTree::Group(group));
        }
        top.left -= 1;
        match r.u8()? {
            KIND_IDENT => {
                let span = r.span(trees)?;
                let text = r.text()?;
                top.trees.push(TokenTree::Ident(ident(text, span)?));
            }
            KIND_PUNCT => {
                let ch = r.u8()?;
                let spacing = match r.u8()? {
                    SPACING_ALONE => Spacing::Alone,
                    SPACING_JOINT => Spacing::Joint,
                    _ => return None,
                };
                let span = r.span(trees)?;
                if !PUNCT_CHARS.contains(&ch) {
                    return None;
                }
                let mut punct = Punct::new(ch as char, spacing);
                punct.set_span(span);
                top.trees.push(TokenTree::Punct(punct));
            }
            KIND_LITERAL => {
                let span = r.span(trees)?;
                let text = r.text()?;
                push_literal(text, span, &mut top.trees)?;
            }
            KIND_GROUP => {
                let delimiter = match r.u8()? {
                    DELIM_PAREN => Delimiter::Parenthesis,
                    DELIM_BRACE => Delimiter::Brace,
                    DELIM_BRACKET => Delimiter::Bracket,
                    DELIM_NONE => Delimiter::None,
                    _ => return None,
                };
                let span = r.span(trees)?;
                // A group built here has one span; the open and close spans
                // survive only through a splice.
                r.span(trees)?;
                r.span(trees)?;
                let inside = r.u32()?;
                if inside > top.left {
                    return None;
                }
                top.left -= inside;
                outer.push(std::mem::replace(&mut top, Frame::new(inside, Some((delimiter, span)))));
            }
            KIND_SPLICE => {
                let tree = trees.get(r.u32()? as usize)?;
                top.trees.push(tree.clone());
            }
            KIND_TEXT => {
                // Its tokens all carry the call site, as from_str gives them.
                let run = match runs.next()? {
                    TokenTree::Group(group) if group.delimiter() == Delimiter::Parenthesis => {
                        let run = group.stream();
                        // Freed with the call, as the input trees are.
                        std::mem::forget(group);
                        run
                    }
                    _ => return None,
                };
                top.flush();
                top.parts.push(run);
            }
            _ => return None,
        }
    }
}

/// None for a text that `Ident::new` or `Ident::new_raw` would panic on.
/// ASCII names are checked here; a name with other characters is left to the
/// host's own Unicode rules (it panics on an invalid one, but the core only
/// sends names that it read from the host).
fn ident(text: &str, span: Span) -> Option<Ident> {
    let (raw, name) = match text.strip_prefix("r#") {
        Some(name) => (true, name),
        None => (false, text),
    };
    let first = *name.as_bytes().first()?;
    if name.is_ascii() {
        let word = |b: u8| b.is_ascii_alphanumeric() || b == b'_';
        if first.is_ascii_digit() || !name.bytes().all(word) {
            return None;
        }
    }
    if raw && matches!(name, "_" | "self" | "Self" | "super" | "crate") {
        return None;
    }
    Some(if raw { Ident::new_raw(name, span) } else { Ident::new(name, span) })
}

fn push_literal(text: &str, span: Span, out: &mut Vec<TokenTree>) -> Option<()> {
    if let Ok(mut literal) = Literal::from_str(text) {
        literal.set_span(span);
        out.push(TokenTree::Literal(literal));
        return Some(());
    }
    // A host that takes no sign in a literal gets `-` and the literal.
    let rest = text.strip_prefix('-')?;
    let mut minus = Punct::new('-', Spacing::Alone);
    minus.set_span(span);
    let mut literal = Literal::from_str(rest).ok()?;
    literal.set_span(span);
    out.push(TokenTree::Punct(minus));
    out.push(TokenTree::Literal(literal));
    Some(())
}
