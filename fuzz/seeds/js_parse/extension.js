// A small extension script: the dialect's forms together, as an extension would use them.
const PREFIX = "[ext] ";
let count = 0x10;

class Counter extends Base {
  constructor(start = 0, ...rest) {
    super(start);
    this.value = start;
  }
  bump({by = 1, label: name} = {}) {
    this.value += by;
    return `${name ?? "counter"}: ${this.value * 2}`;
  }
  static of([first, , ...others]) { return new Counter(first) }
}

function report(items) {
  const out = [];
  outer: for (let i = 0; i < items.length; i++) {
    for (const key in items[i]) {
      if (key === "skip") continue outer;
      else if (!key) break outer;
      out.push(items[i][key]?.name);
    }
  }
  return out;
}

try {
  dovra.menu?.add({title: PREFIX + 'Count', run: () => emit("count", count++)});
} catch (e) {
  console.log(typeof e, e.message);
} finally {
  count = count > 3 ? count - 1 : -count;
}

switch (count % 3) {
  case 0: emit("zero"); break;
  default:
    do { count /= 2 } while (count >= 1 && /x+/i.test("xx"));
}
const [a, b = 2] = [1, ...[2, 3]];
const f = (x, y) => ({x: x, y: y})
