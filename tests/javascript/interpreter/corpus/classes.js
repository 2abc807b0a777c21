// Classes, inheritance, super and static methods.
class Shape {
  constructor(name) { this.name = name }
  area() { return 0 }
  describe() { return this.name + ' ' + this.area() }
  static unit() { return new Square(1) }
}
class Rect extends Shape {
  constructor(w, h) { super('rect'); this.w = w; this.h = h }
  area() { return this.w * this.h }
}
class Square extends Rect {
  constructor(s) { super(s, s); this.name = 'square' }
  describe() { return super.describe() + '!' }
}
const shapes = [new Shape('blob'), new Rect(2, 3), new Square(4), Square.unit()]
for (const s of shapes) emit(s.describe())
let total = 0
for (const s of shapes) total += s.area()
emit(total)
class Counter {
  constructor() { this.n = 0 }
  inc() { this.n++; return this }
}
emit(new Counter().inc().inc().inc().n)
class Stack {
  constructor() { this.items = []; this.size = 0 }
  push(x) { this.items[this.size] = x; this.size++ }
  pop() { this.size--; return this.items[this.size] }
}
const st = new Stack()
for (let i = 0; i < 5; i++) st.push(i * i)
emit(st.pop() + st.pop())
emit(st.size)
const Anon = class { get() { return 7 } }
emit(new Anon().get())
emit(Rect.name)
