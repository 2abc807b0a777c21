// Integer arithmetic: recursion, loops, remainders and 32-bit operators.
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function gcd(a, b) { while (b !== 0) { let t = a % b; a = b; b = t } return a }
function isPrime(n) {
    if (n < 2) return false
    for (let d = 2; d * d <= n; d++) { if (n % d === 0) return false }
    return true
}
emit(fib(20))
emit(gcd(1071, 462))
let primes = []
for (let i = 0; i < 60; i++) { if (isPrime(i)) primes.push(i) }
emit(primes)
emit(-17 % 5)
emit(17 % -5)
emit(7 / 7 + 2 * 3 - 4)
emit((5 & 3) + (5 | 3) + (5 ^ 3))
emit(1 << 30)
emit(-16 >> 2)
emit(-1 >>> 28)
emit(~7)
let sum = 0
let i = 0
while (i < 1000) { sum += i * i; i++ }
emit(sum)
let fact = 1
for (let k = 1; k <= 15; k++) fact *= k
emit(fact)
emit(Math.floor(7 / 2) + Math.abs(-9) + Math.max(3, 8, 1) - Math.min(4, 2))
emit(Math.pow(3, 7))
emit((255).toString(2) + ' ' + (255).toString(36) + ' ' + (-4096).toString(8))
emit((3.14159).toFixed(2) + ' ' + (2).toFixed(3))
emit(parseInt('42') + Number('8'))
emit(Number.isInteger(12) + ' ' + Number.isSafeInteger(Number.MAX_SAFE_INTEGER))
