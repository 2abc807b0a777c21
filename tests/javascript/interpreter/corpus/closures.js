// Closures, counters, recursion and higher-order functions.
function makeCounter(start) {
  let n = start
  return { next: () => ++n, reset: function () { n = start; return n } }
}
const c = makeCounter(10)
emit(c.next()); emit(c.next()); emit(c.reset()); emit(c.next())
function compose(f, g) { return x => f(g(x)) }
const inc = x => x + 1
const dbl = x => x * 2
emit(compose(inc, dbl)(5))
emit(compose(dbl, inc)(5))
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
emit(fib(20))
let shared = 0
var fs = []
for (var j = 0; j < 3; j++) fs[j] = () => j
emit(fs[0]() + fs[1]() + fs[2]())
function memo(f) {
  const cache = {}
  return n => { const k = '' + n; if (cache[k] === undefined) { shared++; cache[k] = f(n) } return cache[k] }
}
const sq = memo(n => n * n)
emit(sq(4) + sq(4) + sq(5))
emit(shared)
function sum(...xs) { let s = 0; for (const x of xs) s += x; return s }
emit(sum(1, 2, 3, 4))
emit(sum(...[5, 6], 7))
function outer() { let v = 1; function inner() { v = v * 3; return v } inner(); return inner() }
emit(outer())
let gcd = (a, b) => b === 0 ? a : gcd(b, a % b)
emit(gcd(1071, 462))
