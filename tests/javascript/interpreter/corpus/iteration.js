// for-in, for-of, labels, spread and a hand-made iterator protocol.
const o = {one: 1, two: 2, three: 3}
let keys = ''
for (const k in o) keys += k + ','
emit(keys)
let sum = 0
for (const k in o) sum += o[k]
emit(sum)
const arr = [3, 1, 4, 1, 5]
let s = 0
for (const v of arr) s += v
emit(s)
let idx = ''
for (const i in arr) idx += i
emit(idx)
let chars = ''
for (const ch of 'abc') chars = ch + chars
emit(chars)
outer: for (const i of [1, 2, 3]) {
  for (const j of [1, 2, 3]) {
    if (j === 2) continue outer
    if (i === 3) break outer
    emit(i * 10 + j)
  }
}
const merged = {...o, two: 22, four: 4}
emit(merged.two + merged.four)
const all = [0, ...arr, ...'xy']
emit(all.length)
class Range {
  constructor(lo, hi) { this.lo = lo; this.hi = hi }
  ['@@iterator']() {
    let cur = this.lo
    const hi = this.hi
    return { next: () => cur < hi ? { value: cur++, done: false } : { value: undefined, done: true } }
  }
}
let r = 0
for (const v of new Range(1, 5)) r += v
emit(r)
emit([...new Range(0, 4)].length)
const [first, second] = new Range(7, 100)
emit(first + second)
let n = 0
while (true) { n++; if (n > 4) break }
emit(n)
let sw = ''
for (const v of [1, 2, 3, 4]) {
  switch (v % 3) { case 0: sw += 'z'; break; case 1: sw += 'o'; continue; default: sw += 'd' }
  sw += '.'
}
emit(sw)
