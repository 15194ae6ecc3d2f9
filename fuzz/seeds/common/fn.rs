#[ignore] /// doc
pub async unsafe fn f<T: Copy>(x: &mut T) -> Result<(), E> where T: Send { #![allow(unused)] let x = g(1); a().await; b }