//! Every macro inside a user's own `macro_rules!`: each case of
//! `fragments/cases.txt` (fragment kind × position × macro) is compiled and
//! run through the user's macro, next to the same code written out by hand,
//! and both must give the case's value; the user's macro adds no warning,
//! rustc's or clippy's. Cases that do not compile yet say with what error.

use std::fmt::Write as _;

use zorvane_uitest::harness::{clippy_wanted, Compiled, Outcome, Snippet, TestRun};

const CASES: &str = include_str!("fragments/cases.txt");

/// Shared by every case's module.
const PRELUDE: &str = r#"#![allow(unused_imports)]
use zorvane::future::{pending, ready, FutureExt, Ready};
use zorvane::stream::{iter, Iter, StreamExt};
use zorvane_test::__private::block_on;

fn check<T: std::fmt::Debug>(value: T, want: &str) {
    assert_eq!(format!("{:?}", value), want);
}
"#;

/// One `$name:kind = tokens` of a case.
#[derive(Debug, Clone)]
struct Fragment {
    name: String,
    kind: String,
    tokens: String,
}

#[derive(Debug, Clone, PartialEq)]
enum Expect {
    /// `code` is an expression with this `{:?}`.
    Value(String),
    /// `code` is items defining a test `t` that passes.
    TestPasses,
}

#[derive(Debug, Clone)]
struct Case {
    /// `position | macro | what`, and the line it starts on.
    title: String,
    line: usize,
    fragments: Vec<Fragment>,
    setup: String,
    code: String,
    expect: Expect,
    /// The error message the case fails with today, if it does.
    today: Option<String>,
}

impl Case {
    fn name(&self) -> String {
        let kinds: Vec<&str> = self.fragments.iter().map(|f| f.kind.as_str()).collect();
        format!("{} × {} (cases.txt:{})", kinds.join("+"), self.title, self.line)
    }

    /// `macro_rules! user` and its call.
    fn user_macro(&self) -> (String, String) {
        let matcher: Vec<String> = self.fragments.iter().map(|f| format!("${}:{}", f.name, f.kind)).collect();
        let args: Vec<&str> = self.fragments.iter().map(|f| f.tokens.as_str()).collect();
        let def = format!(
            "macro_rules! user {{ ({}) => {{ {} }}; }}",
            matcher.join(", "),
            self.code
        );
        (def, format!("user!({})", args.join(", ")))
    }

    /// The code as a user would write it out by hand.
    fn by_hand(&self) -> String {
        let mut code = self.code.clone();
        // Longest names first, so that `$e` never replaces part of `$ex`.
        let mut fragments = self.fragments.clone();
        fragments.sort_by_key(|f| std::cmp::Reverse(f.name.len()));
        for f in &fragments {
            // A keyword that takes an operand is read apart from what follows.
            let takes_operand = ["continue", "break", "return", "yield"].contains(&f.tokens.as_str());
            let one_tree = f.tokens.chars().all(|c| c.is_alphanumeric() || c == '_') && !takes_operand;
            // A type that `<` follows would take it as its generic arguments.
            let var = format!("${}", f.name);
            let before_lt = f.kind == "ty" && code.split(&var).skip(1).any(|rest| rest.trim_start().starts_with('<'));
            let tokens = match f.kind.as_str() {
                "expr" | "literal" | "ty" | "pat" if !one_tree || before_lt => format!("({})", f.tokens),
                "stmt" => stmt_by_hand(&code, &var, &f.tokens),
                _ => f.tokens.clone(),
            };
            code = code.replace(&var, &tokens);
        }
        code
    }

    /// The module of this case: `via_macro` through the user's macro
    /// (unless `with_macro` is off), `by_hand` written out.
    fn module(&self, index: usize, with_macro: bool) -> String {
        let (def, call) = self.user_macro();
        let mut m = format!("mod case_{} {{\n    use super::*;\n", index);
        // Hand-written code may carry parentheses that rustc finds unneeded.
        let allow = "#[allow(unused_parens, clippy::all)]";
        match &self.expect {
            Expect::Value(value) => {
                let body = |code: &str| {
                    format!("{} check(block_on(async {{ {} }}), {:?});", self.setup, code, value)
                };
                if with_macro {
                    writeln!(m, "    {}\n    #[test]\n    fn via_macro() {{ {} }}", def, body(&call)).unwrap();
                }
                writeln!(m, "    #[test]\n    {}\n    fn by_hand() {{ {} }}", allow, body(&self.by_hand())).unwrap();
            }
            Expect::TestPasses => {
                if with_macro {
                    writeln!(m, "    {}\n    mod via_macro {{ use super::*; {} {}; }}", def, self.setup, call).unwrap();
                }
                writeln!(m, "    {}\n    mod by_hand {{ use super::*; {} {} }}", allow, self.setup, self.by_hand())
                    .unwrap();
            }
        }
        m.push_str("}\n");
        m
    }
}

/// A `$s:stmt` as rustc reads it: a whole statement, so written out it
/// takes a `;` before whatever follows it, but for the block's last
/// expression, which stays its value.
fn stmt_by_hand(code: &str, var: &str, tokens: &str) -> String {
    let after = code.split_once(var).map_or("", |(_, rest)| rest.trim_start());
    let needs_semi = !after.starts_with(';') && (!after.starts_with('}') || tokens.starts_with("let "));
    format!("{}{}", tokens, if needs_semi { ";" } else { "" })
}

fn parse_cases(text: &str) -> Vec<Case> {
    let mut cases: Vec<Case> = Vec::new();
    let mut last_key = String::new();
    for (i, raw) in text.lines().enumerate() {
        let line = i + 1;
        let trimmed = raw.trim();
        if trimmed.is_empty() || raw.starts_with('#') {
            continue;
        }
        if let Some(title) = trimmed.strip_prefix("==") {
            cases.push(Case {
                title: title.trim().to_string(),
                line,
                fragments: Vec::new(),
                setup: String::new(),
                code: String::new(),
                expect: Expect::TestPasses,
                today: None,
            });
            last_key.clear();
            continue;
        }
        let case = cases
            .last_mut()
            .unwrap_or_else(|| panic!("cases.txt:{}: a field before the first `==` header", line));
        if raw.starts_with(char::is_whitespace) {
            assert_eq!(last_key, "code", "cases.txt:{}: only `code:` continues on indented lines", line);
            case.code.push('\n');
            case.code.push_str(raw);
            continue;
        }
        let (key, value) = trimmed
            .split_once(':')
            .unwrap_or_else(|| panic!("cases.txt:{}: expected `key: value`", line));
        let value = value.trim().to_string();
        match key {
            "fragment" => case.fragments.push(parse_fragment(&value, line)),
            "setup" => case.setup = value,
            "code" => case.code = value,
            "value" => case.expect = Expect::Value(value),
            "test" => {
                assert_eq!(value, "passes", "cases.txt:{}: `test:` takes `passes`", line);
                case.expect = Expect::TestPasses;
            }
            "today" => case.today = Some(value),
            _ => panic!("cases.txt:{}: unknown field `{}`", line, key),
        }
        last_key = key.to_string();
    }
    for case in &cases {
        assert!(!case.code.is_empty(), "{}: no `code:`", case.name());
        assert!(!case.fragments.is_empty(), "{}: no `fragment:`", case.name());
    }
    cases
}

fn parse_fragment(text: &str, line: usize) -> Fragment {
    let bad = || panic!("cases.txt:{}: expected `$name:kind = tokens`, found `{}`", line, text);
    let (head, tokens) = text.split_once('=').unwrap_or_else(bad);
    let (name, kind) = head.trim().strip_prefix('$').and_then(|h| h.split_once(':')).unwrap_or_else(bad);
    Fragment {
        name: name.to_string(),
        kind: kind.to_string(),
        tokens: tokens.trim().to_string(),
    }
}

/// The program of `cases` (by their index in `all`); `with_macro` picks
/// which of them also go through the user's macro.
fn program(all: &[Case], picked: &[usize], with_macro: impl Fn(&Case) -> bool) -> String {
    let mut src = PRELUDE.to_string();
    for &i in picked {
        src.push_str(&all[i].module(i, with_macro(&all[i])));
    }
    src
}

/// The outcome of case `index`'s test `part` (`via_macro`, `by_hand`).
fn outcome(run: &TestRun, index: usize, part: &str) -> Option<Outcome> {
    let prefix = format!("case_{}::{}", index, part);
    run.results
        .iter()
        .find(|(name, _)| *name == prefix || name.starts_with(&format!("{}::", prefix)))
        .map(|(_, o)| *o)
}

/// Builds one case alone, as it is meant to work (`today:` cases only by hand).
fn build_alone(cases: &[Case], index: usize) -> Compiled {
    Snippet::new(program(cases, &[index], works)).arg("--test").check()
}

/// Cases that do not compile yet run by hand only.
fn works(case: &Case) -> bool {
    case.today.is_none()
}

#[test]
fn every_case_gives_its_value_through_the_users_macro_and_by_hand() {
    let cases = parse_cases(CASES);
    let mut picked: Vec<usize> = (0..cases.len()).collect();
    let mut failures = String::new();
    let mut run = Snippet::new(program(&cases, &picked, works)).run_tests();
    if !run.run.compiled.ok {
        // Name the cases that break the build, and run the others.
        picked.retain(|&i| {
            let compiled = build_alone(&cases, i);
            if !compiled.ok {
                writeln!(failures, "{}: does not build:\n{}", cases[i].name(), compiled.rendered()).unwrap();
            }
            compiled.ok
        });
        run = Snippet::new(program(&cases, &picked, works)).run_tests();
        run.run.compiled.assert_ok();
    }
    for &i in &picked {
        let parts: &[&str] = if works(&cases[i]) { &["via_macro", "by_hand"] } else { &["by_hand"] };
        for part in parts {
            if outcome(&run, i, part) != Some(Outcome::Passed) {
                writeln!(failures, "{} {}: {:?}", cases[i].name(), part, outcome(&run, i, part)).unwrap();
            }
        }
    }
    assert!(failures.is_empty(), "{}\n{}", failures, run.run.stdout);
    // The user's macro, and the expansions in it, add no warning.
    let warnings = run.run.compiled.warnings();
    assert!(warnings.is_empty(), "{}", run.run.compiled.rendered());
    if clippy_wanted() {
        let clippy = Snippet::new(program(&cases, &picked, works)).arg("--test").clippy();
        assert!(clippy.ok && clippy.warnings().is_empty(), "{}", clippy.rendered());
    }
}

#[test]
fn cases_that_do_not_compile_yet_fail_as_they_say() {
    let cases = parse_cases(CASES);
    let mut report = String::new();
    for (i, case) in cases.iter().enumerate() {
        let today = match &case.today {
            Some(today) => today,
            None => continue,
        };
        let compiled = Snippet::new(program(&cases, &[i], |_| true)).arg("--test").check();
        if compiled.ok {
            writeln!(report, "{}: compiles now; drop its `today:` line", case.name()).unwrap();
        } else if !compiled.errors().iter().any(|e| e.message.contains(today.as_str())) {
            writeln!(report, "{}: no error `{}`:\n{}", case.name(), today, compiled.rendered()).unwrap();
        }
    }
    assert!(report.is_empty(), "{}", report);
}
