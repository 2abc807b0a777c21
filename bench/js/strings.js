// String building with += : 20,000 appends to one string, then its length.
var s = ''
for (var i = 0; i < 20000; i++) {
  s += 'item' + (i % 10) + ';'
}
emit('' + s.length)
