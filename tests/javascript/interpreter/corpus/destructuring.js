// Destructuring declarations and parameters, defaults and rest.
const {a, b: {c, d = 4}, ...rest} = {a: 1, b: {c: 3}, e: 5, f: 6}
emit(a); emit(c); emit(d); emit(rest.e + rest.f)
const [x, , y = 9, ...more] = [1, 2, undefined, 4, 5]
emit(x); emit(y); emit(more.length); emit(more[1])
function area({w, h = w}) { return w * h }
emit(area({w: 3})); emit(area({w: 3, h: 5}))
function head([first, ...tail]) { return first + tail.length }
emit(head([10, 20, 30]))
const [p, q] = 'hi'
emit(p + q)
let swapA = 1
let swapB = 2
const [s1, s2] = [swapB, swapA]
emit(s1 * 10 + s2)
const points = [[1, 2], [3, 4], [5, 6]]
let sx = 0
let sy = 0
for (const pt of points) { const [px, py] = pt; sx += px; sy += py }
emit(sx); emit(sy)
function opts(n, {scale = 2, offset = 0} = {}) { return n * scale + offset }
emit(opts(5)); emit(opts(5, {offset: 1})); emit(opts(5, {scale: 3}))
const {length} = [1, 2, 3, 4]
emit(length)
