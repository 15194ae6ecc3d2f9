use zorvane::stream::{iter, Stream, StreamExt};

pub fn run() {
    // The streams are polled in a fresh random order on every call, so the
    // interleaving differs from run to run; each stream keeps its own order.
    for round in 1..=3 {
        let letters = iter(vec!["a1", "a2", "a3"]);
        let numbers = iter(vec!["b1", "b2", "b3"]);
        let mut merged = zorvane::stream_select!(letters, numbers);
        let hint = merged.size_hint();
        let items: Vec<&str> = zorvane::block_on(async {
            let mut items = Vec::new();
            while let Some(item) = merged.next().await {
                items.push(item);
            }
            items
        });
        println!("  round {}: size_hint {:?}, items {:?}", round, hint, items);
    }
    let merged = zorvane::stream_select!(iter(0..2), iter(5..7), iter(10..12));
    let mut all: Vec<i32> = zorvane::block_on(merged.collect());
    all.sort_unstable();
    println!("  three streams, sorted: {:?}", all);
}
