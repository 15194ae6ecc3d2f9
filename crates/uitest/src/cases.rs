//! The case tables of `tests/data`, which the C++ tests read too: one case
//! a line, its input columns and the message (or `ok`), tab-separated, with
//! `«…»` marking the source text that the error covers.

use std::fs;
use std::path::PathBuf;

/// One row of a table.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Case {
    /// Line in the file, for failure messages.
    pub line: usize,
    /// The input columns, without the marks.
    pub inputs: Vec<String>,
    /// The message; `None` for input that parses.
    pub message: Option<String>,
    /// What the error covers; `None`: the whole invocation.
    pub covered: Option<Covered>,
}

/// The marked source text of a row.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Covered {
    /// The input column that holds the marks.
    pub column: usize,
    /// Byte range of that column.
    pub lo: usize,
    pub hi: usize,
}

/// The rows of `tests/data/<name>`, each `inputs` columns and the message;
/// panics on a malformed row.
pub fn read(name: &str, inputs: usize) -> Vec<Case> {
    let path = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../tests/data").join(name);
    let text = fs::read_to_string(&path).unwrap_or_else(|e| panic!("cannot read {}: {}", path.display(), e));
    let rows = parse(&text, inputs).unwrap_or_else(|e| panic!("{}:{}", path.display(), e));
    assert!(!rows.is_empty(), "{}: no cases", path.display());
    rows
}

/// The rows of a table's text; the error names the line.
pub fn parse(text: &str, inputs: usize) -> Result<Vec<Case>, String> {
    let mut rows = Vec::new();
    for (index, line) in text.lines().enumerate() {
        let number = index + 1;
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let mut fields: Vec<String> = line.split('\t').map(str::to_string).collect();
        if fields.len() != inputs + 1 {
            return Err(format!("{}: not {} input(s) and a message, tab-separated", number, inputs));
        }
        let message = fields.pop().filter(|m| m != "ok");
        let mut covered = None;
        for (column, input) in fields.iter_mut().enumerate() {
            let open = match input.find('«') {
                Some(open) => open,
                None => continue,
            };
            input.replace_range(open..open + '«'.len_utf8(), "");
            let close = input.find('»').filter(|&c| c >= open);
            let close = close.ok_or_else(|| format!("{}: « without »", number))?;
            input.replace_range(close..close + '»'.len_utf8(), "");
            if covered.replace(Covered { column, lo: open, hi: close }).is_some() {
                return Err(format!("{}: marks in two columns", number));
            }
        }
        let stray = fields.iter().any(|input| input.contains('«') || input.contains('»'));
        if stray || (covered.is_some() && message.is_none()) {
            return Err(format!("{}: marks are one pair, on an error", number));
        }
        rows.push(Case { line: number, inputs: fields, message, covered });
    }
    Ok(rows)
}

#[cfg(test)]
mod tests {
    use super::*;

    fn row(line: usize, inputs: &[&str], message: Option<&str>, covered: Option<(usize, usize, usize)>) -> Case {
        Case {
            line,
            inputs: inputs.iter().map(|s| s.to_string()).collect(),
            message: message.map(str::to_string),
            covered: covered.map(|(column, lo, hi)| Covered { column, lo, hi }),
        }
    }

    #[test]
    fn rows_read_their_marks() {
        let rows = parse("# comment\n\n\tok\na «bc»\texpected `,`\na +\tend\n", 1).unwrap();
        assert_eq!(
            rows,
            [
                row(3, &[""], None, None),
                row(4, &["a bc"], Some("expected `,`"), Some((0, 2, 4))),
                row(5, &["a +"], Some("end"), None),
            ]
        );
        for bad in ["a", "a\tb\tc", "a «b\tm", "a »b«\tm", "«a» «b»\tm", "«a»\tok"] {
            assert!(parse(bad, 1).is_err(), "{:?} read", bad);
        }
    }

    #[test]
    fn marks_may_stand_in_any_one_column() {
        let rows = parse("«a, b»\tstruct S;\tinvalid\n\tpub «fn» f() {}\tonly async\n", 2).unwrap();
        assert_eq!(
            rows,
            [
                row(1, &["a, b", "struct S;"], Some("invalid"), Some((0, 0, 4))),
                row(2, &["", "pub fn f() {}"], Some("only async"), Some((1, 4, 6))),
            ]
        );
        for bad in ["a\tm", "a\tb\tc\tm", "«a»\t«b»\tm", "a\t»b\tm"] {
            assert!(parse(bad, 2).is_err(), "{:?} read", bad);
        }
    }
}
