//! Runs one small scenario per macro and prints what it did.

mod join_demo;
mod select_demo;
mod stream_select_demo;
mod test_demo;

fn main() {
    println!("join! / try_join!:");
    join_demo::run();
    println!("select! / select_biased!:");
    select_demo::run();
    println!("stream_select!:");
    stream_select_demo::run();
    println!("#[zorvane_test::test]:");
    test_demo::run();
}
