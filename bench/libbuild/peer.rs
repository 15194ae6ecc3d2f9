//! The build-cost peer of bench/libbuild.sh: a proc-macro crate written the
//! usual way, on syn 1 (`full`), quote and proc-macro2, that parses the
//! inputs of zorvane-macro's six macros. Only its clean build is measured,
//! so its expansions are plain: enough to use every parsed piece, not the
//! real ones. Errors are reported with the same messages.

use proc_macro::TokenStream;
use proc_macro2::{Span, TokenStream as Tokens};
use quote::{format_ident, quote};
use syn::parse::{Parse, ParseStream};
use syn::punctuated::Punctuated;
use syn::spanned::Spanned;
use syn::{parse_macro_input, Error, Expr, Ident, ItemFn, Pat, Result, ReturnType, Token};

/// Comma-separated expressions, a trailing comma allowed.
struct Exprs(Vec<Expr>);

impl Parse for Exprs {
    fn parse(input: ParseStream) -> Result<Self> {
        let list = Punctuated::<Expr, Token![,]>::parse_terminated(input)?;
        Ok(Exprs(list.into_iter().collect()))
    }
}

fn names(prefix: &str, count: usize) -> Vec<Ident> {
    (0..count).map(|i| format_ident!("__{}{}", prefix, i)).collect()
}

fn bound(futures: &[Expr]) -> (Vec<Ident>, Tokens) {
    let names = names("fut", futures.len());
    let lets = quote! { #( let mut #names = #futures; )* };
    (names, lets)
}

#[proc_macro]
pub fn join(input: TokenStream) -> TokenStream {
    let Exprs(futures) = parse_macro_input!(input as Exprs);
    let (names, lets) = bound(&futures);
    quote!({ #lets ( #( #names.await, )* ) }).into()
}

#[proc_macro]
pub fn try_join(input: TokenStream) -> TokenStream {
    let Exprs(futures) = parse_macro_input!(input as Exprs);
    let (names, lets) = bound(&futures);
    quote!({ #lets (|| Ok(( #( #names.await?, )* )))() }).into()
}

/// One case of a select: `pattern = future => body`, or the special
/// `default => body` and `complete => body`.
enum Case {
    Future { pat: Pat, future: Expr, body: Expr },
    Default(Span, Expr),
    Complete(Span, Expr),
}

struct Select(Vec<Case>);

fn is_special(input: ParseStream, word: &str) -> bool {
    let fork = input.fork();
    let named = match fork.parse::<Ident>() {
        Ok(ident) => ident == word,
        Err(_) => fork.parse::<Token![default]>().is_ok() && word == "default",
    };
    named && fork.peek(Token![=>])
}

fn special_case(input: ParseStream) -> Result<Span> {
    let span = input.span();
    if input.peek(Token![default]) {
        input.parse::<Token![default]>()?;
    } else {
        input.parse::<Ident>()?;
    }
    input.parse::<Token![=>]>()?;
    Ok(span)
}

/// A body written as a block needs no comma after it.
fn ends_in_block(body: &Expr) -> bool {
    matches!(body, Expr::Block(block) if block.label.is_none() && block.attrs.is_empty())
}

impl Parse for Select {
    fn parse(input: ParseStream) -> Result<Self> {
        let mut cases = Vec::new();
        let (mut seen_default, mut seen_complete) = (false, false);
        while !input.is_empty() {
            let case = if is_special(input, "default") {
                let span = special_case(input)?;
                if seen_default {
                    return Err(Error::new(span, "multiple `default` cases found, only one allowed"));
                }
                seen_default = true;
                Case::Default(span, input.parse()?)
            } else if is_special(input, "complete") {
                let span = special_case(input)?;
                if seen_complete {
                    return Err(Error::new(span, "multiple `complete` cases found, only one allowed"));
                }
                seen_complete = true;
                Case::Complete(span, input.parse()?)
            } else {
                let pat: Pat = input.parse()?;
                input.parse::<Token![=]>()?;
                let future: Expr = input.parse()?;
                input.parse::<Token![=>]>()?;
                let body: Expr = input.parse()?;
                Case::Future { pat, future, body }
            };
            let block = match &case {
                Case::Future { body, .. } | Case::Default(_, body) | Case::Complete(_, body) => ends_in_block(body),
            };
            if input.is_empty() {
                cases.push(case);
                break;
            }
            if input.peek(Token![,]) {
                input.parse::<Token![,]>()?;
            } else if !block {
                return Err(input.error("expected `,`"));
            }
            cases.push(case);
        }
        Ok(Select(cases))
    }
}

fn expand_select(cases: Vec<Case>, biased: bool) -> Tokens {
    let mut arms = Vec::new();
    let mut polls = Vec::new();
    let mut default = None;
    let mut complete = None;
    let variants = names("Case", cases.len());
    for (case, variant) in cases.into_iter().zip(&variants) {
        match case {
            Case::Future { pat, future, body } => {
                polls.push(quote! { let mut #variant = #future; });
                arms.push(quote! { __Out::#variant(#pat) => #body, });
            }
            Case::Default(span, body) => default = Some((span, body)),
            Case::Complete(span, body) => complete = Some((span, body)),
        }
    }
    let order = if biased { quote!(0usize) } else { quote!(__random()) };
    let default = default.map(|(_, body)| quote! { if __none_ready { return #body; } });
    let complete = complete.map_or_else(
        || quote! { panic!("all futures in select! were completed, but no `complete =>` handler was provided") },
        |(_, body)| quote!(#body),
    );
    quote!({
        enum __Out<#( #variants, )*> { #( #variants(#variants), )* }
        #( #polls )*
        let __start = #order;
        #default
        match __poll(__start) { #( #arms )* _ => #complete }
    })
}

#[proc_macro]
pub fn select(input: TokenStream) -> TokenStream {
    let Select(cases) = parse_macro_input!(input as Select);
    expand_select(cases, false).into()
}

#[proc_macro]
pub fn select_biased(input: TokenStream) -> TokenStream {
    let Select(cases) = parse_macro_input!(input as Select);
    expand_select(cases, true).into()
}

#[proc_macro]
pub fn stream_select(input: TokenStream) -> TokenStream {
    let Exprs(streams) = parse_macro_input!(input as Exprs);
    if streams.len() < 2 {
        return Error::new(Span::call_site(), "stream select macro needs at least two arguments.")
            .to_compile_error()
            .into();
    }
    let names = names("stream", streams.len());
    quote!({
        struct __Merged<S> { streams: [Option<S>; #( { let _ = stringify!(#names); 1 } + )* 0] }
        #( let #names = #streams; )*
        __Merged { streams: [ #( Some(#names), )* ] }
    })
    .into()
}

#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    let args = Tokens::from(args);
    if !args.is_empty() {
        return Error::new(args.span(), "invalid argument").to_compile_error().into();
    }
    let function = parse_macro_input!(item as ItemFn);
    if function.sig.asyncness.is_none() {
        return Error::new(function.sig.fn_token.span, "Only async functions are supported")
            .to_compile_error()
            .into();
    }
    let ItemFn { attrs, vis, sig, block } = function;
    let name = &sig.ident;
    let output = match &sig.output {
        ReturnType::Default => quote!(),
        ReturnType::Type(arrow, ty) => quote!(#arrow #ty),
    };
    quote!(
        #[::core::prelude::v1::test]
        #( #attrs )*
        #vis fn #name() #output {
            ::zorvane_test::block_on(async move #block)
        }
    )
    .into()
}
