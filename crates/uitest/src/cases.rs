//! The grammar tables of `tests/data`, which the C++ tests read too: one
//! case a line, the input, a tab, and the message (or `ok`), with `«…»`
//! marking the source text that the error covers.

use std::fs;
use std::path::PathBuf;

/// One row of a table.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Case {
    /// Line in the file, for failure messages.
    pub line: usize,
    /// The input, without the marks.
    pub input: String,
    /// The message; `None` for input that parses.
    pub message: Option<String>,
    /// Byte range of `input` that the error covers; `None`: the whole
    /// invocation.
    pub covered: Option<(usize, usize)>,
}

/// The rows of `tests/data/<name>`; panics on a malformed row.
pub fn read(name: &str) -> Vec<Case> {
    let path = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../tests/data").join(name);
    let text = fs::read_to_string(&path).unwrap_or_else(|e| panic!("cannot read {}: {}", path.display(), e));
    let rows = parse(&text).unwrap_or_else(|e| panic!("{}:{}", path.display(), e));
    assert!(!rows.is_empty(), "{}: no cases", path.display());
    rows
}

/// The rows of a table's text; the error names the line.
pub fn parse(text: &str) -> Result<Vec<Case>, String> {
    let mut rows = Vec::new();
    for (index, line) in text.lines().enumerate() {
        let number = index + 1;
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let mut fields = line.split('\t');
        let (marked, message) = match (fields.next(), fields.next(), fields.next()) {
            (Some(input), Some(message), None) => (input, message),
            _ => return Err(format!("{}: not `input<TAB>message`", number)),
        };
        let mut input = marked.to_string();
        let covered = match input.find('«') {
            None => None,
            Some(open) => {
                input.replace_range(open..open + '«'.len_utf8(), "");
                let close = input.find('»').filter(|&c| c >= open);
                let close = close.ok_or_else(|| format!("{}: « without »", number))?;
                input.replace_range(close..close + '»'.len_utf8(), "");
                Some((open, close))
            }
        };
        let message = if message == "ok" { None } else { Some(message.to_string()) };
        if input.contains('«') || input.contains('»') || (covered.is_some() && message.is_none()) {
            return Err(format!("{}: marks are one pair, on an error", number));
        }
        rows.push(Case { line: number, input, message, covered });
    }
    Ok(rows)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn rows_read_their_marks() {
        let rows = parse("# comment\n\n\tok\na «bc»\texpected `,`\na +\tend\n").unwrap();
        let row = |line: usize, input: &str, message: Option<&str>, covered| Case {
            line,
            input: input.to_string(),
            message: message.map(str::to_string),
            covered,
        };
        assert_eq!(
            rows,
            [
                row(3, "", None, None),
                row(4, "a bc", Some("expected `,`"), Some((2, 4))),
                row(5, "a +", Some("end"), None),
            ]
        );
        for bad in ["a", "a\tb\tc", "a «b\tm", "a »b«\tm", "«a» «b»\tm", "«a»\tok"] {
            assert!(parse(bad).is_err(), "{:?} read", bad);
        }
    }
}
