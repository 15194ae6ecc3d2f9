// `#[zorvane_test::test]` functions exist only in test builds: run
// `cargo test -p zorvane-demo` to see these two pass.

async fn answer() -> u32 {
    let half = async { 21 }.await;
    half * 2
}

pub fn run() {
    // The attribute hands a test's body, as an async block, to the same block_on.
    let value = zorvane::block_on(async { answer().await });
    println!(
        "  the body of answer_is_42 computes {} on zorvane::block_on",
        value
    );
    println!("  `cargo test -p zorvane-demo` runs answer_is_42 and answer_parses_back");
}

#[cfg(test)]
mod tests {
    use super::answer;

    #[zorvane_test::test]
    async fn answer_is_42() {
        assert_eq!(answer().await, 42);
    }

    #[zorvane_test::test]
    async fn answer_parses_back() -> Result<(), std::num::ParseIntError> {
        assert_eq!(answer().await.to_string().parse::<u32>()?, 42);
        Ok(())
    }
}
