// Closures: counters, adders, memoisation and callbacks that keep state.
function counter() {
    let n = 0
    return function () { n++; return n }
}
let c1 = counter()
let c2 = counter()
c1()
c1()
emit(c1() + ' ' + c2())
function adder(x) { return y => x + y }
let add5 = adder(5)
emit(add5(10) + ' ' + adder(1)(2))
function compose(f, g) { return x => f(g(x)) }
let inc = x => x + 1
let dbl = x => x * 2
emit(compose(inc, dbl)(5) + ' ' + compose(dbl, inc)(5))
let memo = {}
function slowSquare(n) {
    let key = 'k' + n
    if (memo[key] !== undefined) return memo[key]
    memo[key] = n * n
    return memo[key]
}
emit(slowSquare(12) + slowSquare(12))
emit(Object.keys(memo))
function makeStack() {
    let items = []
    return {
        push: x => items.push(x),
        pop: () => items.pop(),
        size: () => items.length
    }
}
let st = makeStack()
st.push(1)
st.push(2)
st.push(3)
emit(st.pop() + ' ' + st.size())
let total = 0
let four = [1, 2, 3, 4]
four.forEach(x => { total += x })
emit(total)
function curry(f) { return a => b => c => f(a, b, c) }
emit(curry((a, b, c) => a * 100 + b * 10 + c)(1)(2)(3))
try {
    throw new RangeError('out of range')
} catch (e) {
    emit(e.name + ': ' + e.message)
}
let parsed = JSON.parse('{"list":[1,2,3],"name":"vx","nested":{"ok":true}}')
emit(parsed.list.map(x => x * x) + ' ' + parsed.name + ' ' + parsed.nested.ok)
emit(JSON.stringify(parsed))
emit(JSON.stringify(parsed, null, 2))
