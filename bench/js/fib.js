// Recursive calls: fib(27), recursion depth 27.
function fib(n) {
  if (n < 2) {
    return n
  }
  return fib(n - 1) + fib(n - 2)
}
emit('' + fib(27))
