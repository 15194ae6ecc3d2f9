//! The built library as rust-analyzer sees it: the toolchain's proc-macro
//! server reads its macro table and expands invocations, spoken to through
//! the server's line-per-message JSON protocol.

mod common;

use common::{built_library, rustc, Json};
use std::collections::VecDeque;
use std::io::{BufRead, BufReader, Read, Write};
use std::path::Path;
use std::process::{Child, ChildStdin, ChildStdout, Command, Stdio};

/// The protocol version whose token-tree layout `FlatTree` speaks.
const FLAT_TREE_VERSION: f64 = 6.0;

/// Span ids the server hands to spans the macro makes itself.
const CALL_SITE: u32 = 1000;
const DEF_SITE: u32 = 1001;
const MIXED_SITE: u32 = 1002;

/// A running proc-macro server.
struct Server {
    child: Child,
    stdin: Option<ChildStdin>,
    stdout: BufReader<ChildStdout>,
}

impl Server {
    /// `None` when this toolchain ships no server.
    fn start() -> Option<Server> {
        let out = Command::new(rustc()).args(["--print", "sysroot"]).output().ok()?;
        let sysroot = String::from_utf8(out.stdout).ok()?;
        let path = Path::new(sysroot.trim()).join("libexec").join("rust-analyzer-proc-macro-srv");
        if !path.is_file() {
            println!("skipped: this toolchain ships no rust-analyzer-proc-macro-srv");
            return None;
        }
        let mut child = Command::new(&path)
            .env("RUST_ANALYZER_INTERNALS_DO_NOT_USE", "1")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .stderr(Stdio::piped())
            .spawn()
            .expect("start the proc-macro server");
        let stdin = child.stdin.take();
        let stdout = BufReader::new(child.stdout.take().expect("server stdout"));
        Some(Server { child, stdin, stdout })
    }

    /// Sends one request and reads its reply, the value under `kind`.
    fn ask(&mut self, kind: &str, body: Json) -> Json {
        let request = Json::Object(vec![(kind.to_string(), body)]).render();
        let line = self.exchange(&request);
        let reply = Json::parse(&line).unwrap_or_else(|| panic!("reply is not JSON: {}", line));
        match reply.get(kind) {
            Some(value) => value.clone(),
            None => panic!("not a {} reply: {}", kind, line),
        }
    }

    /// Sends one rendered request; the reply's line.
    fn exchange(&mut self, request: &str) -> String {
        let stdin = self.stdin.as_mut().expect("server stdin");
        if writeln!(stdin, "{}", request).and_then(|_| stdin.flush()).is_err() {
            self.fail(request);
        }
        let mut line = String::new();
        if self.stdout.read_line(&mut line).map_or(true, |n| n == 0) {
            self.fail(request);
        }
        line
    }

    /// The server's resident memory in KiB.
    fn resident_kib(&self) -> u64 {
        let path = format!("/proc/{}/status", self.child.id());
        let status = std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("read {}: {}", path, e));
        status
            .lines()
            .find_map(|l| l.strip_prefix("VmRSS:"))
            .and_then(|v| v.trim().trim_end_matches("kB").trim().parse().ok())
            .unwrap_or_else(|| panic!("no VmRSS in {}", path))
    }

    /// The server died on `request`: report what it said.
    fn fail(&mut self, request: &str) -> ! {
        self.stdin = None;
        let _ = self.child.wait();
        let mut stderr = String::new();
        if let Some(mut pipe) = self.child.stderr.take() {
            let _ = pipe.read_to_string(&mut stderr);
        }
        panic!("the server gave no reply to {}\nstderr:\n{}", request, stderr);
    }
}

impl Drop for Server {
    fn drop(&mut self) {
        // Closing stdin makes the server exit.
        self.stdin = None;
        let _ = self.child.wait();
    }
}

fn library_path() -> Json {
    Json::Str(built_library().display().to_string())
}

#[test]
fn host_lists_the_six_macros_in_table_order() {
    let mut server = match Server::start() {
        Some(server) => server,
        None => return,
    };
    let result = server.ask("ListMacros", Json::Object(vec![("dylib_path".to_string(), library_path())]));
    if let Some(err) = result.get("Err") {
        panic!("server could not load {}: {:?}", built_library().display(), err);
    }
    let listed: Vec<(String, String)> = match result.get("Ok") {
        Some(Json::Array(items)) => items
            .iter()
            .map(|item| match item {
                Json::Array(pair) => match (pair.first(), pair.get(1)) {
                    (Some(Json::Str(name)), Some(Json::Str(kind))) => (name.clone(), kind.clone()),
                    _ => panic!("unexpected macro entry {:?}", item),
                },
                _ => panic!("unexpected macro entry {:?}", item),
            })
            .collect(),
        _ => panic!("no macro list in {:?}", result),
    };
    let expected = [
        ("join_internal", false),
        ("try_join_internal", false),
        ("select_internal", false),
        ("select_biased_internal", false),
        ("test_internal", true),
        ("stream_select_internal", false),
    ];
    let names: Vec<&str> = listed.iter().map(|(n, _)| n.as_str()).collect();
    let expected_names: Vec<&str> = expected.iter().map(|(n, _)| *n).collect();
    assert_eq!(names, expected_names, "macro table order");
    for ((name, kind), (_, attribute)) in listed.iter().zip(expected.iter()) {
        // Server versions name the function-like kind differently.
        let ok = if *attribute { kind == "Attr" } else { kind == "FuncLike" || kind == "Bang" };
        assert!(ok, "{} has kind {}", name, kind);
    }
}

/// A server that speaks the protocol these requests are written for.
fn start_flat_tree_server() -> Option<Server> {
    let mut server = Server::start()?;
    let version = server.ask("ApiVersionCheck", Json::Object(Vec::new()));
    if version != Json::Num(FLAT_TREE_VERSION) {
        println!(
            "skipped: the server speaks protocol {:?}, these requests are written for {}",
            version, FLAT_TREE_VERSION
        );
        return None;
    }
    Some(server)
}

#[test]
fn host_expands_every_macro() {
    let mut server = match start_flat_tree_server() {
        Some(server) => server,
        None => return,
    };
    // Each case: macro, its input (the attribute's: arguments | item), and
    // pieces its expansion must hold. Template tokens carry the call site;
    // the user's keep theirs, which is what the IDE navigates by.
    let cases: &[(&str, &str, &[&str])] = &[
        ("join_internal", "a, b", &[
            "__zorvane_crate :: future :: maybe_done ( a ) ;",
            "__zorvane_crate :: future :: maybe_done ( b ) ;",
            "__zorvane_crate :: future :: poll_fn ( move | __cx :",
            "( _fut0 . as_mut () . take_output () . unwrap () , _fut1 . as_mut () . take_output () . unwrap () , )",
        ]),
        ("try_join_internal", "a, b", &[
            "__zorvane_crate :: future :: poll_fn ( move | __cx :",
            "__zorvane_crate :: Err ( _fut1 . as_mut () . take_output () . unwrap () . err () . unwrap () )",
        ]),
        ("select_internal", "x = a => x + 1, default => 0", &[
            "__zorvane_crate :: async_await :: shuffle ( & mut __select_arr ) ;",
            "__PrivResult :: _0 ( x ) => x + 1 ,",
            "_ => 0 }",
        ]),
        ("select_biased_internal", "x = a => x + 1, default => 0", &[
            "let mut __select_arr = [ _0 ] ; for poller in",
            "__PrivResult :: _0 ( x ) => x + 1 ,",
        ]),
        ("stream_select_internal", "a, b", &[
            "__zorvane_crate :: async_await :: shuffle ( & mut stream_array ) ;",
            "StreamSelect ( Some ( a ) , Some ( b ) )",
        ]),
        ("test_internal", "| async fn t() { f().await }", &[
            "# [ :: core :: prelude :: v1 :: test ] fn t () { :: zorvane_test :: __private :: block_on ( async { f () . await } ) }",
        ]),
    ];
    for (name, input, pieces) in cases {
        let (out, inputs) = expand(&mut server, name, input);
        let text = to_string(&out);
        for piece in pieces.iter() {
            assert!(text.contains(piece), "{}!({}) lacks `{}`:\n{}", name, input, piece, text);
        }
        if *name == "select_biased_internal" {
            assert!(!text.contains("shuffle"), "the biased select shuffles:\n{}", text);
        }
        if *name != "test_internal" {
            check_spans(name, &out, &inputs);
        }
    }

    // A parse error reaches the IDE as the compile error alone, spanned at
    // the offending token, `b` (span 1 of `a b`).
    let (out, _) = expand(&mut server, "join_internal", "a b");
    assert_eq!(to_string(&out), ":: core :: compile_error ! { \"expected `,`\" }");
    let mut spans = Vec::new();
    collect_spans(&out, &mut spans);
    assert!(spans.iter().all(|&(_, s)| s == 1), "spans {:?}", spans);
}

/// The server runs expansions on threads of its own (8 MiB of stack, as
/// rustc's): input nested deeper than they allow comes back as the one
/// compile error, whether the nesting is flat in tokens or made of groups.
/// (Some hundreds of thousands of groups overflow the server's own
/// recursion over its trees before and after the macro runs.)
#[test]
fn host_reports_nesting_too_deep_as_one_error() {
    let mut server = match start_flat_tree_server() {
        Some(server) => server,
        None => return,
    };
    let depth = 1_000_000;
    let negations = format!("{}1", "- ".repeat(depth));
    for (body, depth) in [(encode(&lex(&negations, &mut 0)), depth), (nested_parens(100_000), 100_000)] {
        let result = expand_flat(&mut server, "join_internal", body, None);
        let out = match result.get("Ok") {
            Some(tree) => decode(tree).expect("well-formed reply"),
            None => panic!("deep input failed in the server: {:?}", result),
        };
        assert_eq!(to_string(&out), ":: core :: compile_error ! { \"nesting too deep\" }");
        // At a token inside the nesting (span ids count from 0 at its start).
        let mut spans = Vec::new();
        collect_spans(&out, &mut spans);
        assert!(spans.iter().all(|&(_, s)| s > 100 && s < depth as u32), "spans {:?}", spans);
    }
}

/// The server lives for a whole editing session and expands again on every
/// edit: the same invocations expanded over and over must leave its
/// resident memory where the first pass left it. Each call's input trees
/// once leaked their vector's buffer, some 20 bytes a tree.
#[test]
fn host_memory_stays_flat_over_repeated_expansions() {
    let mut server = match start_flat_tree_server() {
        Some(server) => server,
        None => return,
    };
    // Each invocation its own size, so that the calls' buffers are of many
    // sizes and would not fit each other's holes.
    let requests: Vec<String> = (0..300)
        .map(|i| {
            let (name, input) = varied_invocation(i);
            let body = encode(&lex(&input, &mut 0));
            Json::Object(vec![("ExpandMacro".to_string(), expand_request(name, body, None))]).render()
        })
        .collect();
    let passes = 12;
    let mut resident = Vec::new();
    let start = std::time::Instant::now();
    for _ in 0..passes {
        for request in &requests {
            let reply = server.exchange(request);
            assert!(reply.starts_with("{\"ExpandMacro\":{\"Ok\""), "failed: {:.200}", reply);
        }
        resident.push(server.resident_kib());
    }
    let growth = resident[passes - 1] as i64 - resident[0] as i64;
    let calls = (passes - 1) * requests.len();
    println!(
        "{} invocations x {} passes in {:.1} s; resident KiB after each pass: {:?}; \
         after the first: {:+} KiB, {:.0} bytes a call",
        requests.len(),
        passes,
        start.elapsed().as_secs_f64(),
        resident,
        growth,
        growth as f64 * 1024.0 / calls as f64
    );
    // A leak of a call's input vector (several KiB a call for these) grows
    // tens of MiB here; the allocator's noise stays within a few.
    assert!(growth < 4 * 1024, "resident memory grew {} KiB after the first pass: {:?}", growth, resident);
}

/// Invocation `i` of the memory test: a macro and an input of some tens to
/// some hundreds of trees.
fn varied_invocation(i: usize) -> (&'static str, String) {
    let args = 5 + (i * 37) % 50;
    let arg = |k: usize| match (i + k) % 4 {
        0 => format!("f{}(a, b.c[{}])", k, i),
        1 => format!("async {{ x{} + {} * y }}", k, k),
        2 => format!("s.m::<T>(&v, {}).fuse()", i),
        _ => format!("g(|x| x - {})", k),
    };
    let case = |k: usize| format!("v{} = {} => v{} + {}", k, arg(k), k, i);
    let list = |item: &dyn Fn(usize) -> String| (0..args).map(item).collect::<Vec<_>>().join(", ");
    match i % 3 {
        0 => ("join_internal", list(&arg)),
        1 => ("select_internal", list(&case)),
        _ => ("stream_select_internal", list(&arg)),
    }
}

/// `((…1…))` `depth` groups deep, written straight in the flat form: as
/// nested trees, building and dropping it would recurse.
fn nested_parens(depth: usize) -> Json {
    let mut subtree = vec![CALL_SITE, CALL_SITE, Delim::None.code(), 0, 1];
    let mut refs = Vec::new();
    for i in 0..depth as u32 {
        // Group i + 1 holds one tree: the next group, or the literal.
        refs.push((i + 1) << 2);
        subtree.extend([i, i, Delim::Paren.code(), i + 1, i + 2]);
    }
    refs.push(1);
    let words = |v: Vec<u32>| Json::Array(v.into_iter().map(|w| Json::Num(w as f64)).collect());
    Json::Object(vec![
        ("subtree".to_string(), words(subtree)),
        ("literal".to_string(), words(vec![depth as u32, 0, LIT_INTEGER, NO_SUFFIX])),
        ("punct".to_string(), words(Vec::new())),
        ("ident".to_string(), words(Vec::new())),
        ("token_tree".to_string(), words(refs)),
        ("text".to_string(), Json::Array(vec![Json::Str("1".to_string())])),
    ])
}

/// Expands `input` with macro `name` (for the attribute, `args | item`);
/// returns the expansion and the input's token trees.
fn expand(server: &mut Server, name: &str, input: &str) -> (Tt, Vec<Tt>) {
    let mut next_span = 0;
    let (body, attributes) = match input.split_once('|') {
        Some((args, item)) => {
            let args = lex(args, &mut next_span);
            (lex(item, &mut next_span), Some(args))
        }
        None => (lex(input, &mut next_span), None),
    };
    let result = expand_flat(server, name, encode(&body), attributes.as_deref().map(encode));
    let out = match result.get("Ok") {
        Some(tree) => decode(tree).unwrap_or_else(|| panic!("{}: malformed reply {:?}", name, tree)),
        None => panic!("{}!({}) failed in the server: {:?}", name, input, result),
    };
    let mut inputs = body;
    inputs.extend(attributes.unwrap_or_default());
    (out, inputs)
}

/// One expansion request with the body (and attribute arguments) in flat
/// form; the server's result.
fn expand_flat(server: &mut Server, name: &str, body: Json, attributes: Option<Json>) -> Json {
    server.ask("ExpandMacro", expand_request(name, body, attributes))
}

/// The body of an expansion request.
fn expand_request(name: &str, body: Json, attributes: Option<Json>) -> Json {
    let globals = Json::Object(vec![
        ("def_site".to_string(), Json::Num(DEF_SITE as f64)),
        ("call_site".to_string(), Json::Num(CALL_SITE as f64)),
        ("mixed_site".to_string(), Json::Num(MIXED_SITE as f64)),
    ]);
    let mut fields = vec![
        ("lib".to_string(), library_path()),
        ("env".to_string(), Json::Array(Vec::new())),
        ("current_dir".to_string(), Json::Null),
        ("macro_body".to_string(), body),
        ("macro_name".to_string(), Json::Str(name.to_string())),
        ("has_global_spans".to_string(), globals),
    ];
    if let Some(args) = attributes {
        fields.push(("attributes".to_string(), args));
    }
    Json::Object(fields)
}

/// Every token of the expansion is either the user's, with its own text and
/// span, or carries the call site; and every user identifier comes back.
fn check_spans(name: &str, out: &Tt, inputs: &[Tt]) {
    let mut given = Vec::new();
    for tree in inputs {
        collect_spans(tree, &mut given);
    }
    let mut got = Vec::new();
    collect_spans(out, &mut got);
    for leaf in &got {
        assert!(leaf.1 == CALL_SITE || given.contains(leaf), "{}: `{}` has span {}", name, leaf.0, leaf.1);
    }
    // Punctuation and grammar words such as `default` are consumed.
    let idents = given.iter().filter(|(t, _)| t.starts_with(char::is_alphabetic) && t != "default");
    for leaf in idents {
        assert!(got.contains(leaf), "{}: `{}` (span {}) did not come back", name, leaf.0, leaf.1);
    }
}

/// Every (text, span) in a tree; a group's text is its delimiter.
fn collect_spans(tree: &Tt, out: &mut Vec<(String, u32)>) {
    match tree {
        Tt::Group(delim, trees, span) => {
            if *delim != Delim::None {
                out.push((delim.open().to_string(), *span));
            }
            for t in trees {
                collect_spans(t, out);
            }
        }
        Tt::Ident(text, span) | Tt::Lit(_, text, span) => out.push((text.clone(), *span)),
        Tt::Punct(c, _, span) => out.push((c.to_string(), *span)),
    }
}

// ---------------------------------------------------------------------------
// Token trees in the server's flat form: one array of fixed-size records per
// kind of tree, each record's first word its span id, and an array of
// references (index << 2 | kind) giving every group's children in order.

#[derive(Debug, Clone, Copy, PartialEq)]
enum Delim {
    None,
    Paren,
    Brace,
    Bracket,
}

impl Delim {
    const ALL: [Delim; 4] = [Delim::None, Delim::Paren, Delim::Brace, Delim::Bracket];

    fn code(self) -> u32 {
        Delim::ALL.iter().position(|&d| d == self).expect("listed") as u32
    }

    fn open(self) -> &'static str {
        ["", "(", "{", "["][self.code() as usize]
    }

    fn close(self) -> &'static str {
        ["", ")", "}", "]"][self.code() as usize]
    }
}

/// Literal kinds in the flat form (only those these tests write or read).
const LIT_INTEGER: u32 = 3;
const LIT_STR: u32 = 5;
const NO_SUFFIX: u32 = u32::MAX;

#[derive(Debug, Clone, PartialEq)]
enum Tt {
    Group(Delim, Vec<Tt>, u32),
    Ident(String, u32),
    /// Character, joint to the next one.
    Punct(char, bool, u32),
    /// Kind, text without quotes.
    Lit(u32, String, u32),
}

/// Lexes the little Rust these tests send: identifiers, integers,
/// punctuation and groups; each token gets the next span id.
fn lex(text: &str, next_span: &mut u32) -> Vec<Tt> {
    let chars: Vec<char> = text.chars().collect();
    let mut stack: Vec<(Delim, Vec<Tt>, u32)> = vec![(Delim::None, Vec::new(), CALL_SITE)];
    let mut i = 0;
    while i < chars.len() {
        let c = chars[i];
        let start = i;
        i += 1;
        if c.is_whitespace() {
            continue;
        }
        let span = *next_span;
        *next_span += 1;
        let tree = if c.is_alphabetic() || c == '_' {
            while i < chars.len() && (chars[i].is_alphanumeric() || chars[i] == '_') {
                i += 1;
            }
            Tt::Ident(chars[start..i].iter().collect(), span)
        } else if c.is_ascii_digit() {
            while i < chars.len() && chars[i].is_ascii_digit() {
                i += 1;
            }
            Tt::Lit(LIT_INTEGER, chars[start..i].iter().collect(), span)
        } else if let Some(d) = Delim::ALL.iter().find(|d| d.open() == c.to_string()) {
            stack.push((*d, Vec::new(), span));
            continue;
        } else if let Some(d) = Delim::ALL.iter().find(|d| d.close() == c.to_string()) {
            let (open, trees, span) = stack.pop().expect("balanced input");
            assert_eq!(open, *d, "balanced input");
            Tt::Group(open, trees, span)
        } else {
            let joint = chars.get(i).map_or(false, |n| n.is_ascii_punctuation() && !"()[]{}_".contains(*n));
            Tt::Punct(c, joint, span)
        };
        stack.last_mut().expect("open group").1.push(tree);
    }
    assert_eq!(stack.len(), 1, "balanced input");
    stack.pop().expect("root").1
}

/// The flat form of a stream: the root is an invisible group.
fn encode(trees: &[Tt]) -> Json {
    let (mut subtree, mut literal, mut punct, mut ident, mut refs, mut text) =
        (Vec::new(), Vec::new(), Vec::new(), Vec::new(), Vec::new(), Vec::<String>::new());
    subtree.extend([CALL_SITE, CALL_SITE, Delim::None.code(), 0, 0]);
    let mut queue = VecDeque::new();
    queue.push_back((0usize, trees.to_vec()));
    while let Some((index, children)) = queue.pop_front() {
        let first = refs.len() as u32;
        for child in children {
            let reference = match child {
                Tt::Group(delim, inner, span) => {
                    let i = subtree.len() / 5;
                    subtree.extend([span, span, delim.code(), 0, 0]);
                    queue.push_back((i, inner));
                    i << 2
                }
                Tt::Lit(kind, s, span) => {
                    literal.extend([span, text.len() as u32, kind, NO_SUFFIX]);
                    text.push(s);
                    (literal.len() / 4 - 1) << 2 | 1
                }
                Tt::Punct(c, joint, span) => {
                    punct.extend([span, c as u32, joint as u32]);
                    (punct.len() / 3 - 1) << 2 | 2
                }
                Tt::Ident(s, span) => {
                    ident.extend([span, text.len() as u32, 0]);
                    text.push(s);
                    (ident.len() / 3 - 1) << 2 | 3
                }
            };
            refs.push(reference as u32);
        }
        subtree[index * 5 + 3] = first;
        subtree[index * 5 + 4] = refs.len() as u32;
    }
    let words = |v: Vec<u32>| Json::Array(v.into_iter().map(|w| Json::Num(w as f64)).collect());
    Json::Object(vec![
        ("subtree".to_string(), words(subtree)),
        ("literal".to_string(), words(literal)),
        ("punct".to_string(), words(punct)),
        ("ident".to_string(), words(ident)),
        ("token_tree".to_string(), words(refs)),
        ("text".to_string(), Json::Array(text.into_iter().map(Json::Str).collect())),
    ])
}

/// The root group of a reply in flat form.
fn decode(tree: &Json) -> Option<Tt> {
    let words = |key: &str| -> Option<Vec<u32>> {
        match tree.get(key)? {
            Json::Array(items) => items
                .iter()
                .map(|w| match w {
                    Json::Num(n) => Some(*n as u32),
                    _ => None,
                })
                .collect(),
            _ => None,
        }
    };
    let flat = Flat {
        subtree: words("subtree")?,
        literal: words("literal")?,
        punct: words("punct")?,
        ident: words("ident")?,
        refs: words("token_tree")?,
        text: match tree.get("text")? {
            Json::Array(items) => items
                .iter()
                .map(|t| match t {
                    Json::Str(s) => Some(s.clone()),
                    _ => None,
                })
                .collect::<Option<Vec<_>>>()?,
            _ => return None,
        },
    };
    flat.group(0)
}

struct Flat {
    subtree: Vec<u32>,
    literal: Vec<u32>,
    punct: Vec<u32>,
    ident: Vec<u32>,
    refs: Vec<u32>,
    text: Vec<String>,
}

impl Flat {
    fn group(&self, index: usize) -> Option<Tt> {
        let record = self.subtree.get(index * 5..index * 5 + 5)?;
        let delim = *Delim::ALL.get(record[2] as usize)?;
        let mut trees = Vec::new();
        for &reference in self.refs.get(record[3] as usize..record[4] as usize)? {
            let i = (reference >> 2) as usize;
            trees.push(match reference & 3 {
                0 => self.group(i)?,
                1 => {
                    let r = self.literal.get(i * 4..i * 4 + 4)?;
                    Tt::Lit(r[2], self.text.get(r[1] as usize)?.clone(), r[0])
                }
                2 => {
                    let r = self.punct.get(i * 3..i * 3 + 3)?;
                    Tt::Punct(char::from_u32(r[1])?, r[2] == 1, r[0])
                }
                _ => {
                    let r = self.ident.get(i * 3..i * 3 + 3)?;
                    Tt::Ident(self.text.get(r[1] as usize)?.clone(), r[0])
                }
            });
        }
        Some(Tt::Group(delim, trees, record[0]))
    }
}

/// Token text as the C++ tests print it: trees separated by one space, a
/// joint punctuation character directly before the next one.
fn to_string(tree: &Tt) -> String {
    let mut out = String::new();
    match tree {
        Tt::Group(Delim::None, trees, _) => print_stream(trees, &mut out),
        other => print_stream(std::slice::from_ref(other), &mut out),
    }
    out
}

fn print_stream(trees: &[Tt], out: &mut String) {
    let mut joined = true;
    for tree in trees {
        if !joined {
            out.push(' ');
        }
        joined = false;
        match tree {
            Tt::Group(delim, inner, _) => {
                out.push_str(delim.open());
                if !inner.is_empty() {
                    out.push(' ');
                    print_stream(inner, out);
                    out.push(' ');
                }
                out.push_str(delim.close());
            }
            Tt::Ident(s, _) => out.push_str(s),
            Tt::Punct(c, joint, _) => {
                out.push(*c);
                joined = *joint;
            }
            Tt::Lit(kind, s, _) => {
                if *kind == LIT_STR {
                    out.push('"');
                    out.push_str(s);
                    out.push('"');
                } else {
                    out.push_str(s);
                }
            }
        }
    }
}
